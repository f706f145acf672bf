#include <QApplication>

#include "BusServer.h"
#include "Unit1.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("ELV_BaseOleDemo");
    int rc = 0;
    {
        demo::TForm1 form(&demo::CreateBaseServer);
        form.show();
        rc = app.exec();
        // The object is released after the message loop, which ends a server the
        // bus started for it once no other client holds one.
        form.ReleaseServer();
    }
    return rc;
}
