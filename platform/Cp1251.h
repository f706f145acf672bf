#pragma once
// Windows-1251 conversion at the points where bytes leave or enter the program.
#include <QByteArray>
#include <QString>

namespace elv {

// A character that windows-1251 lacks becomes '?', as Windows writes it.
QByteArray ToCp1251(const QString &text);
char ToCp1251Char(QChar c);
QString FromCp1251(const QByteArray &bytes);
QString FromCp1251(const char *data, int size);
QChar FromCp1251Char(unsigned char b);

} // namespace elv
