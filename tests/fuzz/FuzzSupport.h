#pragma once
// Shared pieces of the fuzz targets: the check that turns a broken property into
// a finding, and a scratch file for inputs that the code under test reads from disk.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that must hold; the fuzzer reports a failure like a crash, with the input.
#define FUZZ_ASSERT(cond)                                                                   \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "%s:%d: does not hold: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

namespace elv::fuzz {

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A file in a private folder that lives as long as the fuzzer, rewritten per input.
inline QString ScratchFile(const QByteArray &content, const char *name = "input")
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        std::abort(); // the scratch folder itself failed: no finding of the code under test
    return path;
}

} // namespace elv::fuzz
