/*
 * Tests the product table of the main window by loading a base of one device type, driving the
 * grid with real or built key and mouse events, and then checking three things: the cell text, the
 * record decoded back from the base file, and the dialogs the scripted dialog object collected.
 * CellEditorTest adds helpers that show the window with the grid focused, type into a cell the way
 * the operator does, and send Ctrl+digit presses that open the number window. Show has to run
 * before Type or CtrlDigit, because it gives the grid the focus and clears the dialogs recorded
 * while loading. FocusTakingDialogs swaps in message calls that pull the focus away while they are
 * up.
 */
#include "WindowFixture.h"

#include "TImportForm.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyleOptionHeader>
#include <QMenuBar>
#include <QtTest/QTest>

using namespace elv;
using namespace elv::test;

namespace {

class CellEditorTest : public MainWindowTest {
protected:
    // Loads the base with the record range start..end, then shows and activates the window, waits
    // until it is active and focuses the grid. Dialogs are cleared last, so a test counts only the
    // messages its own steps cause.
    void Show(const char *type, const QString &start = "1", const QString &end = "20")
    {
        Load(type, start, end);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->StringGrid1->setFocus();
        dialogs.Clear();
    }
    // Types text into cell (col, row) the way the operator does, and presses a key.
    void Type(int col, int row, const QString &text, Qt::Key then = Qt::Key_Return)
    {
        window->StringGrid1->SetCell(col, row);
        // A character with no Latin-1 form gives toLatin1() == 0 and is sent as 'a', so the editor
        // still opens and receives that many keys.
        for (QChar c : text)
            QTest::keyClick(Focused(), c.toLatin1() ? c.toLatin1() : 'a');
        // For any text with a character above ASCII the Latin-1 and UTF-8 bytes differ. In that
        // case the open line edit gets the real text before the final key, so "Кофе" is typed as
        // "aaaa" and then replaced. Nothing is replaced when the focus is not on a line edit.
        if (!text.isEmpty() && text.toLatin1() != text.toUtf8())
            if (auto *e = qobject_cast<QLineEdit *>(Focused()))
                e->setText(text);
        // Return commits in place; Key_Down commits by moving to the next row.
        QTest::keyClick(Focused(), then);
    }
    QWidget *Focused()
    {
        QWidget *w = QApplication::focusWidget();
        // Falls back to the grid when no widget has the focus, so a key event always has a
        // receiver.
        return w ? w : window->StringGrid1;
    }
    TStringGrid *grid() { return window->StringGrid1; }
    // The operator holds Ctrl down while typing digits, so only the digit keys
    // go down and up until Ctrl is released.
    void CtrlDigit(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        // The event text is the digit itself, for example Key_5 - Key_0 = 5 gives '5', which only
        // holds for Key_0..Key_9. The release still carries the modifiers, so Ctrl counts as held
        // between digits.
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(QChar('0' + (key - Qt::Key_0))));
        QApplication::sendEvent(Focused(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(Focused(), &release);
    }
    void ReleaseCtrl()
    {
        // Releasing Control with no modifiers ends the typed number; the jump test shows the
        // number window hiding and TypedProductNumber going back to 0.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(Focused(), &release);
    }
};

} // namespace

TEST_F(CellEditorTest, AnAcceptedPriceIsFormattedAndSavedAtOnce)
{
    Show("ЗВН 3");
    // The comma is taken as the decimal point, and the cell shows two decimals at once. Field 1 of
    // record 3 in the file already holds the same text.
    Type(2, 3, "12,5");
    EXPECT_EQ(grid()->Cells(2, 3), "12.50");
    EXPECT_EQ(Decoded(3).fields[1], "12.50");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CellEditorTest, ARefusedPriceBecomesZeroAndIsNotSaved)
{
    Show("ККМ ЭЛВ-200Ф");
    Type(2, 2, "7.25");
    // The first price is saved. The second is refused with a Message-kind dialog, its cell is
    // reset to 0.00, and the file keeps 7.25.
    Type(2, 2, "9999999.99");
    EXPECT_EQ(grid()->Cells(2, 2), "0.00");
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Неверный формат цены")});
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Message);
    EXPECT_EQ(Decoded(2).fields[1], "7.25");
}

TEST_F(CellEditorTest, APriceThatIsNoNumberShowsTheErrorAndKeepsTheText)
{
    Show("ЗВН 3");
    // A price that does not parse raises an Exception-kind dialog instead, leaves the typed text
    // in the cell and leaves the loaded 0.00 in the file.
    Type(2, 1, "1.2.3");
    EXPECT_EQ(grid()->Cells(2, 1), "1.2.3");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Exception);
    EXPECT_EQ(Decoded(1).fields[1], "0.00");
}

// The base is loaded again, as when it is chosen, after its file was cut short
// (or emptied): the load fails after the records the file holds and the table
// stays open. An edit of a
// row the file holds is saved; an edit of any other row shows the file's error
// and nothing is written.
TEST_F(CellEditorTest, AfterAShortLoadOnlyRowsTheFileHoldsAreSaved)
{
    for (const int records : {5, 0}) {
        SCOPED_TRACE(records);
        Show("ЗВН 3");
        // Cuts the base file to 5 records, then to 0, so row 8 lies past the end in both rounds.
        // Guarded reports false because ReadBase fails at the end of the file.
        QFile::resize(dir.BasePath(1), records * kTovarRecordSize);
        EXPECT_FALSE(Guarded([&] { window->ReadBase(); }));
        ASSERT_EQ(dialogs.Texts(), QStringList{U("Ошибка чтения файла ") + dir.BasePath(1) + U(": конец файла")});
        ASSERT_TRUE(grid()->isEnabled());
        dialogs.Clear();
        // Row 2 lies inside the 5 remaining records, so its edit is written without any dialog.
        if (records > 0) {
            Type(1, 2, "Salt");
            EXPECT_EQ(Decoded(2).fields[0], "Salt");
            EXPECT_TRUE(dialogs.shown.empty());
        }
        // The file is read before the edit of row 8 so the check below can prove that the failed
        // write changed no byte.
        const QByteArray file = dir.Read("Base/Base1.bsd");
        Type(1, 8, "Bread");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Exception);
        EXPECT_EQ(dialogs.shown[0].text, U("Ошибка записи в файл ") + dir.BasePath(1) + U(": за концом файла"));
        EXPECT_EQ(dir.Read("Base/Base1.bsd"), file);
        // The number column of row 8 still shows 8 after the failed write.
        EXPECT_EQ(grid()->Cells(0, 8), "8");
        window->hide();
    }
}

TEST_F(CellEditorTest, KeysTypedRightAfterAClickOnTheCurrentCellReachIt)
{
    Show("ЗВН 3");
    const struct { int col, row; const char *typed; } cases[] = {
        {4, 2, "ZW22"}, {1, 3, "ABC123"}, {1, 3, "X"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Makes the cell current first, so the click lands on the cell that is already current.
        // The second and third cases use the same cell, so "X" replaces "ABC123" in record 3.
        grid()->SetCell(c.col, c.row);
        const QRect cell = grid()->visualRect(grid()->Model()->index(c.row - 1, c.col));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
        for (const char *k = c.typed; *k; ++k)
            QTest::keyClick(Focused(), *k);
        QTest::keyClick(Focused(), Qt::Key_Return);
        EXPECT_EQ(grid()->Cells(c.col, c.row), QString(c.typed));
    }
    EXPECT_EQ(Decoded(2).fields[3], "ZW22");
    EXPECT_EQ(Decoded(3).fields[0], "X");
}

TEST_F(CellEditorTest, MovingAwayChecksTheCellBeingLeft)
{
    Show("ЗВН 2.0");
    // Department 8 is refused for this type. The arrow still moves to row 5, the cell left is
    // reset to 1, and EditRow/EditCol follow the new cell.
    Type(3, 4, "8", Qt::Key_Down);
    EXPECT_EQ(grid()->Cells(3, 4), "1");
    EXPECT_EQ(dialogs.Texts().value(0), U("Неверный номер отдела"));
    EXPECT_EQ(grid()->Row(), 5);
    EXPECT_EQ(EditRow, 5);
    EXPECT_EQ(EditCol, 3);
}

TEST_F(CellEditorTest, ADuplicateBarCodeIsRefusedButKept)
{
    Show("ЗВН 3");
    Type(4, 2, "4600001");
    // The same code again in the row's own cell is no duplicate.
    Type(4, 2, "4600001");
    EXPECT_TRUE(dialogs.shown.empty());
    // Row 5 is refused: the grid keeps the code, but record 5 in the file stays empty.
    Type(4, 5, "4600001");
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Товар с данным ШК уже существует.")});
    EXPECT_EQ(grid()->Cells(4, 5), "4600001");
    EXPECT_EQ(Decoded(5).fields[3], "");
    EXPECT_EQ(Decoded(2).fields[3], "4600001");
}

TEST_F(CellEditorTest, ARefusedEditIsGoneAfterAReload)
{
    Show("ЗВН 3");
    Type(4, 2, "4600001");
    Type(4, 5, "4600001");
    Type(2, 6, "1.2.3");
    ASSERT_EQ(grid()->Cells(4, 5), "4600001");
    ASSERT_EQ(grid()->Cells(2, 6), "1.2.3");
    // Reloading from the file drops both refused edits, because they lived only in the grid.
    window->ReadBase();
    EXPECT_EQ(grid()->Cells(4, 5), "");
    EXPECT_EQ(grid()->Cells(2, 6), "0.00");
    EXPECT_EQ(grid()->Cells(4, 2), "4600001");
}

TEST_F(CellEditorTest, NoGoodsMayStandInManyRows)
{
    Show("ЗВН 3");
    grid()->SetCells(4, 1, U("нет товара"));
    grid()->SetCells(4, 3, U("нет товара"));
    // EditCol/EditRow are set by hand, because the key-down handler checks the cell they name; 13
    // is the Return key code.
    EditCol = 4;
    EditRow = 3;
    window->StringGrid1KeyDown(13, Qt::NoModifier);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Decoded(3).fields[3], U("нет товара"));
}

TEST_F(CellEditorTest, ColumnsSixAndSevenAreSavedEvenWhenCorrected)
{
    Show("ЗВН 1.5в", "1", "8");
    // Scale flag 5 is refused and corrected to 0, and the corrected value is what gets written.
    Type(6, 1, "5");
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Неверный признак работы с весами")});
    EXPECT_EQ(grid()->Cells(6, 1), "0");
    EXPECT_EQ(Decoded(1).fields[5], "0");
}

TEST_F(CellEditorTest, NamesAreCutToTheFieldAndOddCharactersStoredAsQuestionMarks)
{
    Show("ЗВН 3");
    // Forty characters are stored as 34, the length the field keeps.
    Type(1, 1, QString(40, 'a'));
    EXPECT_EQ(Decoded(1).fields[0], QString(34, 'a'));
    grid()->SetCells(1, 2, U("Кофе ☕"));
    EditRow = 2;
    EditCol = 1;
    // Leaving the table commits the cell named by EditRow/EditCol. A character the file cannot
    // hold is stored as '?'.
    window->StringGrid1Exit();
    EXPECT_EQ(Decoded(2).fields[0], U("Кофе ?"));
}

TEST_F(CellEditorTest, TheAccountingColumnIsNeverEditable)
{
    Show("ЗВН 3");
    grid()->SetCell(5, 1);
    EXPECT_FALSE(grid()->Model()->flags(grid()->Model()->index(0, 5)) & Qt::ItemIsEditable);
    // Typing on the accounting column opens no editor, so it keeps its loaded "0.000".
    QTest::keyClicks(grid(), "9");
    EXPECT_EQ(grid()->Cells(5, 1), "0.000");
    grid()->SetCell(4, 1);
    EXPECT_TRUE(grid()->Model()->flags(grid()->Model()->index(0, 4)) & Qt::ItemIsEditable);
}

TEST_F(CellEditorTest, LeavingTheTableAppliesTheRule)
{
    Show("ЗВН 3");
    grid()->SetCell(3, 2);
    grid()->SetCells(3, 2, "x");
    window->Edit11->setFocus();
    // Delivers the pending focus events, so the check of the cell being left runs before the
    // assertions.
    QApplication::processEvents();
    EXPECT_EQ(grid()->Cells(3, 2), "1");
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Неверный номер отдела")});
}

TEST_F(CellEditorTest, CtrlAndDigitsJumpToAProduct)
{
    Show("ЗВН 3", "1", "4096");
    grid()->SetCell(2, 1);
    // Ctrl+5 jumps to row 5 without changing the column, and the number window shows the typed
    // number.
    CtrlDigit(Qt::Key_5);
    EXPECT_EQ(grid()->Row(), 5);
    EXPECT_EQ(grid()->Col(), 2);
    EXPECT_TRUE(numberForm->isVisible());
    ReleaseCtrl();
    EXPECT_FALSE(numberForm->isVisible());
    EXPECT_EQ(TypedProductNumber, 0);

    CtrlDigit(Qt::Key_1);
    EXPECT_EQ(grid()->Row(), 1);
    // While Ctrl stays down, digits build up: 1 then 2 gives product 12.
    CtrlDigit(Qt::Key_2);
    EXPECT_EQ(grid()->Row(), 12);
    EXPECT_EQ(numberForm->Edit1->text(), "12");
    ReleaseCtrl();

    // Ctrl+0 alone does not move; a number outside the range only shows.
    CtrlDigit(Qt::Key_0);
    EXPECT_EQ(grid()->Row(), 12);
    ReleaseCtrl();
    // The partial numbers 4, 40 and 409 each move the row. The final 4097 lies past the range end
    // of 4096, so it only shows and the row stays at 409.
    for (Qt::Key k : {Qt::Key_4, Qt::Key_0, Qt::Key_9, Qt::Key_7})
        CtrlDigit(k);
    EXPECT_EQ(grid()->Row(), 409);
    EXPECT_EQ(numberForm->Edit1->text(), "4097");
    ReleaseCtrl();
    // Shift with Ctrl is not a jump.
    CtrlDigit(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid()->Row(), 409);
    EXPECT_FALSE(numberForm->isVisible());
}

TEST_F(CellEditorTest, TheJumpCountsFromTheStartOfTheRange)
{
    Show("ЗВН 3", "101", "200");
    grid()->SetCell(1, 1);
    // With the range 101..200, neither 1 nor 15 is inside it, so the row stays 1. 150 lands on row
    // 150 - 101 + 1 = 50, whose number cell reads 150.
    CtrlDigit(Qt::Key_1);
    CtrlDigit(Qt::Key_5);
    EXPECT_EQ(grid()->Row(), 1);
    CtrlDigit(Qt::Key_0);
    EXPECT_EQ(grid()->Row(), 50);
    EXPECT_EQ(grid()->Cells(0, 50), "150");
}

TEST_F(CellEditorTest, EditingTheRangeLocksTheTableUntilApplied)
{
    Show("ЗВН 1.5", "1", "4096");
    window->Edit11->setText("6");
    window->Edit12->setText("10");
    EXPECT_FALSE(window->StringGrid1->isEnabled());
    EXPECT_FALSE(window->Button1->isEnabled());
    EXPECT_FALSE(window->ToolBar1->isEnabled());
    EXPECT_TRUE(window->Button3->isEnabled());
    // Return applies the range. The typed 6..10 comes back as 5..12: eight records plus the header
    // row make the nine grid rows.
    QTest::keyClick(window->Edit12, Qt::Key_Return);
    EXPECT_EQ(window->Edit11->text(), "5");
    EXPECT_EQ(window->Edit12->text(), "12");
    EXPECT_EQ(CurRecord, 5);
    EXPECT_EQ(LastRecord, 12);
    EXPECT_EQ(grid()->RowCount(), 9);
    EXPECT_TRUE(window->StringGrid1->isEnabled());
    EXPECT_FALSE(window->Button3->isEnabled());

    // A failed check leaves the range being edited.
    window->Edit12->setText("5000");
    // 5000 fails the 1..4096 check. Edit12 is set to 4096 but the range stays unapplied, so the
    // grid stays locked and Button3 stays enabled.
    window->Button3Click();
    EXPECT_EQ(dialogs.Texts().value(0), U("Диапазон базы должен быть в пределах 1..4096"));
    EXPECT_EQ(window->Edit12->text(), "4096");
    EXPECT_TRUE(window->Button3->isEnabled());
    EXPECT_FALSE(window->StringGrid1->isEnabled());
}

TEST_F(CellEditorTest, TheTypeDecidesTheColumnsShown)
{
    struct Case { const char *type; int cols; const char *h6; const char *h7; };
    const Case cases[] = {{"ЗВН 1.5", 6, nullptr, nullptr}, {"ЗВН 1.5в", 7, "Весы", nullptr},
                          {"ЗВН 2.0", 6, nullptr, nullptr}, {"ЗВН 3", 7, "Весы", nullptr},
                          {"ЗВН 3+", 7, "Весы", nullptr},   {"ЗВН 200", 8, "Тов. группа", "Весы"},
                          {"ККМ ЭЛВ-200Ф", 7, "Тов. группа", nullptr}};
    const char *fixed[] = {" N", " Наименование", " Стоимость", " Отдел", " Штрих-код", " Учет"};
    for (const Case &c : cases) {
        // The columns are applied straight from the type entry. Headers past the six fixed ones
        // are read from row 0 of the grid, not from the model header.
        window->ApplyTypeColumns(*FindDeviceType(U(c.type)));
        EXPECT_EQ(grid()->ColCount(), c.cols) << c.type;
        EXPECT_EQ(grid()->Model()->columnCount(), c.cols) << c.type;
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(grid()->Model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(),
                      U(fixed[col]));
        if (c.h6) {
            EXPECT_EQ(grid()->Cells(6, 0), U(c.h6)) << c.type;
        }
        if (c.h7) {
            EXPECT_EQ(grid()->Cells(7, 0), U(c.h7)) << c.type;
        }
    }
    // These widths are read after the last case has been applied.
    EXPECT_EQ(grid()->ColWidth(1), 120);
    EXPECT_EQ(grid()->columnWidth(4), 93);
}

TEST_F(CellEditorTest, AnArrowChecksTheCellOnceByTheKeyAndOnceByTheMove)
{
    // Whether the in-place editor is open or the table itself has the key, the
    // arrow runs the key-down check and the move runs the check of the cell left.
    for (bool editorOpen : {true, false}) {
        Show("ЗВН 3");
        grid()->SetCells(4, 1, "4600001");
        if (editorOpen) {
            // In both paths the arrow moves to row 4 and shows the duplicate message twice: once
            // from the key-down check and once from leaving the cell.
            Type(4, 3, "4600001", Qt::Key_Down);
        } else {
            grid()->SetCell(4, 3);
            grid()->SetCells(4, 3, "4600001");
            QTest::keyClick(grid(), Qt::Key_Down);
        }
        EXPECT_EQ(grid()->Row(), 4) << editorOpen;
        EXPECT_EQ(dialogs.Texts(), QStringList(2, U("Товар с данным ШК уже существует.")))
            << editorOpen;
        EXPECT_EQ(Decoded(3).fields[3], "") << editorOpen;
        window->hide();
    }
}

namespace {

// A message box takes the focus from the main window while it is up, as the
// operator's dialogs do.
class FocusTakingDialogs : public ScriptedDialogs {
public:
    void ShowMessage(const QString &text) override
    {
        TakeFocus();
        ScriptedDialogs::ShowMessage(text);
    }
    int MessageDlg(const QString &text, MsgType type, int buttons) override
    {
        TakeFocus();
        return ScriptedDialogs::MessageDlg(text, type, buttons);
    }

private:
    void TakeFocus()
    {
        // Shows a separate top-level line edit, waits until it is active, hides it, and then gives
        // the focus back to the widget that held it before. The grid therefore loses and regains
        // the focus while the message is up.
        QWidget *before = QApplication::focusWidget();
        QLineEdit box;
        box.show();
        box.activateWindow();
        box.setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        box.hide();
        if (before) {
            before->activateWindow();
            before->setFocus();
            EXPECT_TRUE(QTest::qWaitForWindowActive(before->window()));
        }
    }
};

} // namespace

TEST_F(CellEditorTest, AMessageBoxTakingTheFocusIsNoExitFromTheTable)
{
    Show("ЗВН 3");
    Type(2, 2, "7.25");
    // Constructed after the first price is saved, so only the dialogs that follow are recorded by
    // boxes.
    FocusTakingDialogs boxes;
    Type(2, 2, "abc");
    EXPECT_EQ(grid()->Cells(2, 2), "0.00");
    EXPECT_EQ(boxes.Texts(), QStringList{U("Неверный формат цены")});
    // The refused price never reaches the file, not even as its correction.
    EXPECT_EQ(Decoded(2).fields[1], "7.25");

    grid()->SetCells(4, 1, "4600001");
    Type(4, 3, "4600001");
    // The first recorded text is the price message, so mid(1) leaves the duplicate message alone.
    EXPECT_EQ(boxes.Texts().mid(1), QStringList{U("Товар с данным ШК уже существует.")});
}

TEST_F(CellEditorTest, FocusComingBackFromAnotherWindowToAnotherFieldLeavesTheTable)
{
    Show("ЗВН 3");
    grid()->SetCell(3, 2);
    grid()->SetCells(3, 2, "x");
    QLineEdit other;
    other.show();
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Focus moving to another application window is not a leave of the table, so no check runs.
    EXPECT_TRUE(dialogs.shown.empty());
    // Back to the main window, straight into a range field.
    window->activateWindow();
    // Coming back straight into a range field does count as leaving, and the department cell is
    // checked.
    window->Edit11->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QApplication::processEvents();
    EXPECT_EQ(grid()->Cells(3, 2), "1");
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Неверный номер отдела")});
}

TEST_F(CellEditorTest, TheNumberWindowStandsAtTheStatusPanelOverTheTable)
{
    Show("ЗВН 3", "1", "4096");
    window->move(40, 30);
    QApplication::processEvents();
    grid()->SetCell(1, 1);
    CtrlDigit(Qt::Key_7);
    ASSERT_TRUE(numberForm->isVisible());
    // Left: the window's left plus the table's left in its page; top: the window's
    // top plus the status panel's top below the menu bar, plus 24.
    const int panelTop = window->Panel7->mapTo(window.get(), QPoint(0, 0)).y() -
                         window->menuBar()->height();
    EXPECT_EQ(numberForm->pos(), window->pos() + QPoint(grid()->x(), panelTop + 24));
    EXPECT_EQ(grid()->x(), 0);
    // Typing on with Ctrl held leaves it where it is.
    window->move(60, 50);
    const QPoint shown = numberForm->pos();
    CtrlDigit(Qt::Key_1);
    EXPECT_EQ(numberForm->pos(), shown);
    ReleaseCtrl();
}

TEST_F(CellEditorTest, ATextImportLeavesTheTableTheWindowsFocusedControl)
{
    Show("ЗВН 3", "1", "10");
    TImportForm form;
    // Row 9 already holds the code 777 that the imported line carries, while the current cell is
    // row 2.
    grid()->SetCells(4, 9, "777");
    grid()->SetCell(4, 2);
    dir.Write("in.txt", "T;1.00;1;777\r\n");
    for (bool esc : {false, true}) {
        // In the second round every model change posts Escape to the import list box, so the
        // import dialog is closed early. The connection is made only once.
        if (esc)
            QObject::connect(grid()->Model(), &QAbstractItemModel::dataChanged, &form, [&] {
                QCoreApplication::postEvent(
                    form.ListBox1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            });
        dialogs.PushFile(dir.Path() + "in.txt", 1);
        window->SpeedButton7Click();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), grid()) << esc;
        // Nothing was left: the imported row is not checked as a cell being left.
        EXPECT_EQ(dialogs.shown.back().kind, ScriptedDialogs::Kind::OpenFile) << esc;
    }
}

TEST_F(CellEditorTest, TheRangeFieldsLimitTypingButKeepALongerValueSetByTheProgram)
{
    Show("ЗВН 3", "1", "20");
    // A value longer than the typing limit, set by the program, is kept and applied as 4096
    // without any message.
    window->Edit12->setText("000004096");
    EXPECT_EQ(window->Edit12->text(), "000004096");
    window->Button3Click();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(LastRecord, 4096);

    window->Edit11->clear();
    window->Edit11->setFocus();
    // Typing stops at five characters.
    QTest::keyClicks(window->Edit11, "1234567");
    EXPECT_EQ(window->Edit11->text(), "12345");
}

TEST_F(MainWindowTest, EveryHeaderAndTheLongestValueOfEachColumnFitItsWidth)
{
    // Column 1 has an empty longest value, so only its header is tested. The index of each entry
    // matches the column index.
    const char *longest[8] = {"12288", "", "9999999.99", "9", "4600000000000", "99999.999", "100", "1"};
    const int widths[8] = {50, 120, 71, 29, 93, 55, 50, 50};
    TStringGrid *g = window->StringGrid1;
    const QFontMetrics cellFm(g->font());
    // Every device type is loaded with records 1..4, and for each column its width, its whole
    // header and its longest value are checked.
    for (const DeviceTypeInfo &type : DeviceTypes()) {
        SCOPED_TRACE(type.text);
        Load(type.text, "1", "4");
        window->ApplyTypeColumns(type);
        ASSERT_EQ(g->ColCount(), type.columns);
        for (int c = 0; c < g->ColCount(); ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(g->columnWidth(c), widths[c]);
            EXPECT_TRUE(HeaderWhole(g, c)) << g->Cells(c, 0).toStdString();
            EXPECT_TRUE(CellWhole(g, c, QString::fromLatin1(longest[c]))) << longest[c];
        }
    }
    // The rows hold the font's line; the font stays readable.
    EXPECT_GE(g->verticalHeader()->defaultSectionSize(), cellFm.height());
    EXPECT_GE(g->verticalHeader()->defaultSectionSize(), 17);
    EXPECT_GE(g->font().pointSizeF(), 7.0);
}

TEST_F(CellEditorTest, AnEditorStillOpenWhenTheWindowGoesChecksAndSavesNothing)
{
    Show("ЗВН 3");
    grid()->SetCell(2, 2);
    // Typing 'a' on the price cell opens the in-place line edit, which is still open when the
    // window is destroyed.
    QTest::keyClick(grid(), 'a');
    ASSERT_NE(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);
    const QByteArray before = dir.Read("Base/Base1.bsd");
    dialogs.Clear();
    // Destroying the window with the editor open neither writes the file nor shows any dialog.
    window.reset();
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), before);
    EXPECT_TRUE(dialogs.shown.empty());
}
