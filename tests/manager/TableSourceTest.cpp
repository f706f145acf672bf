// A row of the product table is saved only into the base file it was loaded from,
// at its own record: reloads, row-count changes, base switches and disables of the
// table by the program are no exit from a cell. Every base file is compared byte
// for byte.
#include "ProgramFixture.h"

#include <QLineEdit>
#include <QtTest/QTest>

#include "BaseFile.h"
#include "TovarRecord.h"

using namespace elv;
using namespace elv::test;

namespace {

// Slot 1 "ЗВН 200" (active, range 1..11234) and slot 2 "ЗВН 3", both with base
// files whose every record is marked with its base and number and carries bytes
// after its name that a rewrite would zero.
class TableSourceTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        WriteMarkedBases();
        WriteIni("[Активный ЗВН]\r\nВерс=ЗВН 200\r\n[ЗВН 1 конт]\r\nSelect=1\r\nSet=0\r\nВерс=ЗВН 200\r\n"
                 "[ЗВН 2 конт]\r\nSelect=0\r\nSet=0\r\nВерс=ЗВН 3\r\n"
                 "[Диапазон базы]\r\nbegin=1\r\nend=11234\r\n");
    }
    void WriteMarkedBases() const
    {
        for (int n = 1; n <= kSlotCount; ++n)
            dir.Write(QString("Base/Base%1.bsd").arg(n), MarkedBase(n));
    }
    static QByteArray MarkedBase(int n)
    {
        QByteArray all(kBaseRecordCount * kTovarRecordSize, '\0');
        for (int k = 1; k <= kBaseRecordCount; ++k) {
            char *r = all.data() + (k - 1) * kTovarRecordSize;
            EncodeTovar(TTovarRecord{{QString("B%1 %2").arg(n).arg(k), "1.00", "1", "", "0.000", "0", "0"}}, r);
            r[34] = 'Z'; // after the name's text
        }
        return all;
    }
    // The program comes up as the operator starts it: the window shown and
    // activated, its first activation run by that.
    void StartShown()
    {
        FSHK1->show();
        FSHK1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FSHK1));
        ASSERT_EQ(FirstActivationDone, 1);
        ASSERT_EQ(FSHK1->StringGrid1->RowCount(), 11235);
        dialogs.Clear();
    }
    std::vector<QByteArray> Bases() const
    {
        std::vector<QByteArray> all;
        for (int n = 1; n <= kSlotCount; ++n)
            all.push_back(dir.Read(QString("Base/Base%1.bsd").arg(n)));
        return all;
    }
    // "base:record" of every record that differs from before, at most a few.
    QStringList Changed(const std::vector<QByteArray> &before) const
    {
        QStringList out;
        const std::vector<QByteArray> now = Bases();
        for (int n = 0; n < kSlotCount; ++n) {
            if (now[n].size() != before[n].size()) {
                out << QString("%1:size").arg(n + 1);
                continue;
            }
            for (int k = 0; k < kBaseRecordCount && out.size() < 5; ++k)
                if (now[n].mid(k * kTovarRecordSize, kTovarRecordSize) !=
                    before[n].mid(k * kTovarRecordSize, kTovarRecordSize))
                    out << QString("%1:%2").arg(n + 1).arg(k + 1);
        }
        return out;
    }
    TStringGrid *grid() const { return FSHK1->StringGrid1; }
    // The operator goes to the cell and types into it; the editor stays open.
    void TypeInto(int col, int row, const QString &text)
    {
        grid()->setFocus();
        grid()->SetCell(col, row);
        QTest::keyClick(grid(), text[0].toLatin1());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
    }
};

} // namespace

TEST_F(TableSourceTest, TheStartRewritesNoRecord)
{
    const std::vector<QByteArray> before = Bases();
    StartShown();
    EXPECT_EQ(QApplication::focusWidget(), grid());
    EXPECT_EQ(grid()->Col(), 1);
    EXPECT_EQ(grid()->Row(), 1);
    EXPECT_EQ(Changed(before), QStringList{});
    // Moving on from the first cell is the operator's: it saves row 1.
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(Changed(before), QStringList{"1:1"});
}

TEST_F(TableSourceTest, ABaseSwitchSavesNoRowOfTheOldBase)
{
    struct Case {
        const char *name;
        int col, row;
        const char *typed; // nullptr: no editor open
    } const cases[] = {
        {"current cell beyond the new range", 1, 5000, nullptr},
        {"a price being typed", 2, 5, "abc"},
        {"a name being typed beyond the new range", 1, 9000, "Typed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteMarkedBases();
        Restart();
        if (HasFatalFailure())
            return;
        StartShown();
        if (c.typed) {
            TypeInto(c.col, c.row, c.typed);
        } else {
            grid()->setFocus();
            grid()->SetCell(c.col, c.row);
        }
        // Moving there was the operator's and may have saved the row left.
        const std::vector<QByteArray> before = Bases();
        dialogs.Clear();
        Slots().RadioButton[1]->setChecked(true);
        EXPECT_TRUE(Guarded([] { FSHK1->SelectZvn(); }));
        EXPECT_EQ(dialogs.Texts(), QStringList{});
        EXPECT_EQ(FSHK1->StringGrid1->RowCount(), 4097);
        EXPECT_EQ(grid()->Cells(1, 3), "B2 3");
        EXPECT_EQ(Changed(before), QStringList{});
        // The operator's next save goes into the new base, at its own record.
        grid()->SetCell(1, 3);
        const std::vector<QByteArray> there = Bases();
        TypeInto(1, 3, "New name");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(Changed(there), QStringList{"2:3"});
        FSHK1->hide();
    }
}

TEST_F(TableSourceTest, ARangeShrunkUnderTheCurrentCellSavesNothing)
{
    StartShown();
    TypeInto(2, 10000, "abc");
    const std::vector<QByteArray> before = Bases();
    // The automation's SetRange sets the fields and applies them.
    FSHK1->Edit11->setText("1");
    FSHK1->Edit12->setText("100");
    EXPECT_TRUE(Guarded([] { FSHK1->Button3Click(); }));
    EXPECT_EQ(dialogs.Texts(), QStringList{});
    EXPECT_EQ(grid()->RowCount(), 101);
    EXPECT_EQ(Changed(before), QStringList{});
}

TEST_F(TableSourceTest, ATableDisabledByTheProgramWhileACellIsOpenSavesNothing)
{
    for (const bool editorOpen : {true, false}) {
        SCOPED_TRACE(editorOpen ? "editor open" : "text in the cell, table focused");
        WriteMarkedBases();
        Restart();
        if (HasFatalFailure())
            return;
        StartShown();
        if (editorOpen) {
            TypeInto(2, 7, "abc");
        } else {
            grid()->setFocus();
            grid()->SetCell(2, 7);
            grid()->SetCells(2, 7, "abc");
        }
        const std::vector<QByteArray> before = Bases();
        dialogs.Clear();
        // A range field set by the program (the automation's SetRange).
        FSHK1->Edit12->setText("200");
        QApplication::processEvents();
        EXPECT_FALSE(grid()->isEnabled());
        // Later the operator works in the range fields.
        FSHK1->Edit11->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(dialogs.Texts(), QStringList{});
        EXPECT_EQ(Changed(before), QStringList{});
        FSHK1->hide();
    }
}

TEST_F(TableSourceTest, ARangeEndFarPastTheLimitInTheSettingsLoadsOnlyTheTypesRange)
{
    WriteIni("[ЗВН 1 конт]\r\nSelect=1\r\nSet=0\r\nВерс=ЗВН 3\r\n"
             "[Активный ЗВН]\r\nВерс=ЗВН 3\r\n[Диапазон базы]\r\nbegin=1\r\nend=99999999\r\n");
    const std::vector<QByteArray> before = Bases();
    Start();
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Диапазон базы должен быть в пределах 1..4096")});
    EXPECT_EQ(FSHK1->Edit12->text(), "4096");
    EXPECT_EQ(LastRecord, 4096);
    EXPECT_EQ(grid()->RowCount(), 4097);
    EXPECT_EQ(Changed(before), QStringList{});
}
