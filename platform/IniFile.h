#pragma once
// Settings files in the manner of Windows private profiles: "[section]" lines and
// "key=value" lines in windows-1251, names compared without regard to case. The
// object keeps no copy: every read reads the file, every write rewrites it at once,
// and lines the program does not know are kept as they were.
#include <QByteArray>
#include <QList>
#include <QString>

#include "Errors.h"

namespace elv {

// A write that could not be done: "Unable to write to <path>".
class EIniFileException : public ElvError {
public:
    using ElvError::ElvError;
};

class TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    QString FileName() const { return fileName_; }

    // The value, trimmed and unquoted, at most 2047 characters; def when the file,
    // the section or the key is missing.
    QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    // Decimal, or hex with "0x" or "$"; def for a missing key or one that is no integer.
    int ReadInteger(const QString &section, const QString &ident, int def) const;
    // An integer; anything but 0 is true.
    bool ReadBool(const QString &section, const QString &ident, bool def) const;

    // Replaces the key's value, or appends the key at the end of its section, or
    // the section at the end of the file. Raises EIniFileException on failure.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);

    static constexpr int kMaxValueLength = 2047;

private:
    QList<QByteArray> Lines() const;
    QString fileName_;
};

} // namespace elv
