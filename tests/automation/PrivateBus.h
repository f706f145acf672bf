#pragma once
// A private dbus-daemon for the tests of one program: its own configuration and
// service folder, no session bus of the machine. The daemon runs in a process
// group of its own and dies with the test program; its group, and every server
// it started, is killed when the bus object goes.
#include <QDBusConnection>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace elv::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool Ok() const { return !address_.isEmpty(); }
    QString Address() const { return address_; }
    QString Dir() const { return dir_.path(); }
    // XDG_DATA_HOME of the servers the bus starts (the service folder is below it).
    QString DataHome() const { return dir_.path() + "/data"; }
    QString RegistryFile() const { return dir_.path() + "/registry.reg"; }
    // A new connection of its own name. Qt hands out the connection already open
    // under a name, whatever its bus: the queries of a bus name theirs by its address.
    QDBusConnection Connect(const QString &name);
    // The environment of activated servers and of programs the tests start.
    QProcessEnvironment Environment() const;
    // Sets the activation environment from Environment(), with these values over it.
    bool UpdateActivationEnvironment(const QMap<QString, QString> &over = {});
    // Remembers a process to kill at the end (a server the bus started).
    void Track(qint64 pid) { pids_.push_back(pid); }
    // Ends the daemon alone, as a bus goes away under its servers.
    void EndDaemon()
    {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    // The process owning a bus name; 0 when none.
    qint64 OwnerPid(const QString &name);
    bool HasOwner(const QString &name);
    // Waits until the name has no owner, at most ms; true when it has none.
    bool WaitNoOwner(const QString &name, int ms);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    std::vector<qint64> pids_;
    QStringList connections_;
};

// The one private bus of a test program, started at the first use and ended
// after the last test; the program's own registry and data folder are the bus's.
PrivateBus &TheBus();

// Waits for a process to end, at most ms; true when it ended.
bool WaitPidGone(qint64 pid, int ms);

} // namespace elv::test
