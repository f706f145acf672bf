/*
 * Shared test helpers: a temporary program directory with file read and write, hooks that find or
 * close Qt modal dialogs, serial lock-file lookup and polling, and root-only setups (a
 * size-limited tmpfs, switching the effective user).
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "SerialPort.h"

// Lets gtest print QString values as quoted text in failure messages.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace elv::test {

ProgramDir::ProgramDir(bool withBase)
{
    if (withBase)
        QDir(dir_.path()).mkdir("Base");
}

QByteArray ProgramDir::Read(const QString &relative) const
{
    QFile f(Path() + relative);
    // An unreadable or missing file yields an empty array, so a missing file compares equal to an
    // empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void ProgramDir::Write(const QString &relative, const QByteArray &bytes) const
{
    QFile f(Path() + relative);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void WhenMessageBoxShown(std::function<void(QMessageBox *)> act)
{
    // Checks once per event-loop pass through a zero-delay timer and re-arms until an active,
    // visible QMessageBox appears. It has no timeout.
    QTimer::singleShot(0, qApp, [act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            act(box);
        else
            WhenMessageBoxShown(act);
    });
}

QList<QMessageBox *> VisibleMessageBoxes(const QString &text)
{
    QList<QMessageBox *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible() && b->text() == text)
            out << b;
    return out;
}

ModalGuard::ModalGuard() : timer_(new QTimer)
{
    timer_->setInterval(50);
    // Every 50 ms any active modal widget is closed and seen_ is set. The lambda captures this,
    // and the timer is deleted in the destructor, so no tick can outlive the guard.
    QObject::connect(timer_, &QTimer::timeout, [this] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            seen_ = true;
            w->close();
        }
    });
    timer_->start();
}

ModalGuard::~ModalGuard() { delete timer_; }

bool RunningAsRoot() { return ::geteuid() == 0; }

void DiesWithTheTest(QProcess &p)
{
    // Runs in the child after fork: the kernel sends it SIGKILL when the parent thread that
    // started it dies.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

QByteArray MissingPort(int n) { return "/nonexistent/elvbase-tests/COM" + QByteArray::number(n); }

QString LockFileOf(const QString &device)
{
    // "/dev/ttyS0" gives "/var/lock/LCK..ttyS0", and "/dev/a/b" gives "LCK..a_b". ELVBASE_LOCKDIR
    // overrides the directory.
    QString name = device.mid(QStringLiteral("/dev/").size());
    name.replace('/', '_');
    const QString dir = qEnvironmentVariable("ELVBASE_LOCKDIR", QStringLiteral("/var/lock"));
    return dir + QStringLiteral("/LCK..") + name;
}

long LockHolder(const QString &device)
{
    QFile f(LockFileOf(device));
    // 0 when there is no lock file or its content is not a number, since toLong returns 0 on
    // failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLong() : 0;
}

bool WaitLockFile(const QString &device, bool there, int ms)
{
    QElapsedTimer t;
    t.start();
    // Polls every 10 ms until the lock file's existence matches there; returns false once ms has
    // elapsed.
    while (QFile::exists(LockFileOf(device)) != there) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

void UseMissingPorts()
{
    for (int n = 1; n <= 8; ++n)
        qputenv("ELVBASE_COM" + QByteArray::number(n), MissingPort(n));
}

SmallTmpfs::SmallTmpfs(int kilobytes)
{
    if (!RunningAsRoot()) {
        reason_ = "mounting a small tmpfs needs root";
        return;
    }
    const QByteArray where = QFile::encodeName(dir_.path());
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    // On failure reason_ keeps the error text and mounted_ stays false, so the destructor unmounts
    // nothing.
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        reason_ = QString("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs()
{
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

AsOtherUser::AsOtherUser()
{
    if (!RunningAsRoot())
        return;
    // The group goes first, because after seteuid drops root the process can no longer change its
    // group. If either call fails, the group is restored and switched_ stays false.
    switched_ = ::setegid(kGid) == 0 && ::seteuid(kUid) == 0;
    if (!switched_)
        (void)!::setegid(0);
}

AsOtherUser::~AsOtherUser()
{
    if (switched_) {
        (void)!::seteuid(0);
        (void)!::setegid(0);
    }
}

bool AsOtherUser::GiveAway(const QString &path)
{
    // Hands the path to the same user and group that AsOtherUser switches to.
    return ::chown(QFile::encodeName(path).constData(), kUid, kGid) == 0;
}

} // namespace elv::test
