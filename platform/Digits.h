#pragma once
#include <QString>

namespace elv {

// True when every character is one of the ASCII digits 0 to 9 (also for "").
inline bool AllDigits(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

} // namespace elv
