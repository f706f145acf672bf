// The program as the operator starts it, closed by its close-down as soon as the
// first activation is over: the whole process of a start and a close, for the
// whole-process benchmark.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "ComStartUp.h"
#include "StartUp.h"
#include "TFSHK1.h"

namespace {

class CloseAfterFirstActivation : public QObject {
protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == elv::FSHK1 && e->type() == QEvent::ActivationChange && elv::FSHK1->isActiveWindow() &&
            !done_) {
            done_ = true;
            // The window's own handler finds the first activation done.
            elv::FSHK1->FormActivate();
            QTimer::singleShot(0, elv::FSHK1, [] { elv::FSHK1->FormClose(); });
        }
        return false;
    }

private:
    bool done_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    elv::InstallAutomation();
    const auto automation = elv::AutomationStartUp;
    elv::AutomationStartUp = [automation] {
        qApp->installEventFilter(new CloseAfterFirstActivation);
        return automation ? automation() : -1;
    };
    return elv::StartUp(argc, argv);
}
