// Writes the settings file given over and over, each time every slot section
// at once, until it is killed; says "writing" once the first write is done.
#include <QString>
#include <cstdio>

#include "IniFile.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    elv::TIniFile ini(QString::fromLocal8Bit(argv[1]));
    for (long round = 1;; ++round) {
        ini.Update([&] {
            for (int n = 1; n <= 16; ++n)
                ini.WriteString(QString::fromUtf8("ЗВН %1 конт").arg(n), QStringLiteral("Round"), QString::number(round));
        });
        if (round == 1) {
            std::puts("writing");
            std::fflush(stdout);
        }
    }
}
