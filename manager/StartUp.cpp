#include "StartUp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimer>
#include <cstdio>

#include "Dialogs.h"
#include "EndSignals.h"
#include "HelpWindow.h"
#include "State.h"
#include "TAboutBox.h"
#include "TFSHK1.h"
#include "TImportForm.h"
#include "TInit_Comm.h"
#include "TReadKLWarning.h"
#include "TTovarNumberForm.h"
#include "TVV_shk.h"
#include "TWarningBaseForm.h"
#include "TZvn_select.h"

namespace elv {

std::function<int()> AutomationObjectCount;
std::function<int(int, char **)> AutomationBeforeApplication;
std::function<int()> AutomationStartUp;
std::function<void()> EndProgram = [] { QCoreApplication::quit(); };

namespace {

template <class T> void Destroy(T *&window)
{
    delete window;
    window = nullptr;
}

// A start for a client (the switch "AUTOMATION" or "EMBEDDING"): nobody sits at
// the screen to answer a message.
bool StartedForAClient(const QStringList &arguments)
{
    for (const QString &a : arguments.mid(1))
        if (a.size() > 1 && (a[0] == '-' || a[0] == '/'))
            for (const char *w : {"AUTOMATION", "EMBEDDING"})
                if (a.mid(1).compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                    return true;
    return false;
}

} // namespace

QString FolderInUseText(const QString &folder)
{
    return QStringLiteral("Программа уже запущена из папки ") + QDir::toNativeSeparators(folder) +
           QStringLiteral("\rвторая копия программы будет закрыта.");
}

std::unique_ptr<FolderLock> TakeProgramFolder(const QString &folder, bool operatorPresent)
{
    auto lock = std::make_unique<FolderLock>(QFile::encodeName(folder).toStdString());
    if (!lock->HeldByAnother())
        return lock;
    const QString text = FolderInUseText(folder);
    std::fprintf(stderr, "ELVBase: %s\n", QString(text).replace('\r', '\n').toLocal8Bit().constData());
    if (operatorPresent)
        Dialogs().MessageDlg(text, MsgType::Warning, mbOK);
    return nullptr;
}

void EndWithoutCloseDown()
{
    // A question this closes is No, and nothing starts on the device now.
    BeginProgramEnd();
    // Every event loop ends, also one a dialog opens after this: the program is
    // ending, as when the quit message reaches a modal loop.
    QCoreApplication::exit(0);
    auto *again = new QTimer(QCoreApplication::instance());
    QObject::connect(again, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    again->start(10);
}

void CreateWindows()
{
    // The main window first: its creation records the program folder before the
    // other windows exist.
    new TFSHK1();
    new TInit_Comm();
    new TZvn_select();
    new TVV_shk();
    new TWarningBaseForm();
    new TImportForm();
    new TReadKLWarning();
    new TAboutBox();
    new TTovarNumberForm();
}

void DestroyWindows()
{
    DestroyHelpWindow();
    Destroy(TovarNumberForm);
    Destroy(AboutBox);
    Destroy(ReadKLWarning);
    Destroy(ImportForm);
    Destroy(WarningBaseForm);
    Destroy(VV_shk);
    Destroy(Zvn_select);
    Destroy(Init_Comm);
    Destroy(FSHK1);
}

bool InstallProgramTranslations() { return InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)); }

int StartUp(int argc, char **argv)
{
    if (AutomationBeforeApplication) {
        const int rc = AutomationBeforeApplication(argc, argv);
        if (rc >= 0)
            return rc;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("ELVBase");
    // The main window can be hidden; only the close-down ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallProgramTranslations();
    OnEndSignals(EndWithoutCloseDown);
    // Before the class object is on the bus and before anything of the folder is
    // read or written: a refused start leaves the running program as it was.
    // The registration and unregistration starts have ended already; they touch
    // no file of the folder.
    auto folder =
        TakeProgramFolder(QCoreApplication::applicationDirPath(), !StartedForAClient(QCoreApplication::arguments()));
    if (!folder)
        return 1;
    // Nothing is written to the folder once the message loop has ended; the
    // folder is free before the class object leaves the bus, so the next start
    // the bus makes for a client finds it free.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&folder] { folder.reset(); });
    if (AutomationStartUp) {
        const int rc = AutomationStartUp();
        if (rc >= 0)
            return rc;
    }
    CreateWindows();
    // The dialogs centre themselves when shown, at the size their layouts give.
    CentreOnScreen(FSHK1);
    // Shown in every start mode; its first activation reads the settings and
    // loads the active base.
    FSHK1->show();
    FSHK1->activateWindow();
    const int rc = app.exec();
    // However the program ends, the port goes with it, and so does its lock file.
    if (Init_Comm)
        Init_Comm->ResetPort();
    DestroyWindows();
    return rc;
}

} // namespace elv
