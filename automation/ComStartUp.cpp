/*
 * Reads the start switches and writes or removes the registry keys and activation file that let
 * clients find the automation class on the session bus. InstallAutomation fills two hooks.
 * AutomationBeforeApplication runs first: it sets g_mode from the switches and does a registration
 * or unregistration run before any application object exists. AutomationStartUp runs later and
 * reads that g_mode. It registers again on every start, creates the ComServer in g_server and ties
 * its life to the application's aboutToQuit.
 */
#include "ComStartUp.h"

#include "JobThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "ComServer.h"
#include "Dialogs.h"
#include "Registry.h"
#include "Server.h"
#include "StartUp.h"
#include "TypeLibrary.h"

namespace elv {

namespace {

const char *const kProxyStubDual = "{00020424-0000-0000-C000-000000000046}";
const char *const kProxyStubDispatch = "{00020420-0000-0000-C000-000000000046}";

// Set by AutomationBeforeApplication and read by AutomationStartUp; it stays Normal when the first
// hook never ran.
StartMode g_mode = StartMode::Normal;
// Owns the class object on the bus. It is emptied when the start fails or the application is about
// to quit, and AutomationObjectCount checks for that.
std::unique_ptr<com::ComServer> g_server;

QString Version(const com::TypeLibraryInfo &lib) { return QStringLiteral("%1.%2").arg(lib.major).arg(lib.minor); }
QString ClassKey(const com::TypeLibraryInfo &lib) { return QStringLiteral("CLSID\\") + lib.clsid; }
QString TypeLibKey(const com::TypeLibraryInfo &lib) { return QStringLiteral("TypeLib\\") + lib.libid; }

struct InterfaceKeys {
    QString name, iid;
    const char *proxyStub;
};

std::vector<InterfaceKeys> Interfaces(const com::TypeLibraryInfo &lib)
{
    // Two interface entries: the class's own interface with kProxyStubDual, and its events
    // interface with kProxyStubDispatch.
    return {{lib.interfaceName, lib.iid, kProxyStubDual}, {lib.eventsName, lib.eventsIid, kProxyStubDispatch}};
}

void PrintError(const QString &text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// Passes ok through and records the file only on failure. In an && chain the chain stops at the
// first false, so failedFile names the first file that failed.
bool Written(bool ok, QString *failedFile, const QString &file)
{
    if (!ok && failedFile)
        *failedFile = file;
    return ok;
}

// The operator reads the box; standard error also says which file it was.
void PrintRegistryError(const QString &file) { PrintError(RegistryErrorText() + QStringLiteral(": ") + file); }

} // namespace

// The automation words are matched across all parameters before REGSERVER is tried. So "/RegServer
// -Embedding" gives Automation, and "/regserver" alone gives Register.
StartMode FindStartMode(const QStringList &parameters)
{
    auto has = [&](std::initializer_list<const char *> words) {
        for (const QString &p : parameters) {
            // A lone "-" or "/" and any word without a leading switch sign are not switches.
            if (p.size() < 2 || (p[0] != '-' && p[0] != '/'))
                continue;
            for (const char *w : words)
                if (p.mid(1).compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                    return true;
        }
        return false;
    };
    if (has({"AUTOMATION", "EMBEDDING"}))
        return StartMode::Automation;
    if (has({"REGSERVER"}))
        return StartMode::Register;
    if (has({"UNREGSERVER"}))
        return StartMode::Unregister;
    return StartMode::Normal;
}

QString ExecutablePath()
{
    // The link target is the resolved executable. It is empty when /proc cannot be read, and then
    // Qt's application path is used.
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return target.isEmpty() ? QCoreApplication::applicationFilePath() : target;
}

bool RegisterServer(const QString &executable, QString *failedFile)
{
    const com::TypeLibraryInfo &lib = ZvnTypeLibrary();
    const QString command = com::QuotedCommand(executable);
    // All the writes below go through one UpdateRegistry call on the registry file, and its single
    // result says whether that file was written.
    const bool written = com::UpdateRegistry(com::RegistryPath(), [&](com::Registry &r) {
        // What registering the type library writes.
        const QString tl = TypeLibKey(lib) + '\\' + Version(lib);
        r.SetValue(tl, {}, lib.helpString);
        r.SetValue(tl + QStringLiteral("\\0\\win32"), {}, executable);
        r.SetValue(tl + QStringLiteral("\\FLAGS"), {}, QStringLiteral("0"));
        r.SetValue(tl + QStringLiteral("\\HELPDIR"), {}, QFileInfo(executable).absolutePath());
        for (const InterfaceKeys &i : Interfaces(lib)) {
            const QString k = QStringLiteral("Interface\\") + i.iid;
            r.SetValue(k, {}, i.name);
            r.SetValue(k + QStringLiteral("\\ProxyStubClsid"), {}, QLatin1String(i.proxyStub));
            r.SetValue(k + QStringLiteral("\\ProxyStubClsid32"), {}, QLatin1String(i.proxyStub));
            r.SetValue(k + QStringLiteral("\\TypeLib"), {}, lib.libid);
            // Besides the default value, the TypeLib subkey gets a named value "Version" holding
            // the same major.minor text.
            r.SetValue(k + QStringLiteral("\\TypeLib"), QStringLiteral("Version"), Version(lib));
        }
        // The class entries, in their order.
        const QString c = ClassKey(lib);
        r.SetValue(c, {}, lib.classHelp);
        r.SetValue(c + QStringLiteral("\\LocalServer32"), {}, command);
        // The ProgID key and its Clsid subkey let a client go from the ProgID to the CLSID. The
        // CLSID's ProgID subkey links back.
        r.SetValue(lib.ProgId(), {}, lib.classHelp);
        r.SetValue(lib.ProgId() + QStringLiteral("\\Clsid"), {}, lib.clsid);
        r.SetValue(c + QStringLiteral("\\ProgID"), {}, lib.ProgId());
        r.SetValue(c + QStringLiteral("\\Version"), {}, Version(lib));
        r.SetValue(c + QStringLiteral("\\TypeLib"), {}, lib.libid);
    });
    // The activation file is written only after the registry write succeeded. On its failure,
    // failedFile gets ActivationFilePath rather than the registry path.
    return Written(written, failedFile, com::RegistryPath()) &&
           Written(com::WriteActivationFile(lib.ProgId(), com::ServiceExecPath(executable) + QStringLiteral(" -Embedding")),
                   failedFile, com::ActivationFilePath(lib.ProgId()));
}

bool UnregisterServer(QString *failedFile)
{
    const com::TypeLibraryInfo &lib = ZvnTypeLibrary();
    const bool written = com::UpdateRegistry(com::RegistryPath(), [&](com::Registry &r) {
        const QString tl = TypeLibKey(lib) + '\\' + Version(lib);
        // Subkeys come before the keys that hold them, ending with the type library's root key.
        for (const QString &k : {tl + QStringLiteral("\\0\\win32"), tl + QStringLiteral("\\0"),
                                 tl + QStringLiteral("\\FLAGS"), tl + QStringLiteral("\\HELPDIR"), tl,
                                 TypeLibKey(lib)})
            r.DeleteKey(k);
        for (const InterfaceKeys &i : Interfaces(lib)) {
            const QString k = QStringLiteral("Interface\\") + i.iid;
            // The empty suffix comes last, so the interface key itself is deleted after its
            // subkeys.
            for (const QString &sub : {QStringLiteral("\\TypeLib"), QStringLiteral("\\ProxyStubClsid32"),
                                       QStringLiteral("\\ProxyStubClsid"), QString()})
                r.DeleteKey(k + sub);
        }
        const QString c = ClassKey(lib);
        // The class entries are deleted roughly in reverse of their writing. LocalServer32 goes
        // just before the CLSID key itself.
        for (const QString &k : {c + QStringLiteral("\\TypeLib"), c + QStringLiteral("\\Version"),
                                 c + QStringLiteral("\\ProgID"), lib.ProgId() + QStringLiteral("\\Clsid"),
                                 lib.ProgId(), c + QStringLiteral("\\LocalServer32"), c})
            r.DeleteKey(k);
    });
    return Written(written, failedFile, com::RegistryPath()) &&
           Written(com::RemoveActivationFile(lib.ProgId()), failedFile, com::ActivationFilePath(lib.ProgId()));
}

void InstallAutomation()
{
    // Returns -1 for Normal and Automation starts, and 0 or 1 as the outcome of a registration or
    // unregistration run.
    AutomationBeforeApplication = [](int argc, char **argv) {
        QStringList parameters;
        // argv[0] is the program itself, not a switch.
        for (int i = 1; i < argc; ++i)
            parameters << QString::fromLocal8Bit(argv[i]);
        g_mode = FindStartMode(parameters);
        if (g_mode != StartMode::Register && g_mode != StartMode::Unregister)
            return -1;
        // No application object and no window: this works without a display.
        QString failed;
        // Unregistration needs no executable path: it deletes keys by the type library's
        // identifiers alone.
        const bool ok =
            g_mode == StartMode::Register ? RegisterServer(ExecutablePath(), &failed) : UnregisterServer(&failed);
        if (!ok)
            PrintRegistryError(failed);
        return ok ? 0 : 1;
    };
    // Runs for every start that reaches the application. Even an operator's plain start rewrites
    // the registration, so it always points at this executable.
    AutomationStartUp = [] {
        // A job still running when the program ends (the last release of an
        // automation start, or the window closed) stops after its current
        // record: its thread is released and nothing more is saved for it.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { AbandonJobThreads(); });
        QString failed;
        // A failed registration is reported twice, on standard error and in a dialog, and the
        // start ends with 1.
        if (!RegisterServer(ExecutablePath(), &failed)) {
            PrintRegistryError(failed);
            Dialogs().MessageDlg(RegistryErrorText(), MsgType::Error, mbOK);
            return 1;
        }
        const bool automation = g_mode == StartMode::Automation;
        // The factory makes a fresh TServer for each object a client creates. All of them share
        // the state in Server.cpp.
        g_server = std::make_unique<com::ComServer>(ZvnTypeLibrary(), [] { return std::make_unique<TServer>(); });
        if (automation) {
            g_server->onLastRelease = [] { EndWithoutCloseDown(); };
            // Clients reach an automation start only through its session bus: once
            // the bus is gone (the daemon ended, the user logged out) the program
            // ends as at the last release, instead of holding the port for ever.
            g_server->onDisconnected = [] { EndWithoutCloseDown(); };
        } else {
            // The operator's start runs on, but says once why clients no longer reach it.
            g_server->onDisconnected = [] { PrintError(QStringLiteral("ELVBase: the session bus is gone; automation is off.")); };
        }
        // Any result other than Started and NoBus means the bus name is already held; the message
        // below names it.
        const com::ComServer::StartResult started = g_server->Start();
        if (started != com::ComServer::StartResult::Started) {
            // An automation start has no client it could ever serve: it ends. The
            // operator's start runs on without automation.
            const QString why = started == com::ComServer::StartResult::NoBus
                                    ? QStringLiteral("no session bus")
                                    : QStringLiteral("%1 is served by another program").arg(g_server->BusName());
            PrintError(QStringLiteral("ELVBase: %1; %2.")
                           .arg(why, automation ? QStringLiteral("the automation start ends")
                                                : QStringLiteral("automation is off")));
            // Dropped before AutomationObjectCount is set, so the close-down never sees a server
            // that did not start.
            g_server.reset();
            // An automation start returns 1 because no client can reach it. The operator's start
            // returns -1 like a successful one.
            return automation ? 1 : -1;
        }
        // Falls back to 0 once g_server is gone.
        AutomationObjectCount = [] { return g_server ? g_server->ObjectCount() : 0; };
        // The class object is withdrawn while the program ends, before the bus goes.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            // Cleared first, so nothing asks for the count while the server is being destroyed.
            AutomationObjectCount = nullptr;
            g_server.reset();
        });
        return -1;
    };
}

} // namespace elv

