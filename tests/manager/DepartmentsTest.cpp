// The cash register's departments 10..16 through the main window: a device read,
// the table's own save, a reload, a write back to the device, and the ELV_Base
// export and import, each keeping the department whole.
#include <QFile>

#include "JobsFixture.h"

using namespace elv;
using namespace elv::test;

TEST_F(JobsTest, CashRegisterDepartmentsAbove9StayWholeInEveryFileAndOnTheDevice)
{
    sim::KkmModel dev("00000001");
    const int departments[3] = {10, 16, 9};
    for (int i = 0; i < 3; ++i) {
        dev.records.At(i)[6] = 1;
        dev.records.At(i)[28] = uint8_t(departments[i]);
    }
    Use(dev, "ККМ ЭЛВ-200Ф", "1", "3");
    auto sectionBytes = [this](int k) { return BaseFile().mid((k - 1) * kTovarRecordSize + 46, 2); };
    auto stored = [](char c) { return QByteArray(1, 1) + c; };

    dialogs.Push(mrNo);
    window->SpeedButton1Click();
    ASSERT_EQ(dialogs.Texts().size(), 1);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(window->StringGrid1->Cells(ColSection, r), QString::number(departments[r - 1]));
    EXPECT_EQ(sectionBytes(1), stored('A'));
    EXPECT_EQ(sectionBytes(2), stored('G'));
    EXPECT_EQ(sectionBytes(3), stored('9'));

    // A row saved by the cell editor keeps its department.
    window->StringGrid1SelectCell(ColName, 2);
    window->StringGrid1->SetCells(ColName, 2, "Cheese");
    window->StringGrid1KeyDown(13, {});
    EXPECT_EQ(FileRecord(2).Name(), "Cheese");
    EXPECT_EQ(sectionBytes(2), stored('G'));

    // Loaded again, the table shows the number; a write sends it to the device.
    window->Button3Click();
    EXPECT_EQ(window->StringGrid1->Cells(ColSection, 2), "16");
    for (int i = 0; i < 3; ++i)
        dev.records.At(i)[28] = 0;
    dialogs.Push(mrYes);
    window->SpeedButton2Click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dev.records.At(i)[28], departments[i]) << i;

    // ELV_Base export, and its import into another range.
    const QString evb = dir.Path() + "kkm.evb";
    dialogs.PushFile(evb, 3);
    window->SpeedButton6Click();
    QFile f(evb);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray exported = f.readAll();
    ASSERT_EQ(exported.size(), 3 * kTovarRecordSize);
    EXPECT_EQ(exported.mid(kTovarRecordSize + 46, 2), stored('G'));
    window->Edit11->setText("4");
    window->Edit12->setText("6");
    window->Button3Click();
    dialogs.PushFile(evb, int(ImportKind::ElvBase));
    window->SpeedButton7Click();
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(window->StringGrid1->Cells(ColSection, r), QString::number(departments[r - 1]));
    EXPECT_EQ(sectionBytes(4), stored('A'));
    EXPECT_EQ(sectionBytes(5), stored('G'));
    EXPECT_EQ(sectionBytes(6), stored('9'));
}
