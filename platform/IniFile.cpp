#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "Cp1251.h"

namespace elv {

namespace {

bool IsBlank(QChar c) { return c == ' ' || c == '\t'; }

QString Trimmed(const QString &s)
{
    int b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// One line of the file as the profile reader sees it.
struct Parsed {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed
    bool blank = false; // nothing but blanks on the line
};

Parsed Parse(const QByteArray &raw)
{
    Parsed p;
    const QString line = Trimmed(FromCp1251(raw));
    p.blank = line.isEmpty();
    if (line.startsWith('[')) {
        const int close = line.lastIndexOf(']');
        p.kind = Parsed::Section;
        p.name = Trimmed(line.mid(1, close > 0 ? close - 1 : -1));
        return p;
    }
    const int eq = line.indexOf('=');
    if (eq <= 0)
        return p;
    p.kind = Parsed::Key;
    p.name = Trimmed(line.left(eq));
    p.value = Trimmed(line.mid(eq + 1));
    return p;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key lives: the index of its section's header (-1: no such section), the
// index of its line (-1: not there), and the line after the section's last
// non-blank line, where a new key goes.
struct Place {
    int section = -1;
    int key = -1;
    int insertAt = -1;
    QString value;
};

Place Find(const QList<QByteArray> &lines, const QString &section, const QString &ident)
{
    Place at;
    for (int i = 0; i < lines.size(); ++i) {
        const Parsed p = Parse(lines[i]);
        if (at.section < 0) {
            if (p.kind == Parsed::Section && SameName(p.name, section)) {
                at.section = i;
                at.insertAt = i + 1;
            }
            continue;
        }
        // Only the first section of the name counts, as only its first key does.
        if (p.kind == Parsed::Section)
            break;
        if (!p.blank)
            at.insertAt = i + 1;
        if (p.kind == Parsed::Key && SameName(p.name, ident)) {
            at.key = i;
            at.value = p.value;
            break;
        }
    }
    return at;
}

QString Unquoted(const QString &v)
{
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.mid(1, v.size() - 2);
    return v;
}

// A line break inside a value would split it into lines of its own and so
// make keys nobody wrote.
QByteArray OneLine(const QString &text)
{
    QString s = text;
    s.replace('\r', ' ').replace('\n', ' ');
    return ToCp1251(s);
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : fileName_(fileName) {}

QList<QByteArray> TIniFile::Lines() const
{
    QFile f(fileName_);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    const Place at = Find(Lines(), section, ident);
    if (at.key < 0)
        return def.left(kMaxValueLength);
    return Unquoted(at.value).left(kMaxValueLength);
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    int v = 0;
    return TryStrToInt(ReadString(section, ident, QString()), v) ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    QList<QByteArray> lines = Lines();
    const Place at = Find(lines, section, ident);
    if (at.key >= 0) {
        const QByteArray raw = lines[at.key];
        lines[at.key] = raw.left(raw.indexOf('=')).trimmed() + '=' + OneLine(value);
    } else if (at.section >= 0) {
        lines.insert(at.insertAt, OneLine(ident) + '=' + OneLine(value));
    } else {
        lines.append('[' + OneLine(section) + ']');
        lines.append(OneLine(ident) + '=' + OneLine(value));
    }
    QByteArray text;
    for (const QByteArray &l : lines)
        text += l + "\r\n";

    const auto fail = [this] {
        throw EIniFileException(
            QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(fileName_)));
    };
    // A file without any write permission is read-only for everyone, as the
    // read-only attribute is on Windows, whoever runs the program.
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (QFile::exists(fileName_) && !(QFile::permissions(fileName_) & anyWrite))
        fail();
    QSaveFile out(fileName_);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        fail();
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace elv
