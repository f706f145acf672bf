// A text import file of any bytes: lines come without their ends and lose no
// character, a line that parses gives fields within their rules, and the fields
// written out as a line parse to the same fields again. The line as the import
// keeps it parses as the whole line does, its name cut to 34 characters.
#include "FuzzSupport.h"
#include "ImportExport.h"

using namespace elv;

namespace {

bool ValidNumberText(const QString &price)
{
    int points = 0;
    for (QChar c : price) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (!c.isDigit())
            return false;
    }
    return points <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString path = fuzz::ScratchFile(bytes);
    ImportLineReader in(path);
    ImportLineReader kept(path);
    qsizetype chars = 0;
    int lines = 0;
    while (!in.AtEnd()) {
        const QString line = in.ReadLine();
        FUZZ_ASSERT(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        chars += line.size();
        ++lines;
        FUZZ_ASSERT(lines <= bytes.size());

        FUZZ_ASSERT(!kept.AtEnd());
        ImportTextLine cut;
        kept.ReadLine(cut, 64);
        FUZZ_ASSERT(cut.text == line.left(64) && cut.longer == (line.size() > 64));

        ImportLine f, g;
        ImportErrorField = -1;
        const bool parsed = ParseImportLine(line, f);
        const int field = ImportErrorField;
        FUZZ_ASSERT(ParseImportLine(cut.fields, g) == parsed && ImportErrorField == field);
        if (!parsed) {
            FUZZ_ASSERT(ImportErrorField >= 0 && ImportErrorField <= 3);
            continue;
        }
        FUZZ_ASSERT(g.name == f.name.left(34) && g.price == f.price && g.section == f.section &&
                    g.sh_code == f.sh_code);
        FUZZ_ASSERT(!f.price.isEmpty() && ValidNumberText(f.price));
        FUZZ_ASSERT(f.section.size() == 1 && f.section[0] >= QLatin1Char('1') &&
                    f.section[0] <= QLatin1Char('7'));
        FUZZ_ASSERT(f.sh_code.size() >= 1 && f.sh_code.size() <= 12);
        for (const QString *s : {&f.name, &f.price, &f.section, &f.sh_code})
            FUZZ_ASSERT(!s->contains(QLatin1Char(';')));
        ImportLine again;
        const QString written = f.name + ';' + f.price + ';' + f.section + ';' + f.sh_code;
        FUZZ_ASSERT(ParseImportLine(written, again));
        FUZZ_ASSERT(again.name == f.name && again.price == f.price && again.section == f.section &&
                    again.sh_code == f.sh_code);
    }
    FUZZ_ASSERT(kept.AtEnd());
    // Every byte that is no line end is some character of a line.
    FUZZ_ASSERT(chars == bytes.size() - bytes.count('\r') - bytes.count('\n'));
    return 0;
}
