/*
 * Starts a private dbus-daemon from a configuration written into a temporary folder, reads the
 * address the daemon prints, and hands out named connections and owner queries on that bus. The
 * constructor must run first: when the daemon fails to start or prints nothing, the address stays
 * empty and Ok() is false. Environment() builds the environment for programs and activated
 * servers, and UpdateActivationEnvironment passes part of it to the daemon. The destructor closes
 * each connection name Connect recorded, kills the tracked processes, then kills the daemon's
 * whole process group.
 */
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace elv::test {

PrivateBus::PrivateBus()
{
    const QString d = dir_.path();
    // Made before the daemon starts, so the servicedir of the configuration already exists when
    // the daemon reads it.
    QDir().mkpath(DataHome() + "/dbus-1/services");
    QFile conf(d + "/bus.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:path=%1/bus</listen>\n"
                       "  <servicedir>%2/dbus-1/services</servicedir>\n"
                       "  <limit name=\"service_start_timeout\">120000</limit>\n"
                       // The stock session bus's: messages up to the protocol's 128 MiB pass.
                       "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
                       "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
                       "  <limit name=\"max_message_size\">1000000000</limit>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                   .arg(d, DataHome())
                   .toUtf8());
    conf.close();
    daemon_.setProgram("dbus-daemon");
    daemon_.setArguments({"--config-file=" + d + "/bus.conf", "--nofork", "--print-address=1"});
    // Runs in the child before exec: its own process group lets the destructor reach the daemon
    // and anything it starts in that group, and the kernel kills the daemon when its parent dies.
    daemon_.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    daemon_.start();
    if (!daemon_.waitForStarted(10000))
        return;
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // --print-address=1 writes the address plus a newline to standard output; read until that
    // newline, 10 s, or the daemon ending, whichever comes first.
    while (!out.contains('\n') && t.elapsed() < 10000 && daemon_.state() == QProcess::Running) {
        daemon_.waitForReadyRead(200);
        out += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(out).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &c : connections_)
        QDBusConnection::disconnectFromBus(c);
    for (qint64 pid : pids_)
        ::kill(pid_t(pid), SIGKILL);
    if (daemon_.state() != QProcess::NotRunning) {
        ::kill(-pid_t(daemon_.processId()), SIGKILL);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::Connect(const QString &name)
{
    // Recorded so the destructor disconnects it; Qt returns the already open connection for a name
    // it knows.
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

QProcessEnvironment PrivateBus::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ELVBASE_REGISTRY", RegistryFile());
    env.insert("XDG_DATA_HOME", DataHome());
    // No server of a test opens a port of the machine.
    for (int n = 1; n <= 8; ++n)
        env.insert(QString("ELVBASE_COM%1").arg(n), dir_.path() + QString("/no-such-port-%1").arg(n));
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    return env;
}

bool PrivateBus::UpdateActivationEnvironment(const QMap<QString, QString> &over)
{
    // The a{ss} argument below cannot be marshalled until this type is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusConnection c = Connect("activation-env " + address_);
    QMap<QString, QString> vars;
    const QProcessEnvironment env = Environment();
    // Only the program's own variables are sent, not the bus address; values in over are inserted
    // afterwards, so they replace these.
    for (const QString &k : env.keys())
        if (k.startsWith("ELVBASE_") || k == "QT_QPA_PLATFORM" || k == "XDG_DATA_HOME")
            vars.insert(k, env.value(k));
    for (auto it = over.begin(); it != over.end(); ++it)
        vars.insert(it.key(), it.value());
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "UpdateActivationEnvironment");
    m << QVariant::fromValue(vars);
    // False on an error reply or on no answer within 10 s.
    return c.call(m, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

qint64 PrivateBus::OwnerPid(const QString &name)
{
    QDBusConnection c = Connect("pid-query " + address_);
    QDBusReply<uint> r = c.interface()->servicePid(name);
    // 0 both when the name has no owner and when the query fails.
    return r.isValid() ? r.value() : 0;
}

bool PrivateBus::HasOwner(const QString &name)
{
    QDBusConnection c = Connect("owner-query " + address_);
    QDBusReply<bool> r = c.interface()->isServiceRegistered(name);
    return r.isValid() && r.value();
}

bool PrivateBus::WaitNoOwner(const QString &name, int ms)
{
    QElapsedTimer t;
    t.start();
    while (HasOwner(name)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool WaitPidGone(qint64 pid, int ms)
{
    QElapsedTimer t;
    t.start();
    // kill with signal 0 only tests whether the pid exists.
    while (::kill(pid_t(pid), 0) == 0) {
        // A child of ours that ended is reaped by its QProcess; others are the daemon's.
        if (QFile::exists(QString("/proc/%1/stat").arg(pid))) {
            QFile f(QString("/proc/%1/stat").arg(pid));
            // The state letter follows the command name in parentheses; Z is a zombie, which
            // counts as ended.
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(") Z "))
                return true;
        }
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace elv::test
