// windows-1251 both ways: every byte is some character and comes back as the
// same byte; text goes out one byte a character, '?' for what the code page lacks.
#include "Cp1251.h"
#include "FuzzSupport.h"

using namespace elv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString text = FromCp1251(bytes);
    FUZZ_ASSERT(text.size() == bytes.size());
    FUZZ_ASSERT(ToCp1251(text) == bytes);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        FUZZ_ASSERT(FromCp1251Char(uchar(bytes[i])) == text[i]);

    // The same bytes read as UTF-16 text, surrogates and all.
    const QString utf16(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    const QByteArray out = ToCp1251(utf16);
    qsizetype chars = 0;
    for (qsizetype i = 0; i < utf16.size(); ++i, ++chars) {
        const QChar c = utf16[i];
        const bool pair = c.isHighSurrogate() && i + 1 < utf16.size() && utf16[i + 1].isLowSurrogate();
        FUZZ_ASSERT(chars < out.size());
        const char b = out[chars];
        FUZZ_ASSERT(pair ? b == '?' : b == ToCp1251Char(c));
        // What is written reads back as itself, or was not in the code page at all.
        FUZZ_ASSERT(FromCp1251Char(uchar(b)) == c || b == '?');
        if (pair)
            ++i;
    }
    FUZZ_ASSERT(chars == out.size());
    return 0;
}
