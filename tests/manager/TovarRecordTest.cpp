#include "TestSupport.h"
#include "TovarRecord.h"
#include "BaseFile.h"
#include "Errors.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace elv;
using elv::test::U;

namespace {

QByteArray Field(const QByteArray &text, int capacity)
{
    QByteArray f(1, char(text.size()));
    f += text;
    f += QByteArray(capacity - text.size(), '\0');
    return f;
}

QByteArray Encoded(const TTovarRecord &r)
{
    QByteArray b(kTovarRecordSize, '\x55');
    EncodeTovar(r, b.data());
    return b;
}

} // namespace

TEST(TovarRecord, LayoutByteForByte)
{
    TTovarRecord r{{U("Хлеб"), "12.50", "3", "4600000000001", "1.250", "1", "0"}};
    const QByteArray expected = Field("\xD5\xEB\xE5\xE1", 34) + Field("12.50", 10) + Field("3", 1) +
                                Field("460000000000", 12) + Field("1.250", 9) + Field("1", 3) +
                                Field("0", 1);
    ASSERT_EQ(expected.size(), kTovarRecordSize);
    EXPECT_EQ(Encoded(r), expected);
}

TEST(TovarRecord, NewAndClearedRecords)
{
    const QByteArray fresh = Field("", 34) + Field("0.00", 10) + Field("1", 1) + Field("", 12) +
                             Field("0.000", 9) + Field("1", 3) + Field("0", 1);
    EXPECT_EQ(Encoded(TTovarRecord::New()), fresh);
    TTovarRecord cleared = TTovarRecord::Cleared();
    EXPECT_EQ(cleared.PrVesTovGr(), "0");
    EXPECT_EQ(cleared.Price(), "0.00");
    EXPECT_EQ(cleared.Section(), "1");
}

TEST(TovarRecord, LongTextsAreCutAndBytesAfterTheTextAreZero)
{
    TTovarRecord r = TTovarRecord::New();
    r.Name() = QString(40, 'N');
    r.Sh_Code() = "1234567890123";
    const QByteArray b = Encoded(r);
    EXPECT_EQ(uchar(b[0]), 34);
    EXPECT_EQ(b.mid(1, 34), QByteArray(34, 'N'));
    EXPECT_EQ(uchar(b[48]), 12);
    EXPECT_EQ(b.mid(49, 12), QByteArray("123456789012"));
    // Price "0.00" is 4 of 10 bytes: the six after it are zero.
    EXPECT_EQ(b.mid(36 + 4, 6), QByteArray(6, '\0'));
    const TTovarRecord back = DecodeTovar(b.constData());
    EXPECT_EQ(back.fields[0], QString(34, 'N'));
}

TEST(TovarRecord, CharactersOutsideWindows1251AreStoredAsQuestionMarks)
{
    TTovarRecord r = TTovarRecord::New();
    r.Name() = U("Чай 中国");
    EXPECT_EQ(DecodeTovar(Encoded(r).constData()).fields[0], U("Чай ??"));
}

TEST(TovarRecord, LengthBytesAboveTheCapacityAreClamped)
{
    QByteArray b = Encoded(TTovarRecord::New());
    b[0] = char(200);  // name
    b[46] = char(255); // section
    b[75] = char(9);   // PrVes200
    const TTovarRecord r = DecodeTovar(b.constData());
    EXPECT_EQ(r.fields[0].size(), 34);
    EXPECT_EQ(r.fields[2].size(), 1);
    EXPECT_EQ(r.fields[6], "0");
    // Reading never strays into the next field.
    EXPECT_EQ(r.fields[1], "0.00");
}

// Departments 10..16 of the cash register need two digits in a one-character
// field: they are stored as letters and read back as their numbers, while every
// other text keeps the bytes it always had.
TEST(TovarRecord, TwoDigitDepartmentsAreStoredAsLettersAndReadBackAsNumbers)
{
    struct Case {
        const char *section;
        const char *stored;
        const char *readBack;
    };
    const Case cases[] = {
        {"1", "1", "1"},   {"9", "9", "9"},   {"0", "0", "0"},   {"10", "A", "10"},
        {"13", "D", "13"}, {"16", "G", "16"}, {"17", "1", "1"},  {"010", "0", "0"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        TTovarRecord r = TTovarRecord::New();
        r.Section() = c.section;
        const QByteArray bytes = Encoded(r);
        EXPECT_EQ(bytes.mid(46, 2), Field(c.stored, 1));
        EXPECT_EQ(DecodeTovar(bytes.constData()).Section(), c.readBack);
    }
}

// Single-record writes on a file kept open: the same bytes as one open each, and
// a file removed or replaced meanwhile is looked up by its name again.
TEST(HeldRecordFile, WritesAsSingleOpensDoAndFollowsTheFileByItsName)
{
    elv::test::ProgramDir dir(false);
    const QString path = dir.Path() + "Base1.bsd";
    elv::CreateBaseFile(path);
    TTovarRecord rec = TTovarRecord::New();
    rec.Name() = QStringLiteral("first");
    const elv::HeldRecordFile held;
    ASSERT_TRUE(elv::WriteRecordAt(path, 2, rec));
    EXPECT_EQ(DecodeTovar(dir.Read("Base1.bsd").constData() + 2 * kTovarRecordSize).Name(), "first");
    EXPECT_THROW(elv::WriteRecordAt(path, elv::kBaseRecordCount, rec), elv::EInOutError);

    // Replaced by another file of the name: the write goes to the new one.
    elv::CreateBaseFile(dir.Path() + "other.bsd");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(dir.Path() + "other.bsd", path));
    rec.Name() = QStringLiteral("second");
    ASSERT_TRUE(elv::WriteRecordAt(path, 3, rec));
    EXPECT_EQ(DecodeTovar(dir.Read("Base1.bsd").constData() + 3 * kTovarRecordSize).Name(), "second");
    EXPECT_EQ(DecodeTovar(dir.Read("Base1.bsd").constData() + 2 * kTovarRecordSize).Name(), QString());

    // Removed: no file to write, as without the held file.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(elv::WriteRecordAt(path, 3, rec));
}
