#pragma once
// Shared test helpers: a temporary program folder and text helpers.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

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

} // namespace elv::test
