// The real program on a private bus: the start switches, activation by the bus,
// the end of an automation start, a client killed while it holds objects.
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include "ComClient.h"
#include "Cp1251.h"
#include "PrivateBus.h"
#include "ZvnsimPort.h"
#include "TestSupport.h"

#include <csignal>
#include <sys/stat.h>
#include <cstring>

using namespace elv;
using namespace elv::test;

namespace {

PrivateBus &Bus() { return TheBus(); }

const char kClsid[] = "{5E81D2A9-6C3F-47A0-8F1B-0A6C3E5D7100}";

// A program folder with a blank in its path and a copy of the program in it.
QString ProgramCopy(const QString &name, bool prepared, const PrivateBus &bus = Bus())
{
    const QString d = bus.Dir() + "/" + name + "/";
    QDir().mkpath(d);
    QFile::remove(d + "ELVBase");
    QFile::copy(ELVBASE_EXE, d + "ELVBase");
    if (prepared) {
        QDir().mkpath(d + "Base");
        QFile ini(d + "ELVBase.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write(ToCp1251(QString::fromUtf8("[Активный ЗВН]\r\nНомер ЗВН=0001\r\n")));
    }
    return d + "ELVBase";
}

struct RunResult {
    int code = -1;
    QString err;
};

RunResult RunProgram(const QString &exe, const QStringList &args, QProcessEnvironment env)
{
    QProcess p;
    DiesWithTheTest(p);
    p.setProcessEnvironment(env);
    p.start(exe, args);
    RunResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Register and unregister need neither a display nor a bus.
QProcessEnvironment NoDisplay(const PrivateBus &bus = Bus())
{
    QProcessEnvironment env = bus.Environment();
    for (const char *k : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(k);
    return env;
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads p's standard error until it holds what, p ends or a minute passes.
bool WaitForError(QProcess &p, QByteArray &err, const QByteArray &what)
{
    QElapsedTimer t;
    t.start();
    while (!err.contains(what) && t.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    err += p.readAllStandardError();
    return err.contains(what);
}

// Starts exe, waits until its standard error says what and ends it with
// SIGTERM: its exit code, -1 when it did not say so or did not end normally.
int SaysThenEndsBySigterm(const QString &exe, const QProcessEnvironment &env, const QByteArray &what)
{
    QProcess p;
    DiesWithTheTest(p);
    p.setProcessEnvironment(env);
    p.start(exe, {});
    QByteArray err;
    if (!WaitForError(p, err, what)) {
        ADD_FAILURE() << "not said: " << what.toStdString() << "\n" << err.toStdString();
        return -1;
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// Every file below dir with its bytes and time of change.
QMap<QString, QPair<QByteArray, qint64>> FolderFiles(const QString &dir)
{
    QMap<QString, QPair<QByteArray, qint64>> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = {Read(path), it.fileInfo().lastModified().toMSecsSinceEpoch()};
    }
    return files;
}

QString ActivationFile() { return Bus().DataHome() + "/dbus-1/services/Zvn.Server.service"; }

QByteArray ExpectedRegistry(const QString &exe, const QString &prefix)
{
    const QString dir = exe.left(exe.lastIndexOf('/'));
    QString t = "REGEDIT4\n" + prefix;
    auto key = [&](const QString &k, const QString &v, const QString &extra = {}) {
        t += "\n[HKEY_CLASSES_ROOT\\" + k + "]\n@=\"" + v + "\"\n" + extra;
    };
    const QString tl = "TypeLib\\{5E81D2A4-6C3F-47A0-8F1B-0A6C3E5D7100}\\1.0";
    key(tl, "Project1 Library");
    key(tl + "\\0\\win32", exe);
    key(tl + "\\FLAGS", "0");
    key(tl + "\\HELPDIR", dir);
    for (const auto &i : {std::pair<QString, QString>{"{5E81D2A5-6C3F-47A0-8F1B-0A6C3E5D7100}", "IServer"},
                          {"{5E81D2A7-6C3F-47A0-8F1B-0A6C3E5D7100}", "IServerEvents"}}) {
        const QString ps = i.second == "IServer" ? "{00020424-0000-0000-C000-000000000046}"
                                                 : "{00020420-0000-0000-C000-000000000046}";
        key("Interface\\" + i.first, i.second);
        key("Interface\\" + i.first + "\\ProxyStubClsid", ps);
        key("Interface\\" + i.first + "\\ProxyStubClsid32", ps);
        key("Interface\\" + i.first + "\\TypeLib", "{5E81D2A4-6C3F-47A0-8F1B-0A6C3E5D7100}", "\"Version\"=\"1.0\"\n");
    }
    const QString c = QString("CLSID\\") + kClsid;
    key(c, "Server Object");
    key(c + "\\LocalServer32", "\\\"" + exe + "\\\"");
    key("Zvn.Server", "Server Object");
    key("Zvn.Server\\Clsid", kClsid);
    key(c + "\\ProgID", "Zvn.Server");
    key(c + "\\Version", "1.0");
    key(c + "\\TypeLib", "{5E81D2A4-6C3F-47A0-8F1B-0A6C3E5D7100}");
    return t.toUtf8();
}

TEST(ProgramSwitches, RegisterAndUnregisterWithoutDisplay)
{
    ASSERT_TRUE(Bus().Ok());
    const QString exe = ProgramCopy("prog dir", false);
    const QString other = "\n[HKEY_CLASSES_ROOT\\Other.Program]\n@=\"kept \\\"as is\\\"\"\n";
    QFile reg(Bus().RegistryFile());
    reg.open(QIODevice::WriteOnly);
    reg.write(("REGEDIT4\n" + other).toUtf8());
    reg.close();
    for (const char *sw : {"-regserver", "/REGSERVER", "-RegServer"}) {
        const RunResult r = RunProgram(exe, {sw}, NoDisplay());
        EXPECT_EQ(r.code, 0) << sw << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(Read(Bus().RegistryFile())), QString::fromUtf8(ExpectedRegistry(exe, other)));
        EXPECT_EQ(Read(ActivationFile()),
                  ("[D-BUS Service]\nName=Zvn.Server\nExec=\"" + exe + "\" -Embedding\n").toUtf8());
    }
    const RunResult r = RunProgram(exe, {"/unRegServer"}, NoDisplay());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(Read(Bus().RegistryFile())), "REGEDIT4\n" + other);
    EXPECT_FALSE(QFile::exists(ActivationFile()));
    // Nothing of a window: no settings file, no base folder.
    EXPECT_FALSE(QFile::exists(exe.left(exe.lastIndexOf('/')) + "/ELVBase.ini"));
    EXPECT_FALSE(QFile::exists(exe.left(exe.lastIndexOf('/')) + "/Base"));
}

TEST(ProgramSwitches, UnwritableRegistryEndsWithCode1)
{
    ASSERT_TRUE(Bus().Ok());
    const QString exe = ProgramCopy("prog", false);
    QFile blocker(Bus().Dir() + "/a-file");
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    QProcessEnvironment env = NoDisplay();
    env.insert("ELVBASE_REGISTRY", Bus().Dir() + "/a-file/registry.reg");
    for (const char *sw : {"-regserver", "-unregserver"}) {
        const RunResult r = RunProgram(exe, {sw}, env);
        EXPECT_EQ(r.code, 1) << sw;
        // Standard error also names the file.
        EXPECT_TRUE(r.err.contains("Error creating system registry entry: " + Bus().Dir() + "/a-file/registry.reg\n"))
            << r.err.toStdString();
    }
}

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bus().Ok());
        ASSERT_TRUE(Bus().UpdateActivationEnvironment());
    }
    // Registers a copy, as one ordinary start would.
    QString Registered(const QString &name, bool prepared)
    {
        const QString exe = ProgramCopy(name, prepared);
        EXPECT_EQ(RunProgram(exe, {"-regserver"}, NoDisplay()).code, 0);
        return exe;
    }
    QDBusConnection Client(const QString &name) { return Bus().Connect(name); }
};

// CreateInstance starts a program that is not running, even in an empty program
// folder; the last release ends it without writing the settings.
TEST_F(ActivationTest, StartedByTheBusAndEndedByTheLastRelease)
{
    const QString exe = Registered("empty dir", false);
    QDBusConnection c = Client("first");
    qint64 pid = 0;
    {
        com::OleObject a = com::OleObject::Create("Zvn.Server", c);
        pid = Bus().OwnerPid("Zvn.Server");
        ASSERT_GT(pid, 0);
        Bus().Track(pid);
        com::OleObject b = com::OleObject::Create("Zvn.Server", c);
        EXPECT_EQ(a.Call("GetBaseError").toInt(), 0);
        // A first start: its message about the missing settings stays open, and
        // until the base is loaded the members refuse as during a load.
        EXPECT_EQ(b.Get("BaseStatus").toInt(), 1);
        EXPECT_EQ(a.Release(), 0u);
        // One object left: the program serves on.
        EXPECT_EQ(b.Call("SetTop", {0}).toInt(), 0);
        EXPECT_EQ(b.Call("GetBaseError").toInt(), 1);
    }
    EXPECT_TRUE(WaitPidGone(pid, 30000));
    EXPECT_TRUE(Bus().WaitNoOwner("Zvn.Server", 10000));
    EXPECT_FALSE(QFile::exists(exe.left(exe.lastIndexOf('/')) + "/ELVBase.ini"));
}

TEST_F(ActivationTest, KilledClientEndsAnAutomationStart)
{
    Registered("kill dir", true);
    QProcess holder;
    DiesWithTheTest(holder);
    holder.start(PYTHON3, {"-c", R"(
import dbus, sys, time
bus = dbus.bus.BusConnection(sys.argv[1])
f = bus.get_object('Zvn.Server', '/ClassFactory')
f.CreateInstance(dbus_interface='Zvn.ClassFactory')
f.CreateInstance(dbus_interface='Zvn.ClassFactory')
print('holding'); sys.stdout.flush(); time.sleep(600)
)", Bus().Address()});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("holding") && t.elapsed() < 60000 && holder.state() != QProcess::NotRunning) {
        holder.waitForReadyRead(200);
        out += holder.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("holding")) << holder.readAllStandardError().toStdString();
    const qint64 pid = Bus().OwnerPid("Zvn.Server");
    ASSERT_GT(pid, 0);
    Bus().Track(pid);
    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished(5000);
    EXPECT_TRUE(WaitPidGone(pid, 30000));
}

// Folder names with what a command line quotes: the bus still starts the program.
TEST_F(ActivationTest, StartedFromFoldersWithQuotesAndEscapes)
{
    const char *const names[] = {"q\"b\\d$HOME", "a'b`true`", "all \"'\\$` of them"};
    int i = 0;
    for (const char *name : names) {
        const QString exe = Registered(QString::fromUtf8(name), false);
        QDBusConnection c = Client(QString("special-%1").arg(++i));
        qint64 pid = 0;
        {
            com::OleObject o = com::OleObject::Create("Zvn.Server", c);
            pid = Bus().OwnerPid("Zvn.Server");
            ASSERT_GT(pid, 0) << name;
            Bus().Track(pid);
            EXPECT_EQ(QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid)), exe) << name;
            EXPECT_EQ(o.Call("GetBaseError").toInt(), 0) << name;
        }
        EXPECT_TRUE(WaitPidGone(pid, 30000)) << name;
        EXPECT_TRUE(Bus().WaitNoOwner("Zvn.Server", 10000)) << name;
    }
}

// Started by the operator: the last release changes nothing.
TEST_F(ActivationTest, NormalStartKeepsRunning)
{
    const QString exe = Registered("normal dir", true);
    QProcess p;
    DiesWithTheTest(p);
    p.setProcessEnvironment(Bus().Environment());
    p.start(exe, {});
    QElapsedTimer t;
    t.start();
    while (!Bus().HasOwner("Zvn.Server") && t.elapsed() < 60000)
        p.waitForFinished(50);
    ASSERT_TRUE(Bus().HasOwner("Zvn.Server"));
    EXPECT_EQ(Bus().OwnerPid("Zvn.Server"), p.processId());
    QDBusConnection c = Client("operator");
    com::OleObject::Create("Zvn.Server", c).Release();
    com::OleObject again = com::OleObject::Create("Zvn.Server", c);
    EXPECT_EQ(again.Call("GetBaseError").toInt(), 0);
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(5000);
}

TEST(ProgramWithoutBus, RunsAndSaysAutomationIsOff)
{
    ASSERT_TRUE(Bus().Ok());
    const QString exe = ProgramCopy("nobus", true);
    QProcessEnvironment env = Bus().Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Bus().Dir() + "/no-bus");
    QProcess p;
    DiesWithTheTest(p);
    p.setProcessEnvironment(env);
    p.start(exe, {});
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (!err.contains("automation is off") && t.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    EXPECT_TRUE(err.contains("no session bus; automation is off")) << err.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(5000);
}

// A second program on a program folder in use ends at once with its message, by
// hand or started for a client, and the first runs on with its files as they
// were; registering is no start on the folder. Once the first is killed the
// folder is free again.
TEST(ProgramFolder, ASecondProgramOnAFolderInUseIsRefused)
{
    ASSERT_TRUE(Bus().Ok());
    const QString exe = ProgramCopy("one folder", true);
    const QString dir = exe.left(exe.lastIndexOf('/'));
    QProcessEnvironment env = Bus().Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Bus().Dir() + "/no-bus");
    const auto startFirst = [&](QProcess &p) {
        DiesWithTheTest(p);
        p.setProcessEnvironment(env);
        p.start(exe, {});
        QByteArray err;
        ASSERT_TRUE(WaitForError(p, err, "automation is off")) << err.toStdString();
        // Up once the first activation has made the last base file.
        QElapsedTimer t;
        t.start();
        while (QFileInfo(dir + "/Base/Base16.bsd").size() < 12288 * 77 && t.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_EQ(QFileInfo(dir + "/Base/Base16.bsd").size(), 12288 * 77);
        ASSERT_EQ(p.state(), QProcess::Running);
    };
    QProcess first;
    startFirst(first);
    const auto files = FolderFiles(dir);
    const QByteArray message = QString::fromUtf8("Программа уже запущена из папки %1\nвторая копия программы будет закрыта.")
                                   .arg(dir)
                                   .toUtf8();
    // By hand: the message waits for the operator, who may end it as any start.
    EXPECT_EQ(SaysThenEndsBySigterm(exe, env, message), 1);
    {
        // For a client: nobody to answer, so it ends by itself.
        const RunResult r = RunProgram(exe, {"-Embedding"}, env);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.toUtf8().contains(message)) << r.err.toStdString();
    }
    EXPECT_EQ(RunProgram(exe, {"-regserver"}, NoDisplay()).code, 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(FolderFiles(dir), files);

    first.kill();
    ASSERT_TRUE(first.waitForFinished(30000));
    QProcess next;
    startFirst(next);
    next.kill();
    next.waitForFinished(5000);
}

// An automation start that no client could ever reach ends at once, with one
// line on standard error and before any window.
TEST(ProgramWithoutBus, AnAutomationStartWithoutItsBusOrNameEnds)
{
    ASSERT_TRUE(Bus().Ok());
    const QString exe = ProgramCopy("automation nobus", false);
    QDBusConnection squatter = Bus().Connect("squatter");
    struct Case {
        const char *what;
        QString address; // empty: none in the environment
        bool nameTaken;
        QString line;
    };
    const Case cases[] = {
        {"no address", {}, false, "ELVBase: no session bus; the automation start ends."},
        {"no daemon", "unix:path=" + Bus().Dir() + "/no-bus", false, "ELVBase: no session bus; the automation start ends."},
        {"name owned", Bus().Address(), true, "ELVBase: Zvn.Server is served by another program; the automation start ends."},
    };
    for (const Case &k : cases) {
        if (k.nameTaken) {
            ASSERT_TRUE(squatter.registerService("Zvn.Server"));
        }
        QProcessEnvironment env = Bus().Environment();
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        if (!k.address.isEmpty())
            env.insert("DBUS_SESSION_BUS_ADDRESS", k.address);
        for (const char *sw : {"-Embedding", "/automation"}) {
            const RunResult r = RunProgram(exe, {sw}, env);
            EXPECT_EQ(r.code, 1) << k.what << " " << sw;
            QStringList lines;
            for (const QString &l : r.err.split('\n', Qt::SkipEmptyParts))
                if (!l.startsWith("QStandardPaths:"))
                    lines << l;
            EXPECT_EQ(lines, QStringList{k.line}) << k.what << " " << sw;
            // No window was made: its first activation would have made the base folder.
            EXPECT_FALSE(QFile::exists(exe.left(exe.lastIndexOf('/')) + "/Base")) << k.what;
        }
        if (k.nameTaken)
            squatter.unregisterService("Zvn.Server");
    }
}

// The program on zvnsim's pseudo-terminal: every way it ends closes the port
// and takes the lock file with it.
class PtyProgramEnd : public ActivationTest {
protected:
    void SetUp() override
    {
        ActivationTest::SetUp();
        pty = StartZvnsimAsCom1(zvnsim, ZVNSIM_PATH, {"zvn3:0001"});
        ASSERT_FALSE(pty.isEmpty());
    }
    void TearDown() override { EXPECT_TRUE(StopZvnsim(zvnsim)); }
    // The program has opened the port: the lock file names it.
    bool HeldBy(qint64 pid)
    {
        QElapsedTimer t;
        t.start();
        while (LockHolder(pty) != pid && t.elapsed() < 30000)
            QThread::msleep(10);
        return LockHolder(pty) == pid;
    }
    QProcessEnvironment WithPort(QProcessEnvironment env) const
    {
        env.insert("ELVBASE_COM1", pty);
        return env;
    }
    QProcess zvnsim;
    QString pty;
};

// As at the last release: the program ends and writes no settings.
TEST_F(PtyProgramEnd, SignalsEndTheProgramAsTheLastReleaseDoes)
{
    const QString exe = ProgramCopy("signal dir", true);
    const QString ini = exe.left(exe.lastIndexOf('/')) + "/ELVBase.ini";
    const QByteArray settings = Read(ini);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        QProcess p;
        DiesWithTheTest(p);
        p.setProcessEnvironment(WithPort(Bus().Environment()));
        p.start(exe, {});
        ASSERT_TRUE(HeldBy(p.processId())) << strsignal(signal);
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000)) << strsignal(signal);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << strsignal(signal);
        EXPECT_EQ(p.exitCode(), 0) << strsignal(signal);
        EXPECT_FALSE(QFile::exists(LockFileOf(pty))) << strsignal(signal);
        EXPECT_EQ(Read(ini), settings) << strsignal(signal);
    }
}

// A FIFO planted in the lock folder as the port's lock file: the program comes
// up without the port and says why, a bus activation is answered, and SIGTERM
// ends a start as ever.
TEST_F(PtyProgramEnd, AFifoAsThePortsLockFileHoldsNoStart)
{
    QTemporaryDir lockDir;
    const QString fifo = lockDir.path() + "/LCK.." + QString(pty).mid(5).replace('/', '_');
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QByteArray why = (fifo + " is not a regular file").toUtf8();

    Registered("fifo dir", true);
    ASSERT_TRUE(Bus().UpdateActivationEnvironment({{"ELVBASE_COM1", pty}, {"ELVBASE_LOCKDIR", lockDir.path()}}));
    QDBusConnection c = Client("fifo");
    {
        com::OleObject server = com::OleObject::Create("Zvn.Server", c);
        const qint64 pid = Bus().OwnerPid("Zvn.Server");
        ASSERT_GT(pid, 0);
        Bus().Track(pid);
        EXPECT_EQ(server.Call("GetBaseError").toInt(), 0);
        EXPECT_EQ(server.Release(), 0u);
        EXPECT_TRUE(WaitPidGone(pid, 30000));
    }
    ASSERT_TRUE(Bus().UpdateActivationEnvironment());

    const QString exe = ProgramCopy("fifo dir", true);
    QProcessEnvironment env = WithPort(Bus().Environment());
    env.insert("ELVBASE_LOCKDIR", lockDir.path());
    EXPECT_EQ(SaysThenEndsBySigterm(exe, env, why), 0);
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PtyProgramEnd, TheLastReleaseClosesThePort)
{
    Registered("release dir", true);
    ASSERT_TRUE(Bus().UpdateActivationEnvironment({{"ELVBASE_COM1", pty}}));
    QDBusConnection c = Client("releasing");
    com::OleObject server = com::OleObject::Create("Zvn.Server", c);
    const qint64 pid = Bus().OwnerPid("Zvn.Server");
    ASSERT_GT(pid, 0);
    Bus().Track(pid);
    ASSERT_TRUE(HeldBy(pid));
    EXPECT_EQ(server.Release(), 0u);
    EXPECT_TRUE(WaitPidGone(pid, 30000));
    EXPECT_FALSE(QFile::exists(LockFileOf(pty)));
}

// The bus daemon ends under an automation start: nobody can reach it any more.
// Started here as the bus would start it, so that nothing but the loss of the
// bus tells it to end.
TEST_F(PtyProgramEnd, TheBusGoingAwayEndsAnAutomationStart)
{
    PrivateBus own;
    ASSERT_TRUE(own.Ok());
    const QString exe = ProgramCopy("bus dir", true, own);
    QProcess p;
    DiesWithTheTest(p);
    p.setProcessEnvironment(WithPort(own.Environment()));
    p.start(exe, {"-Embedding"});
    ASSERT_TRUE(HeldBy(p.processId()));
    ASSERT_TRUE(own.HasOwner("Zvn.Server"));
    own.EndDaemon();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(LockFileOf(pty)));
}

// The operator's start outlives its bus: it runs on and says once that clients
// no longer reach it.
TEST_F(PtyProgramEnd, TheBusGoingAwayLeavesANormalStartRunning)
{
    PrivateBus own;
    ASSERT_TRUE(own.Ok());
    const QString exe = ProgramCopy("bus dir normal", true, own);
    QProcess p;
    DiesWithTheTest(p);
    p.setProcessEnvironment(WithPort(own.Environment()));
    p.start(exe, {});
    ASSERT_TRUE(HeldBy(p.processId()));
    ASSERT_TRUE(own.HasOwner("Zvn.Server"));
    own.EndDaemon();
    QByteArray err;
    ASSERT_TRUE(WaitForError(p, err, "the session bus is gone; automation is off.")) << err.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_EQ(err.count("automation is off"), 1) << err.toStdString();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
}

} // namespace
