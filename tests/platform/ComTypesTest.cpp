// The one coercion of automation arguments to numbers, the Exec= form of a
// program path in an activation file, and when the registration files are written.
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "ComTypes.h"
#include "Registry.h"

#include <sys/stat.h>

using namespace elv::com;

namespace {

// Quiet NaN and the infinities count as numbers that are not finite, so both coercions must report
// them as Overflow, unlike the strings "nan" and "inf", which are Mismatch.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One input, the coercion it must get, and the integer expected from it; that integer is compared
// only when the result is Ok.
struct IntCase {
    QVariant in;
    Coercion result;
    int value;
};

TEST(Coercion, ToInt32)
{
    // Halves go to the even neighbour: 1.5 and 2.5 both give 2. So "2147483647.5" rounds up to
    // 2147483648 and overflows, while "-2147483648.5" rounds to the even -2147483648 and still
    // fits. A comma is read as the decimal point, and "1e-400" underflows to 0 rather than
    // failing.
    const IntCase cases[] = {
        {1.5, Coercion::Ok, 2},
        {2.5, Coercion::Ok, 2},
        {-1.5, Coercion::Ok, -2},
        {-2.5, Coercion::Ok, -2},
        {0.49999999999999994, Coercion::Ok, 0},
        {2.500001, Coercion::Ok, 3},
        {true, Coercion::Ok, -1},
        {false, Coercion::Ok, 0},
        {QString("2"), Coercion::Ok, 2},
        {QString(" 1.5 "), Coercion::Ok, 2},
        {QString("2,5"), Coercion::Ok, 2},
        {QString("-7e2"), Coercion::Ok, -700},
        {QString("1e-400"), Coercion::Ok, 0},
        {QString("2147483647"), Coercion::Ok, 2147483647},
        {QString("2147483647.5"), Coercion::Overflow, 0},
        {QString("-2147483648.5"), Coercion::Ok, -2147483648},
        {QString("1e400"), Coercion::Overflow, 0},
        {QString("abc"), Coercion::Mismatch, 0},
        {QString(""), Coercion::Mismatch, 0},
        {QString("inf"), Coercion::Mismatch, 0},
        {QString("nan"), Coercion::Mismatch, 0},
        {QString("1.2.3"), Coercion::Mismatch, 0},
        {QString("0x10"), Coercion::Mismatch, 0},
        {kNaN, Coercion::Overflow, 0},
        {kInf, Coercion::Overflow, 0},
        {-kInf, Coercion::Overflow, 0},
        {1e300, Coercion::Overflow, 0},
        {2147483647.0, Coercion::Ok, 2147483647},
        {2147483648.0, Coercion::Overflow, 0},
        {-2147483649.0, Coercion::Overflow, 0},
        {QVariant(qint64(-2147483648LL)), Coercion::Ok, -2147483647 - 1},
        {QVariant(qint64(2147483648LL)), Coercion::Overflow, 0},
        {QVariant(quint64(9007199254740993ULL)), Coercion::Overflow, 0},
        {QVariant(quint32(4294967295u)), Coercion::Overflow, 0},
        {QVariant(uchar(200)), Coercion::Ok, 200},
        {QVariant(short(-5)), Coercion::Ok, -5},
        {QVariant(QStringList{"1"}), Coercion::Mismatch, 0},
    };
    for (const IntCase &c : cases) {
        // Starts at 0, so a case is not hidden by a value left over from an earlier one.
        int v = 0;
        EXPECT_EQ(ToInt32(c.in, v), c.result) << c.in.toString().toStdString();
        // After Overflow or Mismatch, what ToInt32 left in v is not checked here.
        if (c.result == Coercion::Ok) {
            EXPECT_EQ(v, c.value) << c.in.toString().toStdString();
        }
    }
}

TEST(Coercion, ToDoubleKeepsTheFractionAndRefusesWhatIsNoFiniteNumber)
{
    // true gives -1 as in ToInt32. 2^53 is the largest such integer a double still holds exactly,
    // so the quint64 comes back unchanged.
    const std::pair<QVariant, double> ok[] = {
        {16.4, 16.4}, {true, -1}, {QString("0,5"), 0.5}, {QVariant(quint64(1) << 53), 9007199254740992.0}};
    for (const auto &c : ok) {
        double d = 0;
        ASSERT_EQ(ToDouble(c.first, d), Coercion::Ok) << c.first.toString().toStdString();
        EXPECT_EQ(d, c.second);
    }
    // Seeded with 7 so that the check after the failing calls can tell that a refused input leaves
    // the output as it was.
    double d = 7;
    for (const QVariant &v : {QVariant(kNaN), QVariant(-kInf), QVariant(QString("-1e400"))})
        EXPECT_EQ(ToDouble(v, d), Coercion::Overflow) << v.toString().toStdString();
    EXPECT_EQ(ToDouble(QString("12a"), d), Coercion::Mismatch);
    EXPECT_EQ(d, 7); // untouched when it fails
}

TEST(ServiceExecPath, EscapedForTheKeyFileAndTheShellSplit)
{
    // The path is wrapped in double quotes. Inside, ", \, $ and ` get a backslash for the shell,
    // and then every backslash is doubled for the key file. So /a"b becomes /a\\"b, and one
    // backslash becomes four. Tabs and single quotes pass through as they are.
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/elv/ELVBase", R"("/opt/elv/ELVBase")"},
        {"/opt/my elv/ELVBase", R"("/opt/my elv/ELVBase")"},
        {"/a\"b/ELVBase", R"("/a\\"b/ELVBase")"},
        {"/a'b/ELVBase", R"("/a'b/ELVBase")"},
        {"/a\\b/ELVBase", R"("/a\\\\b/ELVBase")"},
        {"/a$HOME/ELVBase", R"("/a\\$HOME/ELVBase")"},
        {"/a`id`/ELVBase", R"("/a\\`id\\`/ELVBase")"},
        {"/a\tb/ELVBase", R"("/a\tb/ELVBase")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServiceExecPath(QString::fromUtf8(c.first)), QString::fromUtf8(c.second)) << c.first;
}

// A file replaced by a new one gets a new inode; one left alone keeps its own.
ino_t Inode(const QString &path)
{
    struct stat st {};
    // A path that cannot be stat'ed reads as inode 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed open ends only this helper, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Registered again at every start: a file that already holds the bytes stays as
// it is, any other is replaced whole, also one that differs only in its form.
TEST(RegistrationFiles, ReplacedOnlyWhenTheirBytesChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The old value is kept, and isNull tells an unset variable from an empty one, so it can be
    // put back as it was at the end.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    const QString reg = dir.path() + "/registry.reg";
    // Computed after XDG_DATA_HOME points at the temporary folder.
    const QString service = ActivationFilePath("Zvn.Server");
    const QByteArray regBytes = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Zvn.Server]\n@=\"Server Object\"\n";
    auto setKey = [](const QString &data) {
        return [data](Registry &r) { r.SetValue("Zvn.Server", {}, data); };
    };
    struct Case {
        const char *what;
        QByteArray before; // empty: as the first write left it
        bool replaced;
    };
    // Each changed case overwrites both files. The last one holds the same key and value as a
    // fresh write and differs only by CRLF line ends, yet must still be replaced.
    const Case cases[] = {
        {"unchanged", {}, false},
        {"other value", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Zvn.Server]\n@=\"Old\"\n", true},
        {"same keys, other line ends", "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Zvn.Server]\r\n@=\"Server Object\"\r\n", true},
    };
    for (const Case &c : cases) {
        // Each round first writes both files as they should be, so every case starts from the same
        // bytes whatever the previous case left.
        ASSERT_TRUE(UpdateRegistry(reg, setKey("Server Object"))) << c.what;
        ASSERT_TRUE(WriteActivationFile("Zvn.Server", "\"/opt/elv/ELVBase\" -Embedding")) << c.what;
        if (!c.before.isEmpty()) {
            Put(reg, c.before);
            Put(service, "[D-BUS Service]\nName=Zvn.Server\nExec=/old/ELVBase -Embedding\n");
        }
        // Taken after any overwrite, so only the second pair of writes is judged.
        const ino_t regBefore = Inode(reg), serviceBefore = Inode(service);
        EXPECT_TRUE(UpdateRegistry(reg, setKey("Server Object"))) << c.what;
        EXPECT_TRUE(WriteActivationFile("Zvn.Server", "\"/opt/elv/ELVBase\" -Embedding")) << c.what;
        EXPECT_EQ(Bytes(reg), regBytes) << c.what;
        EXPECT_EQ(Bytes(service), "[D-BUS Service]\nName=Zvn.Server\nExec=\"/opt/elv/ELVBase\" -Embedding\n") << c.what;
        // A new inode means the file was replaced whole rather than left in place.
        EXPECT_EQ(Inode(reg) != regBefore, c.replaced) << c.what;
        EXPECT_EQ(Inode(service) != serviceBefore, c.replaced) << c.what;
    }
    if (home.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", home);
}

} // namespace
