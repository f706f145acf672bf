#include "TFSHK1.h"

#include <QTimer>

#include "Dialogs.h"
#include "Errors.h"
#include "State.h"

// The request that opens the bar-code window; the window's own timer does the
// rest. A device command given during one of its polls waits for the poll's end.
namespace elv {

void TFSHK1::SpeedButton5Click()
{
    ToolBar1->repaint();
    if (Set_Zvn() && ShkInputState != 2)
        ShkInputState = 1;
}

bool TFSHK1::DeferredWhilePolling(std::function<void()> command)
{
    if (!ShkPollActive || OperationStatus == 1 || ProgramEnding())
        return false;
    if (!afterPoll_)
        afterPoll_ = std::move(command);
    return true;
}

void TFSHK1::RunCommandAfterPoll()
{
    if (!afterPoll_)
        return;
    // Not inside the poll's timer tick: the command may run a question and a job.
    QTimer::singleShot(0, this, [this] {
        const std::function<void()> command = std::move(afterPoll_);
        afterPoll_ = nullptr;
        if (command)
            Guarded(command);
    });
}

} // namespace elv
