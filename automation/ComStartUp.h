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
// false when a write failed.
bool RegisterServer(const QString &executable);
// Deletes them again; false when the registry could not be rewritten.
bool UnregisterServer();

// The message of a failed registration.
inline QString RegistryErrorText() { return QStringLiteral("Error creating system registry entry"); }

// Installs the automation start-up into the program body (StartUp) and the
// object count into its close-down.
void InstallAutomation();

} // namespace elv
