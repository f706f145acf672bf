/*
 * Tests TIniFile, a settings reader and writer over windows-1251 files with CRLF lines. Reads come
 * from a table run through a parameterised fixture. The remaining tests cover writing from
 * nothing, changing one key while every other line keeps its bytes, failed writes that raise
 * EIniFileException with "Unable to write to" and leave the old file whole, reads that follow
 * changes made behind the object's back, and Update, which gathers several writes into one
 * replacement. Each test works on ELVBase.ini in the folder of the fixture's ProgramDir.
 */
#include "Cp1251.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace elv;
using elv::test::U;

namespace {

// Gives the settings file's path and byte-level access to it, so expectations compare exact bytes
// rather than parsed values.
class IniFileTest : public ::testing::Test {
protected:
    // The name is joined with no separator, so dir.Path() must already end in one; the later tests
    // build their paths the same way.
    QString Path() const { return dir.Path() + "ELVBase.ini"; }
    void WriteFile(const QByteArray &bytes) const { dir.Write("ELVBase.ini", bytes); }
    // windows-1251 bytes of a UTF-8 text.
    static QByteArray W(const char *utf8) { return ToCp1251(QString::fromUtf8(utf8)); }
    QByteArray File() const { return dir.Read("ELVBase.ini"); }
    elv::test::ProgramDir dir{false};
};

// One row of the read table. The same section and key are read three ways, each with a default no
// row's file holds, so a fallback can be told apart from a read.
struct ReadCase {
    const char *name;
    const char *file; // UTF-8, stored as windows-1251
    const char *section;
    const char *key;
    const char *expected; // ReadString with default "DEF"
    int asInteger;        // ReadInteger with default -7
    bool asBool;          // ReadBool with default true
};

// Every row whose value is not an integer expects the integer default and ReadBool's default true,
// and only 0 reads as false. For duplicate sections or keys the first match wins, and a key that
// appears only in a later same-named section is not found.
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

// Joins the fixture with a parameter, so each ReadCase row runs as its own test.
class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

} // namespace

TEST_P(IniReadTest, ReadsAsTheProfileApiDoes)
{
    const ReadCase &c = GetParam();
    // W turns the row's UTF-8 text into windows-1251 bytes before it is stored, so the reader's
    // decoding is tested along with its parsing.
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
    // No file exists yet, so each read gives its default and nothing throws.
    TIniFile f(Path());
    EXPECT_EQ(f.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(f.ReadInteger("s", "k", 4), 4);
    EXPECT_FALSE(f.ReadBool("s", "k", false));
}

TEST_F(IniFileTest, ReadReturnsAtMost2047Characters)
{
    // A 3000-character value goes in and 2047 characters come out: a longer value is cut, not
    // refused.
    WriteFile("[s]\r\nk=" + QByteArray(3000, 'x') + "\r\n");
    TIniFile f(Path());
    EXPECT_EQ(f.ReadString("s", "k", "").size(), 2047);
}

TEST_F(IniFileTest, WritesFromNothingInWindows1251WithCrLf)
{
    TIniFile f(Path());
    // Sections appear in the order they were first written and keys in their write order within a
    // section; true is written as 1.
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
    // The section and key match without regard to case, and only the first matching section's key
    // changes, losing its blanks. The LF-only line and the missing final break become CRLF, while
    // the foreign byte is kept as it is.
    f.WriteBool(U("ОБЩИЕ"), "blockkkm", true);
    const QByteArray expected = W("; comment\r\n[Общие]\r\nhand=made\r\n") + "odd \x98 byte\r\n" +
                                W("BlockKKM=1\r\n\r\n[Мой раздел]\r\nx=1\r\n[общие]\r\nBlockKKM=5\r\n");
    EXPECT_EQ(File(), expected);
    EXPECT_TRUE(f.ReadBool(U("Общие"), "BlockKKM", false));
}

TEST_F(IniFileTest, NewKeyGoesAtTheEndOfItsSection)
{
    // The blank line after k belongs to section a, yet n goes before it, right after a's last key.
    WriteFile("[a]\r\nk=1\r\n\r\n[b]\r\nm=2\r\n");
    TIniFile f(Path());
    f.WriteString("a", "n", "3");
    f.WriteString("b", "o", "4");
    EXPECT_EQ(File(), QByteArray("[a]\r\nk=1\r\nn=3\r\n\r\n[b]\r\nm=2\r\no=4\r\n"));
}

TEST_F(IniFileTest, LineBreakInAValueCannotMakeNewLines)
{
    TIniFile f(Path());
    // CR and LF in a value are each written as a blank, so the value stays on one line and no
    // [evil] section comes into being.
    f.WriteString("s", "k", "a\r\n[evil]\nx=1");
    EXPECT_EQ(File(), QByteArray("[s]\r\nk=a  [evil] x=1\r\n"));
    EXPECT_EQ(f.ReadString("evil", "x", "none"), "none");
}

TEST_F(IniFileTest, CharacterOutsideTheCodePageIsWrittenAsQuestionMark)
{
    TIniFile f(Path());
    // The euro sign has a byte in windows-1251 and comes back; the check mark has none and comes
    // back as '?'.
    f.WriteString("s", "k", U("a€b✓"));
    EXPECT_EQ(f.ReadString("s", "k", ""), U("a€b?"));
}

TEST_F(IniFileTest, ReadOnlyFileRaisesUnableToWriteAndKeepsEarlierKeys)
{
    TIniFile f(Path());
    f.WriteString("s", "first", "1");
    // The file turns read-only after the first write, so the second write fails while first is
    // already on disk.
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
    // One path lies under folders that do not exist and the other is a folder named like the file:
    // reads give defaults and writes throw.
    QDir(dir.Path()).mkdir("folder.ini");
    for (const QString &path : {dir.Path() + "no/such/folder/ELVBase.ini", dir.Path() + "folder.ini"}) {
        TIniFile f(path);
        EXPECT_EQ(f.ReadString("s", "k", "d"), "d");
        EXPECT_THROW(f.WriteBool("s", "k", true), EIniFileException) << path.toStdString();
    }
}

namespace {

// Gives empty bytes when the file cannot be opened.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Tries one write and returns the exception's message, or "written" if nothing was thrown; the
// const_cast lets the helper take a const reference.
QString UnableToWrite(const TIniFile &f)
{
    try {
        const_cast<TIniFile &>(f).WriteString("s", "k", "new");
    } catch (const EIniFileException &e) {
        return e.Message();
    }
    return "written";
}

} // namespace

TEST_F(IniFileTest, AFullDiskLeavesTheOldFileWholeAndSaysSo)
{
    // When the small file system cannot be mounted, the test is skipped with the reason it gives.
    elv::test::SmallTmpfs disk(64);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    const QString path = disk.Path() + "ELVBase.ini";
    // The new text needs as much room again as the old one, and the disk has less.
    const QByteArray old = "[s]\r\nk=old\r\n[pad]\r\np=" + QByteArray(40 * 1024, 'x') + "\r\n";
    WriteBytes(path, old);
    TIniFile f(path);
    EXPECT_EQ(f.ReadString("s", "k", ""), "old");
    EXPECT_EQ(UnableToWrite(f), "Unable to write to " + path);
    // The old bytes are still there, and no other file, hidden or not, is left beside them.
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ELVBase.ini"});
    EXPECT_EQ(f.ReadString("s", "k", ""), "old");
}

// Files that another user may not write, in a folder he may: a write must neither
// replace them nor lose their lines.
TEST_F(IniFileTest, AFileTheUserMayNotReadOrWriteIsNeverReplaced)
{
    if (!elv::test::RunningAsRoot())
        GTEST_SKIP() << "files of another user need root to be made";
    struct Case {
        const char *name;
        bool hisFile;          // the file is handed to the other user
        int permissions;       // QFileDevice flags
        const char *readsAs;   // ReadString("s", "k", "def") as the other user
    } const cases[] = {
        {"his own file he may write but not read", true, 0x2200, "def"},
        {"root's file he may read but not write", false, 0x6644, "old"},
    };
    const QByteArray old = "[s]\r\nk=old\r\n[keep]\r\nthis=1\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path());
        WriteFile(old);
        // 0x7777 opens the folder to everyone, so the other user could create a replacement there;
        // only the file's own mode stands in the way.
        ASSERT_TRUE(QFile::setPermissions(dir.Path(), QFileDevice::Permissions(0x7777)));
        if (c.hisFile) {
            ASSERT_TRUE(elv::test::AsOtherUser::GiveAway(Path()));
        }
        ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::Permissions(c.permissions)));
        {
            elv::test::AsOtherUser other;
            ASSERT_TRUE(other.Switched());
            TIniFile f(Path());
            EXPECT_EQ(f.ReadString("s", "k", "def"), c.readsAs);
            EXPECT_EQ(UnableToWrite(f), "Unable to write to " + Path());
        }
        // Back as root. The bytes must be unchanged, and in the root-owned case a replacement
        // would have shown up as a file of the other user.
        EXPECT_EQ(File(), old);
        EXPECT_EQ(QFileInfo(Path()).ownerId(), c.hisFile ? elv::test::AsOtherUser::kUid : 0u);
    }
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow)
{
    WriteFile("[s]\r\nk=1\r\n");
    TIniFile f(Path());
    EXPECT_EQ(f.ReadString("s", "k", ""), "1");
    // Rewritten in place at once, with the same size.
    WriteFile("[s]\r\nk=2\r\n");
    // The new text has the old one's size, so a read that trusted the size to tell whether the
    // file changed would still see 1.
    EXPECT_EQ(f.ReadString("s", "k", ""), "2");
    // The object's own write, then another program's of the same size.
    f.WriteString("s", "k", "3");
    WriteFile("[s]\r\nk=4\r\n");
    // The object's own write is followed at once by a same-sized foreign one, which the read must
    // still see.
    EXPECT_EQ(f.ReadString("s", "k", ""), "4");
    // Replaced by another file.
    dir.Write("other.ini", "[s]\r\nk=five\r\n");
    ASSERT_TRUE(QFile::remove(Path()));
    ASSERT_TRUE(QFile::rename(dir.Path() + "other.ini", Path()));
    EXPECT_EQ(f.ReadString("s", "k", ""), "five");
    // Gone.
    ASSERT_TRUE(QFile::remove(Path()));
    EXPECT_EQ(f.ReadString("s", "k", "def"), "def");
    // With the file gone, a write makes a new one that holds only the new section.
    f.WriteString("t", "j", "6");
    EXPECT_EQ(File(), QByteArray("[t]\r\nj=6\r\n"));
}

TEST_F(IniFileTest, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    if (!elv::test::RunningAsRoot())
        GTEST_SKIP() << "a folder closed to a user who may write a file in it needs root to be made";
    WriteFile("[s]\r\nk=old\r\n[keep]\r\nthis=1\r\n");
    // 0x7755 lets only the owner, root, create files in the folder, while the file handed to the
    // other user stays writable by him, so his write has to change the file where it is.
    ASSERT_TRUE(QFile::setPermissions(dir.Path(), QFileDevice::Permissions(0x7755)));
    ASSERT_TRUE(elv::test::AsOtherUser::GiveAway(Path()));
    {
        elv::test::AsOtherUser other;
        ASSERT_TRUE(other.Switched());
        TIniFile f(Path());
        // The longer value goes first and the shorter one after it, so the file must shrink too;
        // any bytes left over from the longer text would fail the final compare.
        f.WriteString("s", "k", "a longer new value");
        f.WriteString("s", "k", "new");
    }
    EXPECT_EQ(File(), QByteArray("[s]\r\nk=new\r\n[keep]\r\nthis=1\r\n"));
    EXPECT_EQ(QFileInfo(Path()).ownerId(), elv::test::AsOtherUser::kUid);
}

namespace {

ino_t Inode(const QString &path)
{
    struct stat st {};
    // 0 stands for a path that could not be stat'ed.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Whether a write of the value already there touches the file: only when the
// rewrite would change its bytes.
TEST_F(IniFileTest, AWriteOfTheSameValueReplacesTheFileOnlyWhereItsBytesWouldChange)
{
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after; // empty: left alone
    } const cases[] = {
        {"the same line", "[s]\r\nk=1\r\n[t]\r\nj=2\r\n", ""},
        {"blanks around the equals sign", "[s]\r\nk = 1\r\n", "[s]\r\nk=1\r\n"},
        {"a line ended by LF only", "[s]\r\nk=1\n[t]\r\n", "[s]\r\nk=1\r\n[t]\r\n"},
        {"no final line break", "[s]\r\nk=1", "[s]\r\nk=1\r\n"},
        {"a bare CR before the end", "[s]\r\nk=1\r\n\r", "[s]\r\nk=1\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path());
        WriteFile(c.before);
        const ino_t inode = Inode(Path());
        TIniFile f(Path());
        f.WriteString("s", "k", "1");
        // An empty after means the file must be left alone, which is checked by bytes and by
        // inode; otherwise only the bytes are checked.
        if (c.after.isEmpty()) {
            EXPECT_EQ(File(), c.before);
            EXPECT_EQ(Inode(Path()), inode);
        } else {
            EXPECT_EQ(File(), c.after);
        }
    }
}

TEST_F(IniFileTest, AnUpdateWritesItsKeysInOneReplacementAsSingleWritesWould)
{
    const QByteArray start = "; mine\r\n[s]\r\nk=old\r\n\r\n[other]\r\nx=1\n";
    // The same five writes run once as single writes to produce the expected bytes, then inside
    // Update, and the two results must match.
    auto writes = [](TIniFile &f) {
        f.WriteString("s", "k", "new");
        f.WriteString("s", "added", "a");
        f.WriteString("new section", "n", "1");
        // A second write to k in the same batch; the later value is the one expected.
        f.WriteString("s", "k", "newer");
        f.WriteString("other", "x", "1");
    };
    WriteFile(start);
    {
        TIniFile single(Path());
        writes(single);
    }
    const QByteArray expected = File();
    WriteFile(start);
    const ino_t inode = Inode(Path());
    TIniFile f(Path());
    f.Update([&] {
        writes(f);
        // Nothing on disk yet; reads see the writes.
        EXPECT_EQ(File(), start);
        EXPECT_EQ(Inode(Path()), inode);
        EXPECT_EQ(f.ReadString("s", "k", ""), "newer");
    });
    // Once Update returns, the file holds the bytes the single writes produced.
    EXPECT_EQ(File(), expected);
    EXPECT_EQ(f.ReadString("new section", "n", ""), "1");
}

TEST_F(IniFileTest, AWriteThatFailsInsideAnUpdateLeavesTheKeysBeforeItInTheFile)
{
    WriteFile("[s]\r\nk=old\r\n");
    TIniFile f(Path());
    try {
        f.Update([&] {
            f.WriteString("s", "first", "1");
            // The file turns read-only inside the batch after first was written, so the write of
            // second throws out of Update.
            ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            f.WriteString("s", "second", "2");
        });
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + Path());
    }
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Update did not finish, yet the keys written before the failure are in the file.
    EXPECT_EQ(File(), QByteArray("[s]\r\nk=old\r\nfirst=1\r\n"));
    // The object goes on with the file as it is.
    f.WriteString("s", "second", "2");
    // A later single write adds second after first, to the file as it now stands.
    EXPECT_EQ(File(), QByteArray("[s]\r\nk=old\r\nfirst=1\r\nsecond=2\r\n"));
}
