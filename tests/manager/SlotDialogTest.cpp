/*
 * Tests of the base-slot dialog, run through the real windows with scripted dialogs. They cover
 * unticking and ticking slot boxes while a warning dialog answers, slot types that decide which
 * number fields show, radios that choose the active slot, a close that writes the settings and
 * reloads the base file, and the layout of the tabs. Each test starts from this SetUp, which
 * writes a settings file, starts the main window and activates the slot dialog once. It then
 * clears the recorded dialogs, so only the dialogs the test itself causes are counted.
 */
#include "ProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest/QTest>

#include "TWarningBaseForm.h"
#include "TovarRecord.h"

using namespace elv;
using namespace elv::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Slots 2, 4 and 7 enabled, slot 4 active, the dialog shown once.
class SlotDialogTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Set=0 marks a slot enabled and Set=1 disabled, and a ticked box shows a disabled slot.
        // Slot 1 is written disabled, which makes slot 2 the lowest enabled slot.
        WriteIni("[ЗВН 1 конт]\r\nSelect=0\r\nSet=1\r\n[ЗВН 2 конт]\r\nSet=0\r\n"
                 "[ЗВН 4 конт]\r\nSelect=1\r\nSet=0\r\nВерс=ЗВН 3\r\n[ЗВН 7 конт]\r\nSet=0\r\n");
        Start();
        // A failed assertion in SetUp skips the test body, so no test runs from a wrong start.
        ASSERT_EQ(ActiveSlot(), 4);
        // This activation marks the dialog as shown. The test that sets SelectDialogShown back to
        // 0 shows that no question is asked before that.
        Slots().FormActivate();
        dialogs.Clear();
    }
    // A slot counts as shown only while both its label and its radio button are not hidden.
    bool Shown(int n) const { return !Slots().ZvnLabel(n)->isHidden() && !Slots().RadioButton[n - 1]->isHidden(); }
    // Queues the answer to the next modal dialog: the given button of the warning form is pressed,
    // and mrOk is reported as the dialog's result.
    void PushAnswer(void (TWarningBaseForm::*button)())
    {
        dialogs.PushModal([button](QDialog *d) {
            (static_cast<TWarningBaseForm *>(d)->*button)();
            return int(mrOk);
        });
    }
    // The operator ticks or unticks the box of slot n.
    void ClickBox(int n) { Slots().CheckBox[n - 1]->click(); }
    // Counts every modal dialog recorded since the last Clear, which in these tests are the
    // warning questions.
    int Questions() const { return int(Texts(Kind::Modal).size()); }
};

} // namespace

// Button1Click confirms the question. With slot 1 disabled and slot 4 leaving, slot 2 is the
// lowest enabled slot, so it takes over both the radio and ActiveBaseNo.
TEST_F(SlotDialogTest, DisablingTheActiveSlotAsksAndHandsOverToTheLowestEnabled)
{
    PushAnswer(&TWarningBaseForm::Button1Click);
    ClickBox(4);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].dialogName, "WarningBaseForm");
    EXPECT_EQ(DisableConfirmed, 1);
    EXPECT_EQ(ActiveSlot(), 2);
    EXPECT_EQ(ActiveBaseNo, 2);
    EXPECT_TRUE(Slots().CheckBox[3]->isChecked());
    EXPECT_FALSE(Shown(4));
    EXPECT_TRUE(Slots().ComboBox[3]->isHidden());
    EXPECT_TRUE(Slots().KkmEdit(4)->isHidden());
    // A disabled slot keeps what it held.
    EXPECT_EQ(Slots().ComboBox[3]->currentText(), U("ЗВН 3"));
}

// Slot 7 is disabled first, so that the questions about slot 4 come after one answer that
// confirmed.
TEST_F(SlotDialogTest, CancelOrTheCloseBoxChangesNothing)
{
    // A close by the close box answers No even after an earlier "Отключить".
    PushAnswer(&TWarningBaseForm::Button1Click);
    ClickBox(7);
    ASSERT_TRUE(Slots().CheckBox[6]->isChecked());
    const std::function<void(QDialog *)> answers[] = {
        [](QDialog *d) { static_cast<TWarningBaseForm *>(d)->Button2Click(); },
        [](QDialog *d) { d->reject(); },
    };
    // Each pass refuses a different way, by Button2Click or by reject, and both return mrCancel.
    for (const auto &answer : answers) {
        dialogs.PushModal([answer](QDialog *d) {
            answer(d);
            return int(mrCancel);
        });
        ClickBox(4);
        EXPECT_EQ(DisableConfirmed, 0);
        EXPECT_FALSE(Slots().CheckBox[3]->isChecked());
        EXPECT_EQ(ActiveSlot(), 4);
        EXPECT_TRUE(Shown(4));
        EXPECT_EQ(Slots().ComboBox[3]->currentText(), U("ЗВН 3"));
    }
    // Three questions: the confirmed one for slot 7 and the two refused ones for slot 4.
    EXPECT_EQ(Questions(), 3);
}

TEST_F(SlotDialogTest, TheOnlyEnabledActiveSlotCannotBeDisabled)
{
    // Once slots 2 and 7 are disabled, slot 4 is the only enabled slot left.
    for (int n : {2, 7}) {
        PushAnswer(&TWarningBaseForm::Button1Click);
        ClickBox(n);
    }
    dialogs.Clear();
    ClickBox(4);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(Slots().CheckBox[3]->isChecked());
    EXPECT_EQ(ActiveSlot(), 4);
    EXPECT_TRUE(Shown(4));
    EXPECT_EQ(Slots().ComboBox[3]->currentText(), U("ЗВН 3"));
}

TEST_F(SlotDialogTest, NoQuestionOnceToldNotToWarnOrBeforeTheDialogWasShown)
{
    // The form's own "do not warn" box, once ticked, skips the question and disables the slot at
    // once.
    WarningBaseForm->CheckBox1->setChecked(true);
    ClickBox(7);
    EXPECT_EQ(Questions(), 0);
    EXPECT_TRUE(Slots().CheckBox[6]->isChecked());

    WarningBaseForm->CheckBox1->setChecked(false);
    // A value of 0 stands for a slot dialog not yet shown, and no question is asked then either.
    SelectDialogShown = 0;
    ClickBox(2);
    EXPECT_EQ(Questions(), 0);
    EXPECT_FALSE(Shown(2));
}

TEST_F(SlotDialogTest, EnablingStartsFromTheFirstTypeAndCreatesAMissingBaseFile)
{
    // The settings file is replaced. Slot 5 has no Set key, and the assertion below shows that
    // such a slot starts disabled.
    WriteIni("[ЗВН 5 конт]\r\nВерс=ЗВН 3\r\nЗВН=0055\r\n");
    Restart();
    ASSERT_TRUE(Slots().CheckBox[4]->isChecked());
    // The base file is removed so that enabling the slot has to create it again.
    ASSERT_TRUE(QFile::remove(dir.BasePath(5)));
    ClickBox(5);
    EXPECT_FALSE(Slots().CheckBox[4]->isChecked());
    // Enabling resets the type to the first entry of the list but keeps the stored number 0055.
    EXPECT_EQ(Slots().ComboBox[4]->currentText(), U("ЗВН 1.5"));
    EXPECT_EQ(Slots().ZvnEdit(5)->text(), "0055");
    EXPECT_TRUE(Shown(5));
    EXPECT_FALSE(Slots().KkmEdit(5)->isHidden());
    EXPECT_FALSE(Slots().ZvnEdit(5)->isHidden());
    EXPECT_FALSE(Slots().RadioButton[4]->isChecked()); // enabled, not active
    EXPECT_TRUE(QFileInfo::exists(dir.BasePath(5)));
}

TEST_F(SlotDialogTest, EnablingWithoutTheBaseFolderReportsTheFileError)
{
    for (int n = 1; n <= 16; ++n)
        QFile::remove(dir.BasePath(n));
    // Without the Base folder the base file cannot be created. The error is shown as an exception
    // dialog that names the file, and the slot stays hidden.
    QDir(dir.Path()).rmdir("Base");
    ClickBox(9);
    ASSERT_EQ(Texts(Kind::Exception).size(), 1);
    EXPECT_TRUE(Texts(Kind::Exception)[0].contains("Base9.bsd"));
    EXPECT_FALSE(Shown(9));
}

TEST_F(SlotDialogTest, NumberFieldsFollowTheSlotsOwnType)
{
    // Slot 2 changes type by the operator; the active slot's type does not matter.
    struct Case { const char *type; bool zvn, kkm; };
    // The cases run in order on the same slot. A text that matches no type leaves the fields as
    // the case before it set them, so "звн 3" after "ЗВН 2.0" shows the number field of the first
    // kind (ZvnEdit) and hides the second (KkmEdit).
    const Case cases[] = {{"ККМ ЭЛВ-200Ф", false, true}, {"ЗВН 3+", true, false},
                          {"ЗВН 200", true, false}, {"ЗВН 1.5в", true, true},
                          {"ЗВН 2.0", true, false}, {"звн 3", true, false}};
    for (const Case &c : cases) {
        Slots().ComboBox[1]->setEditText(U(c.type));
        // setEditText does not send textEdited, which Qt sends only for the user's edits, so the
        // signal is sent by hand to reach the dialog's handler.
        emit Slots().ComboBox[1]->lineEdit()->textEdited(U(c.type));
        EXPECT_EQ(!Slots().ZvnEdit(2)->isHidden(), c.zvn) << c.type;
        EXPECT_EQ(!Slots().ZvnLabel(2)->isHidden(), c.zvn) << c.type;
        EXPECT_EQ(!Slots().KkmEdit(2)->isHidden(), c.kkm) << c.type;
        EXPECT_EQ(!Slots().KkmLabel(2)->isHidden(), c.kkm) << c.type;
        EXPECT_FALSE(Slots().TypeLabel(2)->isHidden());
    }
    // The type lists differ per slot: slot 1 offers "ЗВН 200" at index 6, and slot 2 does not
    // offer it.
    EXPECT_EQ(Slots().ComboBox[0]->findText(U("ЗВН 200")), 6);
    EXPECT_EQ(Slots().ComboBox[1]->findText(U("ЗВН 200")), -1);
}

TEST_F(SlotDialogTest, ClickingTheTickedRadioKeepsIt)
{
    // A click on the radio that is already ticked leaves it ticked, so a slot is always active.
    Slots().RadioButton[3]->click();
    EXPECT_EQ(ActiveSlot(), 4);
    Slots().RadioButton[6]->click();
    EXPECT_EQ(ActiveSlot(), 7);
    EXPECT_EQ(ActiveBaseNo, 7);
}

TEST_F(SlotDialogTest, ClosingWritesThePreviousActiveBaseThenAppliesTheChoice)
{
    // The scripted modal is the slot dialog itself, opened by the main window's Button1Click.
    // Inside it slot 7 and page 7 are chosen before the dialog closes.
    dialogs.PushModal([](QDialog *) {
        Zvn_select->RadioButton[6]->setChecked(true);
        Zvn_select->PageControl1->setCurrentIndex(6);
        Zvn_select->Button1Click();
        return int(mrCancel);
    });
    FSHK1->Button1Click();
    const QString ini = IniText();
    // The "Активный ЗВН" section still holds the numbers and type of slot 4, the slot that was
    // active before the choice.
    EXPECT_TRUE(ini.contains(U("[Активный ЗВН]\r\nЗВН=0004\r\nККМ=00000004\r\nВерс=ЗВН 3\r\n")));
    EXPECT_TRUE(ini.contains(U("[ЗВН 7 конт]\r\nSet=0\r\nSelect=1\r\n")));
    EXPECT_TRUE(ini.contains(U("[ЗВН 4 конт]\r\nSelect=0\r\nSet=0\r\n")));
    // The page is stored 1-based: index 6 is written as 7.
    EXPECT_TRUE(ini.contains("ActivePage=7\r\n"));
    // The dialog writes only its own sections.
    EXPECT_FALSE(ini.contains("Com1"));
    EXPECT_EQ(FSHK1->Edit1->text(), "0007");
    EXPECT_EQ(FSHK1->ComboBox1->currentText(), U("ЗВН 1.5"));
    EXPECT_EQ(BaseFileName, "Base7.bsd");
}

TEST_F(SlotDialogTest, ClosingWithoutAChangeStillReloadsTheBaseFile)
{
    // Record 1 of the active base changed on disk behind the program's back.
    {
        // ReadWrite does not truncate the file, so writing at offset 0 replaces only record 1.
        QFile f(dir.BasePath(4));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        TTovarRecord r = TTovarRecord::New();
        r.fields[0] = "MILK";
        char buf[kTovarRecordSize];
        EncodeTovar(r, buf);
        f.write(buf, kTovarRecordSize);
    }
    dialogs.PushModal([](QDialog *d) {
        d->reject();
        return int(mrCancel);
    });
    FSHK1->Button1Click();
    // Row 1 shows the new record even though the dialog was closed without a change.
    EXPECT_EQ(FSHK1->StringGrid1->Cells(1, 1), "MILK");
}

TEST_F(SlotDialogTest, AllSixteenTabsInSightInTwoRowsAndTheDialogCentred)
{
    TZvn_select &d = Slots();
    d.show();
    // The dialog's own two-row tab strip replaces the page control's tab bar, which the next check
    // expects to be hidden.
    TSlotTabs *tabs = d.TabRows;
    ASSERT_TRUE(tabs->isVisible());
    EXPECT_FALSE(d.PageControl1->tabBar()->isVisible());
    const QFontMetrics fm(tabs->font());
    QSet<int> lines;
    for (int i = 0; i < kSlotCount; ++i) {
        SCOPED_TRACE(i);
        const QRect r = tabs->TabRect(i);
        EXPECT_TRUE(tabs->rect().contains(r));
        EXPECT_GT(r.width(), fm.horizontalAdvance(d.PageControl1->tabText(i)));
        EXPECT_GE(r.height(), fm.height());
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(r.intersects(tabs->TabRect(j))) << j;
        lines.insert(r.top());
    }
    EXPECT_EQ(lines.size(), 2);
    // A click on a tab shows its page; its row comes next to the page.
    const auto bottomRow = [&](int i) { return tabs->TabRect(i).bottom() == tabs->rect().bottom(); };
    // Before the click, slot 4's tab (index 3) sits in the row next to the page. Clicking index 11
    // moves the row with indices 8 and 11 there and lifts index 3 away.
    EXPECT_TRUE(bottomRow(3)); // slot 4 active
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(11).center());
    EXPECT_EQ(d.PageControl1->currentIndex(), 11);
    EXPECT_TRUE(bottomRow(11));
    EXPECT_TRUE(bottomRow(8));
    EXPECT_FALSE(bottomRow(3));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The centre may be up to 2 pixels off, counted as the sum of the horizontal and vertical
    // distance.
    EXPECT_LE((d.frameGeometry().center() - centre).manhattanLength(), 2);
    d.hide();
}

TEST_F(SlotDialogTest, ATypedTypeTextStaysAsTyped)
{
    struct Case {
        const char *typed;
        bool zvn, kkm; // number fields afterwards, from "ККМ ЭЛВ-200Ф"
    } const cases[] = {
        {"звн 3", false, true},   // no device type: the fields stay
        {"ЗВН 3", true, false},
        {"ккм элв-200ф", false, true},
        {"ЗВН", false, true},     // a beginning of several types is not completed
    };
    Slots().show();
    QLineEdit *edit = Slots().ComboBox[1]->lineEdit();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from the "ККМ ЭЛВ-200Ф" type: ComboBoxChange(2) hides ZvnEdit and shows
        // KkmEdit.
        Slots().ComboBox[1]->setEditText(U("ККМ ЭЛВ-200Ф"));
        Slots().ComboBoxChange(2);
        edit->setFocus();
        edit->clear();
        // Typed key by key, as the operator types it, then Enter and away.
        for (QChar ch : U(c.typed)) {
            // Each character arrives as its own key press that carries only the text, so the edit
            // takes it in one key at a time, as when typed.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        // Moving the focus away ends the edit, as leaving the field does.
        Slots().Button1->setFocus();
        EXPECT_EQ(Slots().ComboBox[1]->currentText(), U(c.typed));
        EXPECT_EQ(!Slots().ZvnEdit(2)->isHidden(), c.zvn);
        EXPECT_EQ(!Slots().KkmEdit(2)->isHidden(), c.kkm);
    }
    // After the loop slot 2 holds the last typed text, "ЗВН", and the write stores it under Верс
    // exactly as typed.
    Slots().WriteSlots(*IniFile);
    EXPECT_EQ(IniFile->ReadString(SlotSection(2), U("Верс"), ""), U("ЗВН"));
    Slots().hide();
}
