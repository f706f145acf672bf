#include "Errors.h"

#include "Dialogs.h"

// The error box for exceptions no handler caught needs the dialog service, so it
// lives in the Widgets half of the platform.
namespace elv {

bool Guarded(const std::function<void()> &f)
{
    try {
        f();
        return true;
    } catch (const ElvError &e) {
        Dialogs().ShowException(e.Message());
    } catch (const std::exception &e) {
        Dialogs().ShowException(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace elv
