#pragma once
// The automation start-up of ELVBase: the start switches, the registration on
// every start, and the class object on the session bus.
#include <QString>
#include <QStringList>

namespace elv {

enum class StartMode { Normal, Automation, Register, Unregister };

// The first parameter that begins with "-" or "/" followed by a switch word, in
// any case, decides; the automation switches are tested first.
StartMode FindStartMode(const QStringList &parameters);

// The full path of the running executable.
QString ExecutablePath();
// Writes the type-library keys, the seven class entries and the activation file;
// false when a write failed, with that file in failedFile.
bool RegisterServer(const QString &executable, QString *failedFile = nullptr);
// Deletes them again; false when the registry could not be rewritten or the
// activation file stays, with that file in failedFile.
bool UnregisterServer(QString *failedFile = nullptr);

// The message of a failed registration.
inline QString RegistryErrorText() { return QStringLiteral("Error creating system registry entry"); }

// Installs the automation start-up into the program body (StartUp) and the
// object count into its close-down.
void InstallAutomation();

} // namespace elv
