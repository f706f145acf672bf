#pragma once
// The settings file "ELVBase.ini" beside the program: its object, its sections
// and keys. The controls hold the settings while the program runs.
#include <QString>
#include <memory>

#include "IniFile.h"

namespace elv {

// Created at the first activation of the main window, kept until the program ends.
extern std::unique_ptr<TIniFile> IniFile;
// Set once the first activation has read the settings into the controls. Before
// that the controls hold no settings of the operator's, and writing them would
// put the initial state over the file.
extern bool SettingsRead;

namespace ini {
inline QString FileName() { return QStringLiteral("ELVBase.ini"); }
inline QString Port() { return QStringLiteral("Настройка Com-порта"); }
inline QString PortKey(int i) { return QStringLiteral("Com%1").arg(i); } // 1..8
inline QString BaudRate() { return QStringLiteral("BaudRate"); }
inline QString ActiveBase() { return QStringLiteral("Активный ЗВН"); }
inline QString Range() { return QStringLiteral("Диапазон базы"); }
inline QString RangeBegin() { return QStringLiteral("begin"); }
inline QString RangeEnd() { return QStringLiteral("end"); }
inline QString General() { return QStringLiteral("Общие"); }
inline QString ActivePage() { return QStringLiteral("ActivePage"); }
inline QString BlockKkm() { return QStringLiteral("BlockKKM"); }
inline QString Reminder() { return QStringLiteral("Напоминание 3"); }
inline QString Select() { return QStringLiteral("Select"); }
inline QString Set() { return QStringLiteral("Set"); }
inline QString Zvn() { return QStringLiteral("ЗВН"); }
inline QString Version() { return QStringLiteral("Верс"); }
inline QString Kkm() { return QStringLiteral("ККМ"); }
inline QString DefaultType() { return QStringLiteral("ЗВН 1.5"); }
} // namespace ini

} // namespace elv
