// Memory images of the device models.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "MemoryFile.h"
#include "Models.h"

using namespace elv::sim;

namespace {

std::string PathIn(const QTemporaryDir &dir, const char *name)
{
    return (dir.path() + '/' + name).toStdString();
}

// Byte k of record i becomes seed + 3*i + k, truncated to 8 bits; for example, seed 1, record 2,
// byte 5 gives 12. Different seeds make a swapped or shifted store fail the comparison.
void Fill(RecordStore &s, uint8_t seed)
{
    for (int i = 0; i < s.Count(); ++i)
        for (int k = 0; k < s.Size(); ++k)
            s.At(i)[k] = uint8_t(seed + i * 3 + k);
}

// After the counts and sizes match, the store is compared as one block of Count*Size bytes
// starting at record 0.
bool Same(const RecordStore &a, const RecordStore &b)
{
    return a.Count() == b.Count() && a.Size() == b.Size() &&
           std::memcmp(a.At(0), b.At(0), size_t(a.Count()) * size_t(a.Size())) == 0;
}

} // namespace

// A Zvn15 image is its records followed by its uchet store, 4096*32 + 4096*4 = 131072 + 16384 =
// 147456 bytes, and loading it into fresh models of the same kind restores both stores.
TEST(MemoryFile, ImageIsTheStoresOneAfterTheOther)
{
    QTemporaryDir dir;
    Zvn15Model a("0001");
    Zvn20Model b("0002");
    Fill(a.records, 1);
    Fill(a.uchet, 2);
    Fill(b.records, 3);
    Fill(b.uchet, 4);
    const std::string fa = PathIn(dir, "a.img"), fb = PathIn(dir, "b.img");
    ASSERT_TRUE(SaveMemory(MemoryOf(a), fa));
    ASSERT_TRUE(SaveMemory(MemoryOf(b), fb));

    QFile file(QString::fromStdString(fa));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(size_t(bytes.size()), size_t(4096 * 32 + 4096 * 4));
    // The records store fills the first 131072 bytes of the image, and the uchet store starts
    // right at that offset.
    EXPECT_EQ(std::memcmp(bytes.constData(), a.records.At(0), 4096 * 32), 0);
    EXPECT_EQ(std::memcmp(bytes.constData() + 4096 * 32, a.uchet.At(0), 4096 * 4), 0);

    Zvn15Model a2("0001");
    Zvn20Model b2("0002");
    ASSERT_TRUE(LoadMemory(MemoryOf(a2), fa));
    ASSERT_TRUE(LoadMemory(MemoryOf(b2), fb));
    EXPECT_TRUE(Same(a2.records, a.records) && Same(a2.uchet, a.uchet));
    EXPECT_TRUE(Same(b2.records, b.records) && Same(b2.uchet, b.uchet));
}

// A size mismatch is refused before any byte is copied: the source's first record byte is 9, so a
// target byte still at 0 proves nothing was loaded.
TEST(MemoryFile, AFileOfAnotherSizeIsRefusedAndChangesNothing)
{
    QTemporaryDir dir;
    Zvn20Model src("0002");
    Fill(src.records, 9);
    const std::string path = PathIn(dir, "z20.img");
    ASSERT_TRUE(SaveMemory(MemoryOf(src), path));

    Zvn15Model other("0001"); // another layout: the ЗВН 2.0 image is too short for it
    std::string error;
    EXPECT_FALSE(LoadMemory(MemoryOf(other), path, &error));
    EXPECT_NE(error.find("bytes expected"), std::string::npos) << error;
    EXPECT_EQ(other.records.At(0)[0], 0);

    // Appending a single byte to a correctly sized image is enough for it to be refused as longer.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("x", 1);
    f.close();
    Zvn20Model longer("0002");
    EXPECT_FALSE(LoadMemory(MemoryOf(longer), path, &error));
    EXPECT_NE(error.find("longer"), std::string::npos) << error;
    EXPECT_EQ(longer.records.At(0)[0], 0);

    // The error for an absent file names the path.
    EXPECT_FALSE(LoadMemory(MemoryOf(longer), PathIn(dir, "missing.img"), &error));
    EXPECT_NE(error.find("missing.img"), std::string::npos);
}

// A save into a missing folder fails; a folder named keep.img.tmp also makes a later save fail,
// and the image must still hold the seed-5 content (byte 0 is 5), not the seed-6 content.
TEST(MemoryFile, AFailedSaveKeepsTheOldImage)
{
    QTemporaryDir dir;
    Zvn20Model m("0002");
    Fill(m.records, 5);
    EXPECT_FALSE(SaveMemory(MemoryOf(m), PathIn(dir, "no/such/folder.img")));
    const std::string path = PathIn(dir, "keep.img");
    ASSERT_TRUE(SaveMemory(MemoryOf(m), path));
    // A folder in the temporary file's place makes the next save fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("keep.img.tmp"));
    Fill(m.records, 6);
    EXPECT_FALSE(SaveMemory(MemoryOf(m), path));
    Zvn20Model back("0002");
    ASSERT_TRUE(LoadMemory(MemoryOf(back), path));
    EXPECT_EQ(back.records.At(0)[0], 5);
}

// The binding is split at the first '=', so "zvn15:0001=base=1.img" gives the model "zvn15:0001"
// and the path "base=1.img"; a missing '=', an empty model or an empty path is refused.
TEST(MemoryFile, OptionText)
{
    MemoryBinding b;
    ASSERT_TRUE(ParseMemoryBinding("zvn15:0001=base=1.img", b));
    EXPECT_EQ(b.model, "zvn15:0001");
    EXPECT_EQ(b.path, "base=1.img");
    EXPECT_FALSE(ParseMemoryBinding("zvn15:0001", b));
    EXPECT_FALSE(ParseMemoryBinding("=x.img", b));
    EXPECT_FALSE(ParseMemoryBinding("zvn15:0001=", b));
}

// The expected image size of each family is the sum of its stores' byte counts; every case saves
// over the same m.img, and the seed keeps rising across all stores and cases.
TEST(MemoryFile, EveryFamilyKeepsItsProductsAccountingAndTapeBlocks)
{
    QTemporaryDir dir;
    struct Case { std::unique_ptr<DeviceModel> a, b; size_t bytes; };
    Case cases[] = {
        {std::make_unique<Zvn3Model>("0001"), std::make_unique<Zvn3Model>("0001"), 4096 * 36 + 18 * 7 + kKLSaleCapacity * 5},
        {std::make_unique<Zvn3Model>("0001", true), std::make_unique<Zvn3Model>("0001", true),
         12288 * 36 + 8 * 7 + kKLSaleCapacity * 5},
        {std::make_unique<Zvn200Model>("0001"), std::make_unique<Zvn200Model>("0001"), 11234 * 39 + 8 * 7 + kKLSaleCapacity * 5},
        {std::make_unique<KkmModel>("00000001"), std::make_unique<KkmModel>("00000001"), 4000 * 36},
    };
    uint8_t seed = 1;
    for (Case &c : cases) {
        // Two models built alike give their stores in the same order, so from[i] is compared with
        // to[i].
        const std::vector<RecordStore *> from = MemoryOf(*c.a), to = MemoryOf(*c.b);
        for (RecordStore *s : from)
            Fill(*s, seed++);
        const std::string path = PathIn(dir, "m.img");
        ASSERT_TRUE(SaveMemory(from, path));
        EXPECT_EQ(size_t(QFile(QString::fromStdString(path)).size()), c.bytes);
        ASSERT_TRUE(LoadMemory(to, path));
        ASSERT_EQ(from.size(), to.size());
        for (size_t i = 0; i < from.size(); ++i)
            EXPECT_TRUE(Same(*from[i], *to[i])) << i;
    }
}
