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

} // namespace elv::test
