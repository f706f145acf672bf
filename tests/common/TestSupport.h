#pragma once
// Shared test helpers: a temporary program folder and text helpers.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

class QMessageBox;
class QTimer;

// Lets GoogleTest print QStrings in failures.
void PrintTo(const QString &s, std::ostream *os);

namespace elv::test {

inline QString U(const char *s) { return QString::fromUtf8(s); }

// A program folder of its own, with an empty "Base" folder unless told otherwise.
class ProgramDir {
public:
    explicit ProgramDir(bool withBase = true);
    QString Path() const { return dir_.path() + '/'; }
    QString BasePath(int n) const { return Path() + QString("Base/Base%1.bsd").arg(n); }
    QByteArray Read(const QString &relative) const;
    void Write(const QString &relative, const QByteArray &bytes) const;

private:
    QTemporaryDir dir_;
};

// A small tmpfs of its own, for full-disk cases; it needs root. Reason() says why
// it could not be had, for the skip.
class SmallTmpfs {
public:
    explicit SmallTmpfs(int kilobytes);
    ~SmallTmpfs();
    bool Mounted() const { return mounted_; }
    QString Reason() const { return reason_; }
    QString Path() const { return dir_.path() + '/'; }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString reason_;
};

// Runs as the unprivileged user "nobody" (effective ids) while it lives; it needs
// root. Files the test made stay root's unless handed over with GiveAway.
class AsOtherUser {
public:
    AsOtherUser();
    ~AsOtherUser();
    bool Switched() const { return switched_; }
    static constexpr unsigned kUid = 65534, kGid = 65534;
    // Makes path the other user's (before switching).
    static bool GiveAway(const QString &path);

private:
    bool switched_ = false;
};

// Acts on the next message box once its modal loop runs (the real dialogs).
void WhenMessageBoxShown(std::function<void(QMessageBox *)> act);

// The real message boxes on screen with this text.
QList<QMessageBox *> VisibleMessageBoxes(const QString &text);
// While it lives, a modal window that opens is closed at once and remembered:
// a test of what must not wait fails instead of hanging.
class ModalGuard {
public:
    ModalGuard();
    ~ModalGuard();
    bool Seen() const { return seen_; }

private:
    QTimer *timer_;
    bool seen_ = false;
};

// Whether the tests run as root (who may mount and switch users).
bool RunningAsRoot();

// A process started with p does not outlive the test program, even one a
// time-out kills.
void DiesWithTheTest(QProcess &p);

// A path for COMn that names no device, so that no test opens a port of the
// machine; every test program starts with all eight ports on such paths.
QByteArray MissingPort(int n);
void UseMissingPorts();

// The lock file of a device below /dev: /dev/pts/3 gives /var/lock/LCK..pts_3
// ($ELVBASE_LOCKDIR in place of /var/lock when set).
QString LockFileOf(const QString &device);
// The process id a lock file names; 0 when there is none.
long LockHolder(const QString &device);
// Waits until the lock file of device is there (or gone), at most ms.
bool WaitLockFile(const QString &device, bool there, int ms);

} // namespace elv::test
