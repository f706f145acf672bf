#include "StartUp.h"

#include <QApplication>

#include "State.h"
#include "TFSHK1.h"
#include "TTovarNumberForm.h"

namespace elv {

void CreateWindows()
{
    new TFSHK1();
    new TTovarNumberForm();
}

void DestroyWindows()
{
    delete TovarNumberForm;
    TovarNumberForm = nullptr;
    delete FSHK1;
    FSHK1 = nullptr;
}

int StartUp(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("ELVBase");
    // The main window can be hidden; only the close-down ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    CreateWindows();
    FSHK1->show();
    FSHK1->activateWindow();
    const int rc = app.exec();
    DestroyWindows();
    return rc;
}

} // namespace elv
