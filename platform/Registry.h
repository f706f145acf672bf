#pragma once
// The file-backed registry of the automation runtime: keys under
// HKEY_CLASSES_ROOT with string values, kept in one text file in the regedit
// format (a "[full key path]" line, then its values). The file is read and
// rewritten whole, under an advisory lock, through a temporary file and a rename.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace elv::com {

struct RegValue {
    QString name; // empty: the key's default value
    QString data;
};

struct RegKey {
    QString path; // below HKEY_CLASSES_ROOT, "\"-separated
    std::vector<RegValue> values;
};

class Registry {
public:
    // Key names compare without regard to case, as the Windows registry does.
    const RegKey *Find(const QString &path) const;
    // Creates the key when it is missing (at the end), then sets the value.
    void SetValue(const QString &path, const QString &name, const QString &data);
    // Deletes the key itself and its values; false when it was missing.
    bool DeleteKey(const QString &path);
    std::optional<QString> Value(const QString &path, const QString &name = {}) const;

    QByteArray Serialize() const;
    // Lines that are no key or value of the format are dropped.
    static Registry Parse(const QByteArray &bytes);

    std::vector<RegKey> keys;
};

// $ELVBASE_REGISTRY, else ${XDG_DATA_HOME:-$HOME/.local/share}/ELVBase/registry.reg.
QString RegistryPath();
// ${XDG_DATA_HOME:-$HOME/.local/share}.
QString DataHome();

// Reads the registry file (empty when missing); false when it exists but cannot be read.
bool ReadRegistry(const QString &file, Registry &out);
// Reads, changes and writes the file back under the lock; false when any step fails.
bool UpdateRegistry(const QString &file, const std::function<void(Registry &)> &change);

// The D-Bus activation file of a bus name in the user's service folder.
QString ActivationFilePath(const QString &busName);
// Writes it with Exec=command; false when it cannot be written.
bool WriteActivationFile(const QString &busName, const QString &command);
// Deletes it; a missing file is fine; false when it stays.
bool RemoveActivationFile(const QString &busName);

// A program path as a command line holds it: in double quotes when it has a blank.
QString QuotedCommand(const QString &path);
// A program path as the Exec= line of an activation file holds it. The bus reads
// the line as a key-file value (a backslash escapes) and then splits it as a
// shell would: so the path goes in double quotes with ", \, $ and ` escaped,
// and every backslash of that is doubled for the key file.
QString ServiceExecPath(const QString &path);

} // namespace elv::com
