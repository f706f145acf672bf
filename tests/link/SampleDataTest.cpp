// The sample memory of zvnsim's default devices, read back through the
// program's own commands on the simulated line: what a first try shows.
#include "LinkBench.h"

#include "DeviceRows.h"
#include "Models.h"
#include "SampleData.h"
#include "TestSupport.h"
#include "Zvn3Commands.h"

using namespace elv;
using namespace elv::test;

namespace {

struct DefaultDevice {
    // The order of kDevices has to match sim::DefaultModelTexts, because the first test compares
    // the lists element by element.
    const char *model; // as zvnsim names it
    const char *type;
    const char *zvn, *kkm;
    // A weighed product does not read back with its sample code but with this per-device text.
    const char *weightForm; // the weight good's code in the table
    bool tapes;
};

const DefaultDevice kDevices[] = {
    {"zvn3:0001", "ЗВН 3", "0001", "00000001", "200012300000", true},
    {"zvn15:0001", "ЗВН 1.5", "0001", "00000001", "123", false},
    {"zvn20:0002", "ЗВН 2.0", "0002", "00000001", "200012300000", false},
    {"zvn200:0003", "ЗВН 200", "0003", "00000001", "200012300000", true},
    {"kkm:00000001", "ККМ ЭЛВ-200Ф", "0001", "00000001", "200012300000", false},
};

class SampleData : public LinkBench {};

TEST_F(SampleData, TheDefaultDevicesAreOneOfEachFamily)
{
    std::vector<std::string> expected;
    for (const DefaultDevice &d : kDevices)
        expected.push_back(d.model);
    EXPECT_EQ(sim::DefaultModelTexts(), expected);
}

TEST_F(SampleData, EveryDefaultDeviceAnswersWithItsProductsAccountingAndTapes)
{
    // All on one line, as zvnsim serves them.
    std::vector<std::unique_ptr<sim::DeviceModel>> models;
    for (const DefaultDevice &d : kDevices) {
        models.push_back(sim::MakeModel(d.model));
        ASSERT_TRUE(models.back());
        ASSERT_TRUE(sim::FillSample(*models.back()));
        // Every model stays attached for the whole test, so each device must answer only to its
        // own address.
        sim.line.Attach(*models.back());
    }
    for (const DefaultDevice &d : kDevices) {
        SCOPED_TRACE(d.model);
        SetDeviceAddresses(U(d.zvn), U(d.kkm));
        ApplyLineSettings(U(d.type), false);
        const DeviceTypeInfo *type = FindDeviceType(U(d.type));
        ASSERT_TRUE(type);
        const auto &products = sim::SampleProducts();
        // Four extra rows give room for a four-record step that runs past the last sample product.
        std::vector<ProductRow> rows(products.size() + 4);
        const int step = RowsPerStep(type->kind, DeviceJob::ReadBase);
        for (size_t r = 0; r < products.size(); r += size_t(step))
            ASSERT_TRUE(ReadRowsStep(type->kind, step == 4 ? int(r / 4) : int(r) + 1, &rows[r])) << r;
        bool weightSeen = false;
        for (size_t i = 0; i < products.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const sim::SampleProduct &p = products[i];
            EXPECT_EQ(rows[i][ColName].trimmed(), U(p.name));
            // Compared as numbers, so "12.50" and "12.5" count as equal.
            EXPECT_EQ(rows[i][ColPrice].toDouble(), QString::fromLatin1(p.price).toDouble());
            const int section = rows[i][ColSection].toInt();
            EXPECT_GE(section, type->minSection);
            EXPECT_LE(section, type->maxSection);
            EXPECT_EQ(rows[i][ColShCode], U(p.weight ? d.weightForm : p.code));
            QString uchet;
            ASSERT_TRUE(ReadUchetStep(type->kind, int(i) + 1, uchet));
            // The sample holds accounting in thousandths, and the device text always has three
            // decimals.
            EXPECT_EQ(uchet, QString::number(p.uchetThousandths / 1000.0, 'f', 3));
            weightSeen = weightSeen || p.weight;
        }
        EXPECT_TRUE(weightSeen);
        // Past the sample the base is empty.
        QString uchet;
        // The record just past the sample must read as zero, which shows that the sample wrote
        // nothing further.
        ASSERT_TRUE(ReadUchetStep(type->kind, int(products.size()) + 1, uchet));
        EXPECT_EQ(uchet, "0.000");
        if (!d.tapes)
            continue;
        // Two tapes output, then the open one with sales, one of them a return.
        QStringList tapes;
        int returns = 0, sales = 0;
        for (int k = 1; k <= 3; ++k) {
            ASSERT_TRUE(Zvn3ReadKLInfo(k));
            TKLBlockInfo info;
            std::memcpy(&info, KLBuffer, sizeof info);
            // Closed tapes are checked with their dates. The open tape has no date worth
            // comparing.
            tapes << (k < 3 ? KLTapeText(info) + " " + KLDateText(info) : KLTapeText(info));
            const int count = KLPurchasesText(info).toInt();
            EXPECT_GT(count, 0);
            for (int s = 1; s <= count; ++s) {
                uint16_t code = 0;
                QString quantity;
                ASSERT_TRUE(Zvn3ReadKLRecord(s, k, code, quantity));
                // The low 15 bits are a product index, which must fall inside the sample. Bit 15
                // marks a return and is counted.
                EXPECT_LT(code & 0x7FFF, int(products.size()));
                returns += code >> 15;
                ++sales;
            }
        }
        EXPECT_EQ(tapes, QStringList({"1 14.05.24", "2 15.05.24", U("Текущая")}));
        EXPECT_EQ(returns, 1);
        EXPECT_EQ(sales, 10);
        // Block 4 has to come back as the end-of-list marker.
        ASSERT_TRUE(Zvn3ReadKLInfo(4));
        TKLBlockInfo end;
        std::memcpy(&end, KLBuffer, sizeof end);
        EXPECT_TRUE(KLEndOfList(end));
    }
}

} // namespace
