/*
 * Keeps a registry of keys and string values under HKEY_CLASSES_ROOT in a REGEDIT4-style text
 * file. UpdateRegistry reads, changes and writes that file under a lock file. It also writes and
 * removes D-Bus activation files and quotes a program path for their Exec line.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace elv::com {

namespace {

// Keys are stored without this prefix: Serialize adds it, and Parse strips it and drops sections
// under any other root.
const QString kRoot = QStringLiteral("HKEY_CLASSES_ROOT\\");

// Prefixes backslash and quote with a backslash, which Unquote undoes: a"b becomes a\"b.
QString Escape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// A quoted string from position i (at the opening quote); false when it does not end.
bool Unquote(const QString &line, int &i, QString &out)
{
    if (i >= line.size() || line[i] != '"')
        return false;
    for (++i; i < line.size(); ++i) {
        // A backslash takes the next character as it is; a backslash as the last character runs
        // the string unterminated.
        if (line[i] == '\\' && i + 1 < line.size()) {
            out += line[++i];
        } else if (line[i] == '"') {
            ++i;
            return true;
        } else {
            out += line[i];
        }
    }
    return false;
}

// Holds an exclusive advisory lock on "<file>.lock" while it lives.
class FileLock {
public:
    explicit FileLock(const QString &file)
    {
        fd_ = ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Without LOCK_NB this waits until another holder closes; on any failure Held is false and
        // the update is refused.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool Holds(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Compares sizes first, so a file of another length is not read.
    return f.open(QIODevice::ReadOnly) && f.size() == bytes.size() && f.readAll() == bytes;
}

bool WriteWhole(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Every start registers again: a file that already says it all is left
    // alone, which spares the sync and the bus daemon's reload of its services.
    if (Holds(path, bytes))
        return true;
    // QSaveFile writes a temporary file and renames it on commit, so readers see either the old or
    // the new file whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace

const RegKey *Registry::Find(const QString &path) const
{
    for (const RegKey &k : keys)
        if (k.path.compare(path, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

void Registry::SetValue(const QString &path, const QString &name, const QString &data)
{
    // Find returns a pointer into keys; the cast lets the value be changed in place. The pointer
    // is taken after push_back, which may move the vector.
    RegKey *key = const_cast<RegKey *>(Find(path));
    if (!key) {
        keys.push_back(RegKey{path, {}});
        key = &keys.back();
    }
    for (RegValue &v : key->values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            v.data = data;
            return;
        }
    }
    // An existing name, matched without regard to case, keeps its place; a new one goes last.
    key->values.push_back(RegValue{name, data});
}

bool Registry::DeleteKey(const QString &path)
{
    // Removes only the key with exactly this path; keys with longer paths below it stay.
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->path.compare(path, Qt::CaseInsensitive) == 0) {
            keys.erase(it);
            return true;
        }
    }
    return false;
}

std::optional<QString> Registry::Value(const QString &path, const QString &name) const
{
    if (const RegKey *k = Find(path))
        for (const RegValue &v : k->values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return v.data;
    return std::nullopt;
}

QByteArray Registry::Serialize() const
{
    QString out = QStringLiteral("REGEDIT4\n");
    for (const RegKey &k : keys) {
        out += QStringLiteral("\n[") + kRoot + k.path + QStringLiteral("]\n");
        for (const RegValue &v : k.values) {
            // An empty name is the key's default value, written as @="data".
            out += v.name.isEmpty() ? QStringLiteral("@") : '"' + Escape(v.name) + '"';
            out += QStringLiteral("=\"") + Escape(v.data) + QStringLiteral("\"\n");
        }
    }
    return out.toUtf8();
}

Registry Registry::Parse(const QByteArray &bytes)
{
    Registry r;
    RegKey *current = nullptr;
    const QStringList lines = QString::fromUtf8(bytes).split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Sections that repeat a path fill the first key of that path.
        if (line.startsWith('[') && line.endsWith(']')) {
            QString path = line.mid(1, line.size() - 2);
            current = nullptr;
            if (!path.startsWith(kRoot, Qt::CaseInsensitive))
                continue;
            path = path.mid(kRoot.size());
            if (!r.Find(path))
                r.keys.push_back(RegKey{path, {}});
            current = const_cast<RegKey *>(r.Find(path));
            continue;
        }
        // Lines before an accepted section, or under a foreign root, are dropped.
        if (!current || line.isEmpty())
            continue;
        int i = 0;
        QString name, data;
        if (line[0] == '@')
            i = 1;
        else if (!Unquote(line, i, name))
            continue;
        if (i >= line.size() || line[i] != '=')
            continue;
        ++i;
        if (!Unquote(line, i, data))
            continue;
        // Names are not merged here; Value returns the first of duplicate names.
        current->values.push_back(RegValue{name, data});
    }
    return r;
}

QString DataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return xdg;
    // With XDG_DATA_HOME unset and HOME=/home/u, this gives /home/u/.local/share.
    return qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
}

QString RegistryPath()
{
    const QString env = qEnvironmentVariable("ELVBASE_REGISTRY");
    if (!env.isEmpty())
        return env;
    return DataHome() + QStringLiteral("/ELVBase/registry.reg");
}

bool ReadRegistry(const QString &file, Registry &out)
{
    QFile f(file);
    // A missing file is an empty registry and counts as read; only an unopenable file fails.
    if (!f.exists()) {
        out = Registry();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = Registry::Parse(f.readAll());
    return true;
}

bool UpdateRegistry(const QString &file, const std::function<void(Registry &)> &change)
{
    // The folder is made first because the lock file lives beside the registry file.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // The lock spans read, change and write, so a concurrent update cannot write over this one's
    // keys.
    FileLock lock(file);
    if (!lock.Held())
        return false;
    Registry r;
    if (!ReadRegistry(file, r))
        return false;
    change(r);
    return WriteWhole(file, r.Serialize());
}

QString ActivationFilePath(const QString &busName)
{
    // For busName a.b.C this gives <data home>/dbus-1/services/a.b.C.service.
    return DataHome() + QStringLiteral("/dbus-1/services/") + busName + QStringLiteral(".service");
}

bool WriteActivationFile(const QString &busName, const QString &command)
{
    const QString text = QStringLiteral("[D-BUS Service]\nName=") + busName + QStringLiteral("\nExec=") +
                         command + '\n';
    return WriteWhole(ActivationFilePath(busName), text.toUtf8());
}

bool RemoveActivationFile(const QString &busName)
{
    QFile f(ActivationFilePath(busName));
    return !f.exists() || f.remove();
}

QString QuotedCommand(const QString &path)
{
    // Quotes only for spaces; a path that contains a quote is returned as it is.
    return path.contains(' ') ? '"' + path + '"' : path;
}

QString ServiceExecPath(const QString &path)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    QString line;
    for (QChar c : quoted) {
        if (c == '\\')
            line += QStringLiteral("\\\\");
        else if (c == '\n')
            line += QStringLiteral("\\n");
        else if (c == '\r')
            line += QStringLiteral("\\r");
        else if (c == '\t')
            line += QStringLiteral("\\t");
        else
            line += c;
    }
    return line;
}

} // namespace elv::com
