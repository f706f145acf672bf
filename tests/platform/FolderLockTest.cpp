// One program on a program folder: a second lock on it is refused, whatever is
// planted under the lock file's name, also in a folder the user may not write;
// the lock goes with its holder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "FolderLock.h"
#include "TestSupport.h"

using namespace elv;

namespace {

std::string Native(const QString &path) { return QFile::encodeName(path).toStdString(); }

struct Planted {
    const char *what;
    std::function<bool(const QString &lockFile, const QString &elsewhere)> plant;
};

} // namespace

// The second start is refused while the first holds the folder and runs once it
// has gone; nothing planted at the name hangs the start, is followed or replaced.
TEST(FolderLock, ASecondLockIsRefusedWhateverIsPlantedAtItsName)
{
    const Planted cases[] = {
        {"nothing", [](const QString &, const QString &) { return true; }},
        {"a lock file left behind", [](const QString &f, const QString &) {
             QFile file(f);
             return file.open(QIODevice::WriteOnly);
         }},
        {"a FIFO", [](const QString &f, const QString &) { return mkfifo(Native(f).c_str(), 0666) == 0; }},
        {"a link to a file elsewhere", [](const QString &f, const QString &e) {
             return symlink(Native(e).c_str(), Native(f).c_str()) == 0;
         }},
        {"a folder", [](const QString &f, const QString &) { return QDir().mkdir(f); }},
    };
    for (const Planted &c : cases) {
        QTemporaryDir program, other;
        const QString lockFile = program.path() + "/" + FolderLock::kFileName;
        const QString elsewhere = other.path() + "/target";
        ASSERT_TRUE(c.plant(lockFile, elsewhere)) << c.what;
        const QFileInfo before(lockFile);
        {
            FolderLock first(Native(program.path()));
            EXPECT_FALSE(first.HeldByAnother()) << c.what;
            FolderLock second(Native(program.path() + "/"));
            EXPECT_TRUE(second.HeldByAnother()) << c.what;
        }
        FolderLock again(Native(program.path()));
        EXPECT_FALSE(again.HeldByAnother()) << c.what;
        EXPECT_FALSE(QFile::exists(elsewhere)) << c.what << ": the link was followed";
        const QFileInfo after(lockFile);
        if (before.exists() || before.isSymLink()) {
            EXPECT_EQ(after.isSymLink(), before.isSymLink()) << c.what;
            EXPECT_EQ(after.isDir(), before.isDir()) << c.what;
            EXPECT_EQ(after.isFile(), before.isFile()) << c.what;
        } else {
            EXPECT_TRUE(after.isFile()) << c.what;
        }
    }
}

// A program that could lock only the folder (something else had the file's
// name) still keeps out one that gets the lock file too.
TEST(FolderLock, TheFolderAloneKeepsOutALaterLockFile)
{
    QTemporaryDir program;
    const QString lockFile = program.path() + "/" + FolderLock::kFileName;
    ASSERT_EQ(mkfifo(Native(lockFile).c_str(), 0666), 0);
    FolderLock first(Native(program.path()));
    ASSERT_FALSE(first.HeldByAnother());
    ASSERT_TRUE(QFile::remove(lockFile));
    FolderLock second(Native(program.path()));
    EXPECT_TRUE(second.HeldByAnother());
    EXPECT_TRUE(QFileInfo(lockFile).isFile());
}

// A folder the user may not write: with or without a lock file made there
// before, the folder is held as in any other.
TEST(FolderLock, AReadOnlyFolderIsHeldAsWell)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    for (const bool fileThere : {false, true}) {
        QTemporaryDir program; // root's, 0700
        ASSERT_EQ(chmod(Native(program.path()).c_str(), 0755), 0);
        const QString lockFile = program.path() + "/" + FolderLock::kFileName;
        if (fileThere) {
            QFile f(lockFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        {
            test::AsOtherUser other;
            ASSERT_TRUE(other.Switched());
            ASSERT_NE(faccessat(AT_FDCWD, Native(program.path()).c_str(), W_OK, AT_EACCESS), 0);
            FolderLock first(Native(program.path()));
            EXPECT_FALSE(first.HeldByAnother()) << fileThere;
            FolderLock second(Native(program.path()));
            EXPECT_TRUE(second.HeldByAnother()) << fileThere;
        }
        EXPECT_EQ(QFile::exists(lockFile), fileThere);
    }
}
