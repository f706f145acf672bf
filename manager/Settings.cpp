/*
 * Defines the shared settings-file object and its read flag.
 */
#include "Settings.h"

namespace elv {

std::unique_ptr<TIniFile> IniFile;
bool SettingsRead = false;

} // namespace elv
