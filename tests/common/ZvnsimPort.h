#pragma once
// zvnsim on a pseudo-terminal as the program's COM1, for the end-to-end tests.
#include <QProcess>
#include <QString>
#include <QStringList>

#include "SerialPort.h"
#include "TestSupport.h"

namespace elv::test {

// Starts zvnsim with args and makes the pty it prints the port COM1 of the real
// port layer; the pty's path, or empty when zvnsim did not start as it should.
inline QString StartZvnsimAsCom1(QProcess &sim, const QString &program, const QStringList &args)
{
    DiesWithTheTest(sim);
    sim.start(program, args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {};
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    if (!path.startsWith("/dev/pts/"))
        return {};
    qputenv("ELVBASE_COM1", path.toLocal8Bit());
    SetSerialFactory(nullptr);
    return path;
}

// COM1 back to a missing path, and zvnsim stopped as by SIGTERM; false when it
// did not end.
inline bool StopZvnsim(QProcess &sim)
{
    qputenv("ELVBASE_COM1", MissingPort(1));
    sim.terminate();
    return sim.waitForFinished(3000);
}

} // namespace elv::test
