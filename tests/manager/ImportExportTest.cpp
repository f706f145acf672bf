/*
 * Tests the helpers behind import and export, each without the main window. The extension rule is
 * checked on chosen paths, and the semicolon line parser is checked as a whole and field by field,
 * including the global error field it leaves set. The error texts are checked too. Two fixed
 * product rows are laid out as CSV, fixed-width text and ELV_Base records and compared byte for
 * byte. The line reader is fed files written to a temporary folder, one case at a time.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Cp1251.h"
#include "Errors.h"
#include "ImportExport.h"
#include "TestSupport.h"

using namespace elv;
using elv::test::U;

namespace {

struct ExtCase {
    const char *path;
    const char *ext;
    const char *expected;
};

class ExtensionRule : public testing::TestWithParam<ExtCase> {};

TEST_P(ExtensionRule, ForcesTheKindsExtension)
{
    const ExtCase &c = GetParam();
    EXPECT_EQ(ApplyExtensionRule(U(c.path), U(c.ext)), U(c.expected));
}

// The cases show the rule: only a point with exactly three characters after it at the end counts
// as an extension, and it is replaced whatever its case. A shorter or longer ending, or a point
// inside a folder name, keeps the name whole and the extension is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionRule,
    testing::Values(ExtCase{"/d/Base1", "csv", "/d/Base1.csv"},       // none: appended
                    ExtCase{"/d/x.CSV", "csv", "/d/x.csv"},           // case counts
                    ExtCase{"/d/x.csv", "csv", "/d/x.csv"},           // already right
                    ExtCase{"/d/x.txt", "evb", "/d/x.evb"},           // other kind: replaced
                    ExtCase{"/d/x.c", "txt", "/d/x.c.txt"},           // short extension
                    ExtCase{"/d/x.xlsx", "csv", "/d/x.xlsx.csv"},     // long extension
                    ExtCase{"/d.ab/name", "evb", "/d.ab/name.evb"},   // point in a folder
                    ExtCase{"a.b", "csv", "a.b.csv"},                 // shorter than four
                    ExtCase{"/d/Товар.ТХТ", "txt", "/d/Товар.txt"})); // non-ASCII

struct LineCase {
    const char *line;
    bool accepted;
    // The value of ImportErrorField after a rejection: 1 for the price, 2 for the section, 3 for
    // the bar code, matching ImportErrorText.
    int errorField; // after a rejection
    const char *name = "", *price = "", *section = "", *code = ""; // after acceptance
};

class ImportLineParser : public testing::TestWithParam<LineCase> {};

TEST_P(ImportLineParser, AcceptsOrRejectsByField)
{
    const LineCase &c = GetParam();
    ImportLine f;
    const bool ok = ParseImportLine(U(c.line), f);
    ASSERT_EQ(ok, c.accepted) << c.line;
    if (!ok) {
        // ImportErrorField is global state, so it is read straight after the call that set it.
        EXPECT_EQ(ImportErrorField, c.errorField) << c.line;
        return;
    }
    EXPECT_EQ(f.name, U(c.name));
    EXPECT_EQ(f.price, U(c.price));
    EXPECT_EQ(f.section, U(c.section));
    EXPECT_EQ(f.sh_code, U(c.code));
}

// The accepted cases show the rules. A comma in the price becomes a point. The price has at most
// eight characters and exactly two decimals, and leading zeros are kept. The section is 1 to 7.
// The code has 1 to 12 characters. The name may be empty, and anything after the fourth field is
// ignored. A missing field is reported as that field's error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportLineParser,
    testing::Values(
        LineCase{"Хлеб;12,50;3;460000000001", true, 0, "Хлеб", "12.50", "3", "460000000001"},
        LineCase{"A;99999.99;7;X", true, 0, "A", "99999.99", "7", "X"},
        LineCase{"A;00012.50;1;ab", true, 0, "A", "00012.50", "1", "ab"},
        LineCase{";1.00;1;1", true, 0, "", "1.00", "1", "1"},
        LineCase{"A;1.00;1;X;rest;more", true, 0, "A", "1.00", "1", "X"},
        LineCase{"A;1.00;1;X;", true, 0, "A", "1.00", "1", "X"},
        LineCase{" ;1.00;1;-", true, 0, " ", "1.00", "1", "-"},
        LineCase{"A;999999.99;1;X", false, 1},  // nine characters
        LineCase{"A;12.5;1;X", false, 1},       // one decimal
        LineCase{"A;.50;1;X", false, 1},        // point first
        LineCase{"A;1.2.3;1;X", false, 1},      // two points
        LineCase{"A;1,2,;1;X", false, 1},       // two commas
        LineCase{"A;1250;1;X", false, 1},       // no point
        LineCase{"A;1.0a;1;X", false, 1},       // letter after the point
        LineCase{"A;-1.00;1;X", false, 1},      // sign
        LineCase{"A; 1.00;1;X", false, 1},      // blank
        LineCase{"A;1.001;1;X", false, 1},      // three decimals
        LineCase{"no semicolons at all", false, 1},
        LineCase{"A;;1;X", false, 1},
        LineCase{"A;1.00;0;X", false, 2},
        LineCase{"A;1.00;8;X", false, 2},
        LineCase{"A;1.00;11;X", false, 2},
        LineCase{"A;1.00;;X", false, 2},
        LineCase{"A;1.00", false, 2},
        LineCase{"A;1.00;1;1234567890123", false, 3}, // thirteen
        LineCase{"A;1.00;1;", false, 3},
        LineCase{"A;1.00;1", false, 3}));

// Positions are 1-based and each parser steps past its semicolon. "Сыр" occupies 1 to 3, the
// semicolon is at 4, so pos becomes 5. "5,00" occupies 5 to 8, the semicolon is at 9, so pos
// becomes 10. Status 1 means the field was read.
TEST(ImportLineParser, ParsersMoveThePositionPastTheirField)
{
    const QString line = U("Сыр;5,00;2;77");
    int pos = 1, status = -1;
    EXPECT_EQ(GetNameFromString(line, pos, status), U("Сыр"));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(GetPriceFromString(line, pos, status), U("5.00"));
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(GetSectionFromString(line, pos, status), U("2"));
    EXPECT_EQ(GetSh_CodeFromString(line, pos, status), U("77"));
    EXPECT_EQ(status, 1);

    // On an empty line the name parser reports status 2 and leaves ImportErrorField at 0.
    pos = 1;
    GetNameFromString(QString(), pos, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ImportErrorField, 0);
    // Position 3 starts "1.2", which has one decimal. The parser returns status 0 and leaves pos
    // at 3, so a failed field does not advance.
    pos = 3;
    GetPriceFromString(U("A;1.2;3;4"), pos, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pos, 3);
}

TEST(ImportLineParser, ErrorTexts)
{
    EXPECT_EQ(ImportErrorText(1), U("Неверный формат цены"));
    EXPECT_EQ(ImportErrorText(2), U("Неверный отдел"));
    EXPECT_EQ(ImportErrorText(3), U("Неверный штрих-код"));
}

// The first row puts a semicolon and quotes in the name to exercise CSV quoting. The second row
// has a name longer than the text column and group 55. The last two fields are group and weight
// flag.
std::vector<ProductRow> FixtureRows()
{
    return {
        {"5", U("Хлеб; \"белый\""), "12.50", "3", "4600000000012", "1.500", "1", "0"},
        {"6", U("Очень длинное наименование товара"), "0.00", "1", "", "0.000", "55", "1"},
    };
}

TEST(ExportLayout, Csv)
{
    const QByteArray bytes = CsvLayout(FixtureRows());
    // "номер;" in windows-1251.
    EXPECT_TRUE(bytes.startsWith("\xED\xEE\xEC\xE5\xF0;"));
    // The name and the code are quoted, inner quotes are not doubled, and the price and accounting
    // use commas. Every line ends with a semicolon and CR LF, and the group and flag fields are
    // not written.
    const QByteArray expected = ToCp1251(U("номер;наименование;цена;отдел;штрих-код;учет;\r\n"
                                           "5;\"Хлеб; \"белый\"\";12,50;3;\"4600000000012\";1,500;\r\n"
                                           "6;\"Очень длинное наименование товара\";0,00;1;\"\";0,000;\r\n"));
    EXPECT_EQ(bytes, expected);
}

TEST(ExportLayout, Text)
{
    const QByteArray bytes = TextLayout(FixtureRows());
    // The name is cut to 22 characters ("Очень длинное наименов"). The line under the header holds
    // one space.
    const QByteArray expected = ToCp1251(
        U("номер   наименование             цена           отдел    штрих-код      учет\r\n"
          " \r\n"
          "5       Хлеб; \"белый\"            12.50          3        4600000000012  1.500          \r\n"
          "6       Очень длинное наименов   0.00           1                       0.000          \r\n"));
    EXPECT_EQ(bytes, expected);
    // Every row line is 8 + 22 + 3 + 15 + 9 + 15 + 15 bytes and its line end.
    const QList<QByteArray> lines = bytes.split('\n');
    EXPECT_EQ(lines[2].size(), 87 + 1);
    EXPECT_EQ(lines[3].size(), 87 + 1);
}

TEST(ExportLayout, ElvBaseCarriesGroupsOnlyForTheCashRegister)
{
    for (bool kkm : {true, false}) {
        const QByteArray bytes = ElvBaseLayout(FixtureRows(), kkm);
        ASSERT_EQ(bytes.size(), 2 * kTovarRecordSize);
        // Records have a fixed size, so the second one starts at kTovarRecordSize.
        const char *second = bytes.constData() + kTovarRecordSize;
        TTovarRecord rec = DecodeTovar(second);
        EXPECT_EQ(rec.Name(), U("Очень длинное наименование товара"));
        EXPECT_EQ(rec.PrVesTovGr(), kkm ? U("55") : U("0"));
        EXPECT_EQ(rec.PrVes200(), QString()); // weight flag not carried
        // Layout: Name at 0, Price at 35, Section at 46, Sh_Code at 48, Uchet at 61,
        // PrVesTovGr at 71, PrVes200 at 75; unused bytes zero.
        const char *first = bytes.constData();
        // Each field is a length byte followed by its text. The name "Хлеб; \"белый\"" has 13
        // characters.
        EXPECT_EQ(first[0], 13);
        EXPECT_EQ(QByteArray(first + 35, 6), QByteArray("\x05" "12.50"));
        EXPECT_EQ(QByteArray(first + 46, 2), QByteArray("\x01" "3"));
        // The 13-digit code is stored as its first twelve characters.
        EXPECT_EQ(QByteArray(first + 48, 13), QByteArray("\x0C" "460000000001"));
        EXPECT_EQ(QByteArray(first + 61, 6), QByteArray("\x05" "1.500"));
        // Bytes 75 and 76 stay zero because the weight flag is not exported. Byte 34 is the unused
        // end of the name area.
        EXPECT_EQ(first[75], 0);
        EXPECT_EQ(first[76], 0);
        EXPECT_EQ(first[34], 0);
    }
}

struct ReaderCase {
    const char *name;
    QByteArray bytes;
    QStringList lines;
};

TEST(ImportLineReader, LineEndsAndOddBytes)
{
    // With 65535 bytes of text the CR is the 65536th byte. The expected lines show the reader must
    // treat a CR at a chunk's end and the LF that starts the next chunk as one line end, not two.
    const QByteArray longLine(65535, 'a');
    const ReaderCase cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"CR only", "a\rb\r", {"a", "b"}},
        {"mixed, empty lines", "a\r\n\nb\r\rc", {"a", "", "b", "", "c"}},
        {"no final line end", "a\r\nlast", {"a", "last"}},
        {"NUL byte", QByteArray("a\0b\n", 4), {QString("a") + QChar(0) + "b"}},
        {"no valid text", "\x98\xFF\n", {QString(QChar(0x98)) + QChar(0x44F)}},
        // CR the last byte of a read chunk, LF the first of the next.
        {"CR LF across chunks", longLine + "\r\nb", {QString(longLine), "b"}},
        {"empty file", "", {}},
    };
    // One folder serves all cases; Truncate makes each case's file hold only its own bytes.
    QTemporaryDir dir;
    for (const ReaderCase &c : cases) {
        const QString path = dir.filePath("in.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        ImportLineReader in(path);
        QStringList got;
        while (!in.AtEnd())
            got << in.ReadLine();
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

TEST(ImportLineReader, MissingFileIsAFileError)
{
    // The constructor itself throws EInOutError when the file cannot be opened.
    EXPECT_THROW(ImportLineReader("/nonexistent/folder/in.txt"), EInOutError);
}

} // namespace
