#include "IniFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "Cp1251.h"
#include "SafeFile.h"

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

using Line = TIniFile::Line;

Line Parse(const QByteArray &raw)
{
    Line p;
    const QString line = Trimmed(FromCp1251(raw));
    p.blank = line.isEmpty();
    if (line.startsWith('[')) {
        const int close = line.lastIndexOf(']');
        p.kind = Line::Section;
        p.name = Trimmed(line.mid(1, close > 0 ? close - 1 : -1)).toCaseFolded();
        return p;
    }
    const int eq = line.indexOf('=');
    if (eq <= 0)
        return p;
    p.kind = Line::Key;
    p.name = Trimmed(line.left(eq)).toCaseFolded();
    p.value = Trimmed(line.mid(eq + 1));
    return p;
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

Place Find(const std::vector<Line> &lines, const QString &section, const QString &ident)
{
    Place at;
    const QString sectionName = Trimmed(section).toCaseFolded();
    const QString keyName = Trimmed(ident).toCaseFolded();
    for (int i = 0; i < int(lines.size()); ++i) {
        const Line &p = lines[i];
        if (at.section < 0) {
            if (p.kind == Line::Section && p.name == sectionName) {
                at.section = i;
                at.insertAt = i + 1;
            }
            continue;
        }
        // Only the first section of the name counts, as only its first key does.
        if (p.kind == Line::Section)
            break;
        if (!p.blank)
            at.insertAt = i + 1;
        if (p.kind == Line::Key && p.name == keyName) {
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

QList<QByteArray> SplitLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// Whether the text is its lines each ended by CR LF, as a rewrite makes it: then
// a write that changes no line would write the same bytes again.
bool IsCanonical(const QByteArray &text)
{
    if (!text.isEmpty() && !text.endsWith('\n'))
        return false;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    for (const char *q = begin; (q = static_cast<const char *>(std::memchr(q, '\n', size_t(end - q)))); ++q)
        if (q == begin || q[-1] != '\r')
            return false;
    return true;
}

QByteArray Joined(const QList<QByteArray> &lines)
{
    qint64 size = 0;
    for (const QByteArray &l : lines)
        size += l.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray &l : lines)
        text.append(l).append("\r\n");
    return text;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A file changed within the last tick of the file-system clock may change again
// within the same tick and keep its size: its times then prove nothing, and its
// bytes are compared instead. Times without nanoseconds come from a file system
// that counts in whole (or even two) seconds.
bool RecentlyChanged(const struct stat &st)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageNs = (qint64(now.tv_sec) - st.st_ctim.tv_sec) * 1000000000 + now.tv_nsec - st.st_ctim.tv_nsec;
    const qint64 tickNs = st.st_ctim.tv_nsec == 0 ? 2100000000 : 20000000;
    return ageNs < tickNs;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : fileName_(fileName) {}

bool TIniFile::Refresh() const
{
    const QByteArray path = QFile::encodeName(fileName_);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        cached_ = false;
        exists_ = false;
        readable_ = true;
        text_.clear();
        raw_.clear();
        lines_.clear();
        return true;
    }
    exists_ = true;
    if (cached_ && SameFile(st, stat_) && !RecentlyChanged(st))
        return readable_;
    stat_ = st;
    QFile f(fileName_);
    if (!S_ISREG(st.st_mode) || !f.open(QIODevice::ReadOnly)) {
        cached_ = false;
        readable_ = S_ISREG(st.st_mode) ? false : true;
        text_.clear();
        raw_.clear();
        lines_.clear();
        return readable_;
    }
    ::fstat(f.handle(), &st);
    const QByteArray text = f.readAll();
    readable_ = f.error() == QFileDevice::NoError;
    if (!readable_) {
        cached_ = false;
        text_.clear();
        raw_.clear();
        lines_.clear();
        return false;
    }
    if (!cached_ || text != text_)
        Store(text);
    stat_ = st;
    cached_ = true;
    return true;
}

void TIniFile::Store(const QByteArray &text) const
{
    text_ = text;
    canonical_ = IsCanonical(text);
    raw_ = SplitLines(text);
    lines_.clear();
    lines_.reserve(raw_.size());
    for (const QByteArray &l : raw_)
        lines_.push_back(Parse(l));
}

void TIniFile::Fail() const
{
    throw EIniFileException(
        QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(fileName_)));
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    if (!pending_)
        Refresh();
    const Place at = Find(lines_, section, ident);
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
    // A file whose lines could not be read would lose them all by the rewrite.
    // Inside an Update the kept lines are newer than the file and are written on.
    if (!pending_ && !Refresh())
        Fail();
    const QByteArray path = QFile::encodeName(fileName_);
    // The file's permissions as they are now, also when its lines are not read again.
    struct stat now {};
    if (pending_ && exists_ && ::stat(path.constData(), &now) == 0)
        stat_ = now;
    if (exists_) {
        // A file without any write permission is read-only for everyone, as the
        // read-only attribute is on Windows, whoever runs the program; beside
        // that, the user must be allowed to write it.
        if (!(stat_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ||
            ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) {
            if (pending_)
                Flush(); // the keys before this one
            Fail();
        }
    }
    // The changed lines: one replaced, one inserted, or a section appended.
    const Place at = Find(lines_, section, ident);
    QList<QByteArray> added;
    int first = int(raw_.size()); // index of the first changed or added line
    bool replace = false;
    if (at.key >= 0) {
        const QByteArray &raw = raw_[at.key];
        added << raw.left(raw.indexOf('=')).trimmed() + '=' + OneLine(value);
        first = at.key;
        replace = true;
    } else if (at.section >= 0) {
        added << OneLine(ident) + '=' + OneLine(value);
        first = at.insertAt;
    } else {
        added << '[' + OneLine(section) + ']' << OneLine(ident) + '=' + OneLine(value);
    }
    // The same line in a file as a rewrite makes it: the rewrite would write the
    // same bytes again.
    if (replace && canonical_ && added[0] == raw_[first])
        return;
    if (replace) {
        raw_[first] = added[0];
        lines_[first] = Parse(added[0]);
    } else {
        for (int k = 0; k < added.size(); ++k) {
            raw_.insert(first + k, added[k]);
            lines_.insert(lines_.begin() + first + k, Parse(added[k]));
        }
    }
    canonical_ = true;
    pending_ = true;
    if (!updating_)
        Commit();
}

bool TIniFile::Flush()
{
    pending_ = false;
    const QByteArray path = QFile::encodeName(fileName_);
    QByteArray text = Joined(raw_);
    // Beside the file, then in its place (or in place, where the folder takes
    // no new file): a failure at any step leaves the old file whole.
    const bool written = WriteWhole(fileName_, text) == 0;
    // The kept lines hold what was to be written: read again unless it was.
    cached_ = false;
    if (!written)
        return false;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return true;
    text_ = std::move(text);
    stat_ = st;
    exists_ = true;
    cached_ = true;
    canonical_ = true;
    return true;
}

void TIniFile::Commit()
{
    if (pending_ && !Flush())
        Fail();
}

void TIniFile::Update(const std::function<void()> &writes)
{
    ++updating_;
    try {
        writes();
    } catch (...) {
        if (--updating_ == 0 && pending_)
            Flush();
        throw;
    }
    if (--updating_ == 0)
        Commit();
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
