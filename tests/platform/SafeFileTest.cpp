// Files written whole or not at all, their leftovers, and paths that are no
// regular file: never opened so that the call could block.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SafeFile.h"
#include "TestSupport.h"

using namespace elv;

namespace {

// Read returns the marker text "<missing>" when the file cannot be opened, so a missing file never
// compares equal to any expected content, not even an empty one.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT_TRUE inside this void helper marks the test failed but returns only from the
// helper, so the test itself goes on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Entries includes hidden names, folders, links and special files, sorted by name, so dot-prefixed
// leftovers show up and comparisons against literal lists do not depend on listing order.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a writer killed before its rename leaves: a child begins and writes, then
// ends without a word.
void DieWhileWriting(const QString &path)
{
    // SIGKILL ends the child before any destructor can run, so the WholeFile never gets to clean
    // up; _exit(1) is reached only if kill returns.
    const pid_t child = ::fork();
    if (child == 0) {
        WholeFile f(path);
        if (f.Begin() == 0)
            f.Write("half", 4);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    // The parent waits for the child, so whatever the dead writer left is on disk before the test
    // looks at the folder.
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Each test gets its own fresh temporary folder; P joins a bare name onto it.
class SafeFileTest : public ::testing::Test {
protected:
    QString P(const char *name) const { return dir.path() + '/' + name; }
    QTemporaryDir dir;
};

// The 0640 mode set on the old file must survive the replacement, and writing empty content must
// still create the file; the final listing shows no temporary name is left beside either file.
TEST_F(SafeFileTest, ANewVersionTakesThePlaceWithTheOldPermissionsAndLeavesNothingBeside)
{
    Write(P("out.csv"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(P("out.csv")).constData(), 0640), 0);
    EXPECT_EQ(WriteWhole(P("out.csv"), "new content"), 0);
    EXPECT_EQ(Read(P("out.csv")), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(P("out.csv")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(WriteWhole(P("fresh.txt"), ""), 0);
    EXPECT_EQ(Read(P("fresh.txt")), "");
    EXPECT_EQ(Entries(dir.path()), (QStringList{"fresh.txt", "out.csv"}));
}

// The WholeFile is destroyed after Begin and Write but without Commit; the old content must stay
// and its partial file must be gone.
TEST_F(SafeFileTest, AnAbandonedVersionLeavesTheOldFile)
{
    Write(P("out.csv"), "old");
    {
        WholeFile f(P("out.csv"));
        ASSERT_EQ(f.Begin(), 0);
        ASSERT_EQ(f.Write("new", 3), 0);
        // Nobody commits: the writer goes.
    }
    EXPECT_EQ(Read(P("out.csv")), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"out.csv"});
}

// The killed child leaves exactly one name that IsPartialName matches; RemoveLeftovers must then
// delete only that one and spare the look-alikes: a regular file, a folder, a symlink and a copy.
TEST_F(SafeFileTest, ALeftoverOfAKilledWriterGoesAndNothingElseDoes)
{
    Write(P("ELVBase.ini"), "old");
    DieWhileWriting(P("ELVBase.ini"));
    QStringList partial;
    for (const QString &name : Entries(dir.path()))
        if (IsPartialName(name, "ELVBase.ini"))
            partial << name;
    ASSERT_EQ(partial.size(), 1) << Entries(dir.path()).join(' ').toStdString();
    EXPECT_EQ(Read(P("ELVBase.ini")), "old");
    // Names that look like leftovers but are not the files they name.
    Write(P(".ELVBase.ini.ELVBase-12.tmp"), "an operator's file");
    ASSERT_TRUE(QDir().mkdir(P(".ELVBase.ini.ELVBase-13.tmp")));
    ASSERT_EQ(::symlink(QFile::encodeName(P("ELVBase.ini")).constData(),
                        QFile::encodeName(P(".ELVBase.ini.ELVBase-14.tmp")).constData()),
              0);
    // A copy of a leftover has an inode of its own, so it is no leftover.
    ASSERT_TRUE(QFile::copy(P(partial[0].toUtf8().constData()), P("copy")));
    Write(P("other.ini"), "x");
    // The return value 1 counts removed leftovers: only the killed writer's file goes.
    EXPECT_EQ(RemoveLeftovers(dir.path(), {"ELVBase.ini"}), 1);
    EXPECT_EQ(Entries(dir.path()), (QStringList{".ELVBase.ini.ELVBase-12.tmp", ".ELVBase.ini.ELVBase-13.tmp",
                                                ".ELVBase.ini.ELVBase-14.tmp", "ELVBase.ini", "copy", "other.ini"}));
    EXPECT_EQ(Read(P(".ELVBase.ini.ELVBase-12.tmp")), "an operator's file");
}

// While an exclusive writer is between Begin and Commit, its partial file is not treated as a
// leftover (0 removed), and a second exclusive Begin returns EBUSY at once instead of blocking.
TEST_F(SafeFileTest, AVersionBeingWrittenStaysAndAnExclusiveWriterWaitsForNoOne)
{
    Write(P("KL.txt"), "old");
    WholeFile first(P("KL.txt"), WholeFile::Exclusive);
    ASSERT_EQ(first.Begin(), 0);
    EXPECT_EQ(RemoveLeftovers(dir.path(), {"KL.txt"}), 0);
    WholeFile second(P("KL.txt"), WholeFile::Exclusive);
    EXPECT_EQ(second.Begin(), EBUSY);
    // A shared writer goes on beside it.
    EXPECT_EQ(WriteWhole(P("KL.txt"), "shared"), 0);
    ASSERT_EQ(first.Write("first", 5), 0);
    // The shared WriteWhole committed first, so this later Commit replaces it: the file ends as
    // "first" with nothing left beside it.
    EXPECT_EQ(first.Commit(), 0);
    EXPECT_EQ(Read(P("KL.txt")), "first");
    EXPECT_EQ(Entries(dir.path()), QStringList{"KL.txt"});
}

TEST_F(SafeFileTest, PathsThatAreNoRegularFileAreRefusedWithoutBlocking)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(P("fifo")).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkdir(P("folder")));
    Write(P("target"), "target");
    ASSERT_EQ(::symlink(QFile::encodeName(P("target")).constData(), QFile::encodeName(P("link")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(P("device")).constData()), 0);
    // Each row gives the result expected from Begin and WriteWhole, from ProbeWritablePath and
    // from OpenRegularForReading; a link to a regular file may be read (0) but not written
    // (ELOOP).
    const struct {
        const char *name;
        int write, probe, read;
    } cases[] = {
        {"fifo", kNotRegularFile, kNotRegularFile, kNotRegularFile},
        {"folder", EISDIR, EISDIR, EISDIR},
        {"link", ELOOP, ELOOP, 0},
        {"device", ELOOP, ELOOP, kNotRegularFile},
    };
    for (const auto &c : cases) {
        WholeFile f(P(c.name));
        EXPECT_EQ(f.Begin(), c.write) << c.name;
        EXPECT_EQ(WriteWhole(P(c.name), "x"), c.write) << c.name;
        EXPECT_EQ(ProbeWritablePath(P(c.name)), c.probe) << c.name;
        // err starts at -100 so that a call leaving err untouched fails the comparison even where
        // 0 is expected.
        int err = -100;
        const int fd = OpenRegularForReading(P(c.name), err);
        EXPECT_EQ(err, c.read) << c.name;
        // A descriptor is returned exactly when err is 0.
        EXPECT_EQ(fd >= 0, c.read == 0) << c.name;
        if (fd >= 0)
            ::close(fd);
    }
    // None of the refused writes through the link may have reached its target.
    EXPECT_EQ(Read(P("target")), "target");
    EXPECT_EQ(FileErrorText(kNotRegularFile), elv::test::U("не обычный файл"));
}

// Probing a new path creates nothing, probing an existing file leaves its content as it was, and a
// path in a missing folder gives ENOENT.
TEST_F(SafeFileTest, TheProbeLeavesNoFileItMadeAndAnExistingOneAsItWas)
{
    EXPECT_EQ(ProbeWritablePath(P("new.csv")), 0);
    EXPECT_FALSE(QFile::exists(P("new.csv")));
    Write(P("old.csv"), "old");
    EXPECT_EQ(ProbeWritablePath(P("old.csv")), 0);
    EXPECT_EQ(Read(P("old.csv")), "old");
    EXPECT_EQ(ProbeWritablePath(P("no-folder/x.csv")), ENOENT);
}

// The test is skipped when the small tmpfs cannot be mounted; otherwise a 200 KiB write must fail
// with ENOSPC and leave the 1000 old bytes and no leftover behind.
TEST_F(SafeFileTest, AFullDiskLeavesTheOldFileByteForByte)
{
    elv::test::SmallTmpfs disk(64);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    const QString path = disk.Path() + "out.csv";
    const QByteArray old(1000, 'o');
    Write(path, old);
    EXPECT_EQ(WriteWhole(path, QByteArray(200 * 1024, 'n')), ENOSPC);
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(disk.Path()), QStringList{"out.csv"});
}

} // namespace
