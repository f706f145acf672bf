#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include "SerialPort.h"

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

QString StartZvnsim(QProcess &zvnsim, const QString &program, const QStringList &args)
{
    zvnsim.start(program, args);
    if (!zvnsim.waitForStarted(5000) || !zvnsim.waitForReadyRead(5000))
        return {};
    const QString path = QString::fromLocal8Bit(zvnsim.readLine()).trimmed();
    if (!path.startsWith("/dev/pts/"))
        return {};
    qputenv("ELVBASE_COM1", path.toLocal8Bit());
    SetSerialFactory(nullptr);
    return path;
}

} // namespace elv::test
