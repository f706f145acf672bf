#include "Cp1251.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace elv;
using elv::test::U;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString Path() const { return dir.Path() + "ELVBase.ini"; }
    void WriteFile(const QByteArray &bytes) const { dir.Write("ELVBase.ini", bytes); }
    // windows-1251 bytes of a UTF-8 text.
    static QByteArray W(const char *utf8) { return ToCp1251(QString::fromUtf8(utf8)); }
    QByteArray File() const { return dir.Read("ELVBase.ini"); }
    elv::test::ProgramDir dir{false};
};

struct ReadCase {
    const char *name;
    const char *file; // UTF-8, stored as windows-1251
    const char *section;
    const char *key;
    const char *expected; // ReadString with default "DEF"
    int asInteger;        // ReadInteger with default -7
    bool asBool;          // ReadBool with default true
};

const ReadCase kReadCases[] = {
    {"names without regard to case", "[ЗВН 1 Конт]\r\nвЕРС=ЗВН 3\r\n", "звн 1 КОНТ", "Верс", "ЗВН 3", -7, true},
    {"blanks around name and value", "  [ Общие ]  \r\n  ActivePage  =  5  \r\n", "Общие", "activepage", "5", 5, true},
    {"quotes around the value", "[s]\r\nk=\"a b\"\r\n", "s", "k", "a b", -7, true},
    {"hex with 0x", "[s]\r\nk=0x1F\r\n", "s", "k", "0x1F", 31, true},
    {"hex with $", "[s]\r\nk=$10\r\n", "s", "k", "$10", 16, true},
    {"negative decimal", "[s]\r\nk=-3\r\n", "s", "k", "-3", -3, true},
    {"zero is false", "[s]\r\nk=0\r\n", "s", "k", "0", 0, false},
    {"any other integer is true", "[s]\r\nk=2\r\n", "s", "k", "2", 2, true},
    {"not an integer", "[s]\r\nk=12abc\r\n", "s", "k", "12abc", -7, true},
    {"empty value", "[s]\r\nk=\r\n", "s", "k", "", -7, true},
    {"missing key", "[s]\r\nother=1\r\n", "s", "k", "DEF", -7, true},
    {"missing section", "[t]\r\nk=1\r\n", "s", "k", "DEF", -7, true},
    {"empty file", "", "s", "k", "DEF", -7, true},
    {"first of duplicate sections", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\nj=3\r\n", "s", "k", "1", 1, true},
    {"a key only in a later duplicate section", "[s]\r\nk=1\r\n[S]\r\nj=3\r\n", "s", "j", "DEF", -7, true},
    {"first of duplicate keys", "[s]\r\nk=0\r\nK=9\r\n", "s", "k", "0", 0, false},
    {"garbage lines between", "[s]\r\n%%%garbage\r\n=novalue\r\n[broken\r\nk=4\r\n", "broken", "k", "4", 4, true},
    {"key before any section", "k=5\r\n[s]\r\n", "s", "k", "DEF", -7, true},
    {"no trailing line break", "[s]\r\nk=last", "s", "k", "last", -7, true},
    {"line breaks of LF only", "[s]\nk=7\n", "s", "k", "7", 7, true},
    {"value with an equals sign", "[s]\r\nk=a=b\r\n", "s", "k", "a=b", -7, true},
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

} // namespace

TEST_P(IniReadTest, ReadsAsTheProfileApiDoes)
{
    const ReadCase &c = GetParam();
    WriteFile(W(c.file));
    TIniFile f(Path());
    EXPECT_EQ(f.ReadString(U(c.section), U(c.key), "DEF"), U(c.expected));
    EXPECT_EQ(f.ReadInteger(U(c.section), U(c.key), -7), c.asInteger);
    EXPECT_EQ(f.ReadBool(U(c.section), U(c.key), true), c.asBool);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto &info) {
                             std::string s = info.param.name;
                             for (char &ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s;
                         });

TEST_F(IniFileTest, MissingFileReadsDefaults)
{
    TIniFile f(Path());
    EXPECT_EQ(f.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(f.ReadInteger("s", "k", 4), 4);
    EXPECT_FALSE(f.ReadBool("s", "k", false));
}

TEST_F(IniFileTest, ReadReturnsAtMost2047Characters)
{
    WriteFile("[s]\r\nk=" + QByteArray(3000, 'x') + "\r\n");
    TIniFile f(Path());
    EXPECT_EQ(f.ReadString("s", "k", "").size(), 2047);
}

TEST_F(IniFileTest, WritesFromNothingInWindows1251WithCrLf)
{
    TIniFile f(Path());
    f.WriteBool(U("Настройка Com-порта"), "Com1", true);
    f.WriteString(U("Диапазон базы"), "begin", "0001");
    f.WriteString(U("Настройка Com-порта"), "BaudRate", "9600");
    f.WriteInteger(U("Общие"), "ActivePage", 3);
    EXPECT_EQ(File(), W("[Настройка Com-порта]\r\nCom1=1\r\nBaudRate=9600\r\n"
                        "[Диапазон базы]\r\nbegin=0001\r\n[Общие]\r\nActivePage=3\r\n"));
}

TEST_F(IniFileTest, WriteChangesOnlyItsKeyAndKeepsEveryOtherLine)
{
    // A hand-edited file: comments, garbage, a foreign byte (98h has no character
    // in windows-1251), duplicate sections, LF-only line ends, no final line break.
    const QByteArray before = W("; comment\r\n[Общие]\r\nhand=made\r\n") + "odd \x98 byte\n" +
                              W("BlockKKM = 0 \r\n\r\n[Мой раздел]\r\nx=1\r\n[общие]\r\nBlockKKM=5");
    WriteFile(before);
    TIniFile f(Path());
    f.WriteBool(U("ОБЩИЕ"), "blockkkm", true);
    const QByteArray expected = W("; comment\r\n[Общие]\r\nhand=made\r\n") + "odd \x98 byte\r\n" +
                                W("BlockKKM=1\r\n\r\n[Мой раздел]\r\nx=1\r\n[общие]\r\nBlockKKM=5\r\n");
    EXPECT_EQ(File(), expected);
    EXPECT_TRUE(f.ReadBool(U("Общие"), "BlockKKM", false));
}

TEST_F(IniFileTest, NewKeyGoesAtTheEndOfItsSection)
{
    WriteFile("[a]\r\nk=1\r\n\r\n[b]\r\nm=2\r\n");
    TIniFile f(Path());
    f.WriteString("a", "n", "3");
    f.WriteString("b", "o", "4");
    EXPECT_EQ(File(), QByteArray("[a]\r\nk=1\r\nn=3\r\n\r\n[b]\r\nm=2\r\no=4\r\n"));
}

TEST_F(IniFileTest, LineBreakInAValueCannotMakeNewLines)
{
    TIniFile f(Path());
    f.WriteString("s", "k", "a\r\n[evil]\nx=1");
    EXPECT_EQ(File(), QByteArray("[s]\r\nk=a  [evil] x=1\r\n"));
    EXPECT_EQ(f.ReadString("evil", "x", "none"), "none");
}

TEST_F(IniFileTest, CharacterOutsideTheCodePageIsWrittenAsQuestionMark)
{
    TIniFile f(Path());
    f.WriteString("s", "k", U("a€b✓"));
    EXPECT_EQ(f.ReadString("s", "k", ""), U("a€b?"));
}

TEST_F(IniFileTest, ReadOnlyFileRaisesUnableToWriteAndKeepsEarlierKeys)
{
    TIniFile f(Path());
    f.WriteString("s", "first", "1");
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    try {
        f.WriteString("s", "second", "2");
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + Path());
    }
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(File(), QByteArray("[s]\r\nfirst=1\r\n"));
}

TEST_F(IniFileTest, UnwritablePathsRaiseUnableToWrite)
{
    QDir(dir.Path()).mkdir("folder.ini");
    for (const QString &path : {dir.Path() + "no/such/folder/ELVBase.ini", dir.Path() + "folder.ini"}) {
        TIniFile f(path);
        EXPECT_EQ(f.ReadString("s", "k", "d"), "d");
        EXPECT_THROW(f.WriteBool("s", "k", true), EIniFileException) << path.toStdString();
    }
}
