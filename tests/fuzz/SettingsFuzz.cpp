// The settings file as any bytes: every read stays within its limits, a value
// written reads back as written, and writing it again changes nothing.
#include <QFile>

#include "Cp1251.h"
#include "FuzzSupport.h"
#include "IniFile.h"

using namespace elv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first bytes name a section and a key (so that the fuzzer reaches the
    // ones in the file), the rest is the file.
    const QByteArray bytes = fuzz::Bytes(data, size);
    const int cut = bytes.indexOf('\n');
    const QByteArray head = cut < 0 ? QByteArray() : bytes.left(cut);
    const QByteArray file = cut < 0 ? bytes : bytes.mid(cut + 1);
    const int eq = head.indexOf('=');
    const QString section = FromCp1251(eq < 0 ? head : head.left(eq)).trimmed();
    const QString key = FromCp1251(eq < 0 ? QByteArray("Key") : head.mid(eq + 1)).trimmed();

    const QString path = fuzz::ScratchFile(file);
    TIniFile ini(path);
    for (const QString &k : {key, QStringLiteral("Com1"), QStringLiteral("ActivePage")}) {
        const QString v = ini.ReadString(section, k, QStringLiteral("none"));
        FUZZ_ASSERT(v.size() <= TIniFile::kMaxValueLength);
        ini.ReadInteger(section, k, -1);
        ini.ReadBool(section, k, false);
    }
    // A name with a bracket, '=' or a line end cannot be written so as to read back.
    const auto writable = [](const QString &s) {
        for (QChar c : s)
            if (c < QLatin1Char(' ') || QStringLiteral("=[];").contains(c))
                return false;
        return !s.isEmpty() && s.trimmed() == s;
    };
    if (!writable(section) || !writable(key))
        return 0;
    const QString value = QStringLiteral("v%1").arg(size);
    ini.WriteString(section, key, value);
    FUZZ_ASSERT(ini.ReadString(section, key, QString()) == value);
    QFile f(path);
    FUZZ_ASSERT(f.open(QIODevice::ReadOnly));
    const QByteArray once = f.readAll();
    f.close();
    ini.WriteString(section, key, value);
    FUZZ_ASSERT(f.open(QIODevice::ReadOnly));
    FUZZ_ASSERT(f.readAll() == once);
    return 0;
}
