#pragma once
// Settings files in the manner of Windows private profiles: "[section]" lines and
// "key=value" lines in windows-1251, names compared without regard to case. Every
// read sees the file as it is on disk now and every write rewrites it at once
// (the writes of one Update together); lines the program does not know are kept
// as they were. The parsed file is kept between calls and parsed again only when
// the file changed on disk.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <vector>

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
    // the section at the end of the file. Raises EIniFileException on failure. A
    // write that would leave the file's bytes as they are writes nothing.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);

    // Runs writes, which put their keys into the file by one replacement at their
    // end instead of one each: the file ends as the writes one by one would leave
    // it. When a write fails, the keys before it are written, then the error goes on.
    void Update(const std::function<void()> &writes);

    static constexpr int kMaxValueLength = 2047;

    // One line of the file as the profile reader sees it.
    struct Line {
        enum Kind { Other, Section, Key } kind = Other;
        QString name;  // section or key name, trimmed and case-folded
        QString value; // key value, trimmed
        bool blank = false;
    };

private:
    // The file's lines as they are on disk now; false when it exists but cannot
    // be read (it then reads as empty).
    bool Refresh() const;
    void Store(const QByteArray &text) const;
    // Puts the kept lines into the file; false when that failed.
    bool Flush();
    void Commit();
    [[noreturn]] void Fail() const;

    QString fileName_;
    // What the file held when last read or written, and how it looked on disk then.
    mutable QByteArray text_;
    mutable QList<QByteArray> raw_;
    mutable std::vector<Line> lines_;
    mutable bool cached_ = false;
    mutable bool readable_ = true;
    mutable bool exists_ = false;
    // The file's text is its lines each ended by CR LF, as a rewrite makes it.
    mutable bool canonical_ = false;
    int updating_ = 0;
    bool pending_ = false; // kept lines newer than the file, inside an Update
    mutable struct stat stat_ {};
};

} // namespace elv
