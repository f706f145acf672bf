// The real program killed at random moments while it makes its files: what a
// kill leaves is whole files under their names and leftovers of its own beside
// them, and the next start removes those and nothing else.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

#include "BaseFile.h"
#include "Cp1251.h"
#include "IniFile.h"
#include "SafeFile.h"
#include "TestSupport.h"

using namespace elv;
using namespace elv::test;

namespace {

constexpr qint64 kBaseSize = qint64(kBaseRecordCount) * kTovarRecordSize;

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/";
        ASSERT_TRUE(QFile::copy(ELVBASE_EXE, folder + "ELVBase"));
        ASSERT_TRUE(QDir().mkpath(folder + "Base"));
        // A settings file, so that no message waits for an answer.
        QFile ini(folder + "ELVBase.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(ToCp1251(U("[Активный ЗВН]\r\nЗВН=0001\r\n")));
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ELVBASE_REGISTRY", folder + "registry.reg");
        env.insert("XDG_DATA_HOME", folder + "data");
        for (int n = 1; n <= 8; ++n)
            env.insert(QString("ELVBASE_COM%1").arg(n), folder + "no-such-port");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder + "no-bus");
        return env;
    }

    void Start(QProcess &p) const
    {
        DiesWithTheTest(p);
        p.setProcessEnvironment(Environment());
        p.setWorkingDirectory(folder);
        p.start(folder + "ELVBase", {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    static void Kill(QProcess &p)
    {
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
    }

    // Every name in the folder, hidden ones too.
    QStringList Entries(const QString &sub) const
    {
        return QDir(folder + sub).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    }

    // Waits until the program starts making its base files; false when it ended first.
    bool WaitForMaking(QProcess &p) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (!Entries("Base").isEmpty())
                return true;
            if (p.state() == QProcess::NotRunning)
                return false;
            QThread::usleep(100);
        }
        return false;
    }

    // Waits until the program made its last base file; false when it ended first.
    bool WaitForBases(QProcess &p) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (QFile::exists(folder + "Base/Base16.bsd"))
                return true;
            if (p.state() == QProcess::NotRunning)
                return false;
            QThread::usleep(100);
        }
        return false;
    }

    QTemporaryDir dir;
    QString folder;
};

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList BaseNames()
{
    QStringList names;
    for (int n = 1; n <= 16; ++n)
        names << QString("Base%1.bsd").arg(n);
    names.sort();
    return names;
}

TEST_F(CrashTest, AFirstStartKilledWhileItMakesTheBaseFilesLeavesOnlyWholeOnes)
{
    // How long making the sixteen files takes here, from the first file on, to
    // spread the kills over it.
    qint64 makingUs = 0;
    {
        QProcess p;
        Start(p);
        ASSERT_TRUE(WaitForMaking(p));
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(WaitForBases(p));
        makingUs = std::max<qint64>(t.nsecsElapsed() / 1000, 1000);
        Kill(p);
        for (const QString &name : BaseNames())
            QFile::remove(folder + "Base/" + name);
    }
    QRandomGenerator random(20270);
    int leftovers = 0, cut = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess p;
        Start(p);
        ASSERT_TRUE(WaitForMaking(p));
        QThread::usleep(random.bounded(quint32(makingUs)));
        Kill(p);
        cut += Entries("Base").size() < 16;
        for (const QString &name : Entries("Base")) {
            if (IsPartialName(name, name.mid(1, name.indexOf(".ELVBase-") - 1))) {
                ++leftovers;
                continue;
            }
            ASSERT_TRUE(BaseNames().contains(name)) << name.toStdString();
            // Under its own name a base file is whole, never a short one.
            EXPECT_EQ(QFileInfo(folder + "Base/" + name).size(), kBaseSize) << name.toStdString();
        }
    }
    // The next start makes the missing files and removes its own leftovers.
    QProcess p;
    Start(p);
    ASSERT_TRUE(WaitForBases(p));
    QThread::msleep(200);
    EXPECT_EQ(p.state(), QProcess::Running);
    Kill(p);
    EXPECT_EQ(Entries("Base"), BaseNames())
        << leftovers << " leftovers seen after the kills, " << cut << " kills before the last file";
    const QString fresh = folder + "fresh.bsd";
    CreateBaseFile(fresh);
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected = f.readAll();
    for (const QString &name : BaseNames()) {
        QFile b(folder + "Base/" + name);
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(b.readAll() == expected) << name.toStdString() << " is not a whole new base";
    }
}

TEST_F(CrashTest, AKillWhileTheSettingsAreWrittenLeavesThemWholeAndTheNextStartClearsUp)
{
    // A file of the operator's that only looks like a leftover stays.
    const QString lookalike = folder + ".ELVBase.ini.ELVBase-1.tmp";
    {
        QFile f(lookalike);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    QRandomGenerator random(20271);
    int leftovers = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        DiesWithTheTest(writer);
        writer.start(SETTINGS_WRITER, {folder + "ELVBase.ini"});
        ASSERT_TRUE(writer.waitForStarted(10000));
        // Once it writes, at a random moment within its next writes.
        ASSERT_TRUE(writer.waitForReadyRead(10000));
        QThread::usleep(random.bounded(20000u));
        Kill(writer);
        for (const QString &name : Entries(QString()))
            leftovers += IsPartialName(name, "ELVBase.ini") && folder + name != lookalike;
        // The settings hold one whole write: every slot section with its keys.
        TIniFile ini(folder + "ELVBase.ini");
        const QString round0 = ini.ReadString(U("ЗВН 1 конт"), "Round", "");
        ASSERT_FALSE(round0.isEmpty());
        for (int n = 2; n <= 16; ++n)
            EXPECT_EQ(ini.ReadString(U("ЗВН %1 конт").arg(n), "Round", ""), round0) << n;
    }
    QProcess p;
    Start(p);
    ASSERT_TRUE(WaitForBases(p));
    Kill(p);
    QStringList left = Entries(QString());
    // The registry stand-in of this folder is not a settings file; the folder's
    // lock file stays on purpose.
    left.removeIf([](const QString &name) { return name.startsWith("registry.reg"); });
    EXPECT_EQ(left, (QStringList{".ELVBase.ini.ELVBase-1.tmp", "ELVBase", "ELVBase.ini", "ELVBase.lock"}))
        << leftovers << " leftovers seen after the kills";
    EXPECT_EQ(Read(lookalike), "mine");
}

} // namespace
