/*
 * Tests the checks the program runs when a base slot becomes the active one. CheckActiveNumbers
 * pads the device and cash-register numbers and derives their line addresses. FSHK1->Set_Zvn does
 * the same on the window's fields and the address globals. SelectZvn applies a device type's
 * columns, pages, menu items, visible fields and range cap. ActiveBaseTest starts the program
 * through ProgramFixture and drops the dialogs the start produced. Activate sets slot 1's type and
 * the range, then calls SelectZvn through Guarded, so a thrown exception is recorded as an
 * Exception dialog instead of ending the test.
 */
#include "ProgramFixture.h"

#include "ActiveBase.h"
#include "Frames.h"
#include "Records.h"

using namespace elv;
using namespace elv::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// One row of the CheckActiveNumbers table: the three inputs, the expected result flag, both fields
// as the check leaves them, the message, and the addresses that must be set.
struct NumberCase {
    const char *zvn, *kkm, *type;
    bool ok;
    const char *zvnAfter, *kkmAfter, *message;
    int zvnAddress;   // -1: not set
    int kkmAddress16; // -1: not set
    // Low byte of the 16-bit cash-register address; compared only when kkmAddress16 is not -1.
    int kkmAddress8;
};

// The device number is zero-padded to four characters and its first four digits read as hex give
// the address, so "12345" stays as it is and gives 0x1234. The cash-register number is padded to
// eight, and characters 5 to 8 give the 16-bit address, so "123456789" gives 0x5678 with low byte
// 0x78. An empty field pads to all zeros. A bad device number sets "0001" and leaves the other
// field as typed ("zzz" stays). A bad cash-register number becomes "00000001" after the device
// address is set. A type must match exactly, so a trailing space or lower case fails.
const NumberCase kNumberCases[] = {
    {"12", "00000012", "ЗВН 3", true, "0012", "00000012", "", 0x0012, 0x0012, 0x12},
    {"", "7", "ЗВН 1.5", true, "0000", "00000007", "", 0x0000, 0x0007, 0x07},
    {"1234", "", "ККМ ЭЛВ-200Ф", true, "1234", "00000000", "", 0x1234, 0, 0},
    {"12345", "123456789", "ЗВН 2.0", true, "12345", "123456789", "", 0x1234, 0x5678, 0x78},
    {"0099", "00004321", "ЗВН 3+", true, "0099", "00004321", "", 0x0099, 0x4321, 0x21},
    {"12a", "zzz", "ЗВН 3", false, "0001", "zzz", "Неверный номер ЗВН !!!", -1, -1, -1},
    {" 12", "1", "ЗВН 3", false, "0001", "1", "Неверный номер ЗВН !!!", -1, -1, -1},
    {"٣", "1", "ЗВН 3", false, "0001", "1", "Неверный номер ЗВН !!!", -1, -1, -1},
    {"5", "12-4", "ЗВН 3", false, "0005", "00000001", "Неверный номер ККМ !!!", 0x0005, -1, -1},
    {"5", "12", "ЗВН 3 ", false, "0005", "00000012", "Неверная версия ЗВН !!!", 0x0005, 0x0012, 0x12},
    {"5", "12", "звн 3", false, "0005", "00000012", "Неверная версия ЗВН !!!", 0x0005, 0x0012, 0x12},
};

} // namespace

TEST(CheckActiveNumbers, PadsChecksAndComputesTheAddresses)
{
    for (const NumberCase &c : kNumberCases) {
        const NumberCheck r = CheckActiveNumbers(U(c.zvn), U(c.kkm), U(c.type));
        // The trace names the inputs, so a failure says which row of the table it came from.
        SCOPED_TRACE(std::string(c.zvn) + " / " + c.kkm + " / " + c.type);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.zvn, U(c.zvnAfter));
        EXPECT_EQ(r.kkm, U(c.kkmAfter));
        EXPECT_EQ(r.message, U(c.message));
        // The Set flags must be false exactly where the table holds -1, and the addresses are
        // compared only where they are set, since an unset address has no expected value.
        EXPECT_EQ(r.zvnAddressSet, c.zvnAddress >= 0);
        if (c.zvnAddress >= 0) {
            EXPECT_EQ(r.zvnAddress, c.zvnAddress);
        }
        EXPECT_EQ(r.kkmAddressSet, c.kkmAddress16 >= 0);
        if (c.kkmAddress16 >= 0) {
            EXPECT_EQ(r.kkmAddress16, c.kkmAddress16);
            EXPECT_EQ(r.kkmAddress8, c.kkmAddress8);
        }
    }
}

namespace {

class ActiveBaseTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        Start();
        // Clearing here keeps dialogs shown during the start out of every dialog check in the
        // tests.
        dialogs.Clear();
    }
    // Slot 1, the active one, gets type; the range is set to 1..end first.
    void Activate(const char *type, const char *end = "12288")
    {
        Slots().ComboBox[0]->setEditText(U(type));
        FSHK1->Edit11->setText("1");
        FSHK1->Edit12->setText(end);
        // Guarded catches what SelectZvn throws and records it as an Exception dialog, as
        // RangeEndThatIsNoNumberFailsBeforeTheLoad relies on.
        Guarded([] { FSHK1->SelectZvn(); });
    }
};

} // namespace

TEST_F(ActiveBaseTest, Set_ZvnPadsTheFieldsAndSetsTheAddresses)
{
    FSHK1->Edit1->setText("12");
    FSHK1->Edit13->setText("7");
    // "12" and "7" are padded in place to "0012" and "00000007", and the globals follow: 0x0012,
    // 0x0007 and its low byte 0x07, with no dialog shown.
    EXPECT_TRUE(FSHK1->Set_Zvn());
    EXPECT_EQ(FSHK1->Edit1->text(), "0012");
    EXPECT_EQ(FSHK1->Edit13->text(), "00000007");
    EXPECT_EQ(ZvnAddress, 0x0012);
    EXPECT_EQ(KkmAddress16, 0x0007);
    EXPECT_EQ(KkmAddress8, 0x07);
    EXPECT_TRUE(dialogs.shown.empty());

    // A bad cash-register number: the device address is already set, the others keep theirs.
    FSHK1->Edit1->setText("34");
    FSHK1->Edit13->setText("12x");
    EXPECT_FALSE(FSHK1->Set_Zvn());
    EXPECT_EQ(ZvnAddress, 0x0034);
    EXPECT_EQ(KkmAddress16, 0x0007);
    // The refused number is replaced by "00000001", while KkmAddress16 keeps the 0x0007 of the
    // first call and only the cash-register message appears.
    EXPECT_EQ(FSHK1->Edit13->text(), "00000001");
    EXPECT_EQ(Texts(Kind::Message), QStringList{U("Неверный номер ККМ !!!")});
}

namespace {

// One device type with what SelectZvn must leave after switching to it.
struct TypeCase {
    const char *type;
    int columns;
    const char *header6, *header7; // nullptr: not looked at
    // tapes covers both extra pages and the six tape menu items; lock is CheckBox1 being shown;
    // zvnShown and kkmShown each cover a number field with its label.
    bool tapes, lock, zvnShown, kkmShown;
    const char *end; // the range end afterwards, from 1..12288
    int rows;        // table rows loaded
};

// The end column gives each type's cap on a 1..12288 range. ЗВН 3+ leaves the end at 12288, so it
// is the one row where the test below expects the range buttons left as they were.
const TypeCase kTypeCases[] = {
    {"ЗВН 1.5", 6, "Весы", nullptr, false, true, true, true, "4096", 4096},
    {"ЗВН 1.5в", 7, "Весы", nullptr, false, true, true, true, "4096", 4096},
    {"ЗВН 2.0", 6, nullptr, nullptr, false, true, true, false, "4096", 4096},
    {"ЗВН 3", 7, "Весы", nullptr, true, false, true, false, "4096", 4096},
    {"ЗВН 3+", 7, "Весы", nullptr, true, false, true, false, "12288", 4096},
    {"ЗВН 200", 8, "Тов. группа", "Весы", true, false, true, false, "11234", 11234},
    {"ККМ ЭЛВ-200Ф", 7, "Тов. группа", nullptr, false, true, false, true, "4000", 4000},
};

} // namespace

TEST_F(ActiveBaseTest, EachTypeSetsColumnsPagesMenusAndItsRangeCap)
{
    for (const TypeCase &c : kTypeCases) {
        SCOPED_TRACE(c.type);
        // From a type of the other family each time, so that every switch shows.
        Activate(c.tapes ? "ЗВН 1.5" : "ЗВН 200", "1");
        Activate(c.type);
        // Neither switch may throw.
        EXPECT_EQ(Texts(Kind::Exception), QStringList{});
        EXPECT_EQ(FSHK1->ComboBox1->currentText(), U(c.type));
        EXPECT_EQ(FSHK1->StringGrid1->ColCount(), c.columns);
        if (c.header6) {
            EXPECT_EQ(FSHK1->StringGrid1->Cells(6, 0), U(c.header6));
        }
        if (c.header7) {
            EXPECT_EQ(FSHK1->StringGrid1->Cells(7, 0), U(c.header7));
        }
        EXPECT_EQ(FSHK1->TabVisible(FSHK1->TabSheet2), c.tapes);
        EXPECT_EQ(FSHK1->TabVisible(FSHK1->TabSheet3), c.tapes);
        for (QAction *a : {FSHK1->ReadKLInfoMM, FSHK1->ReadKlMM, FSHK1->ClearKLMM, FSHK1->WarningMM,
                           FSHK1->SaveBlockKLMM, FSHK1->SaveKLMM})
            EXPECT_EQ(a->isEnabled(), c.tapes) << a->objectName().toStdString();
        EXPECT_TRUE(FSHK1->Actions3MM->isEnabled());
        EXPECT_EQ(!FSHK1->CheckBox1->isHidden(), c.lock);
        EXPECT_EQ(!FSHK1->Edit1->isHidden(), c.zvnShown);
        EXPECT_EQ(!FSHK1->Label7->isHidden(), c.zvnShown);
        EXPECT_EQ(!FSHK1->Edit13->isHidden(), c.kkmShown);
        EXPECT_EQ(!FSHK1->Label8->isHidden(), c.kkmShown);
        EXPECT_EQ(FSHK1->Edit12->text(), U(c.end));
        // One row more than loaded, for the header row.
        EXPECT_EQ(FSHK1->StringGrid1->RowCount(), c.rows + 1);
        // A capped range is checked and the controls the range edit disabled released.
        const bool capped = QString(c.end) != "12288";
        EXPECT_EQ(FSHK1->Button1->isEnabled(), capped);
        EXPECT_EQ(FSHK1->Button3->isEnabled(), !capped);
        dialogs.Clear();
    }
}

TEST_F(ActiveBaseTest, RangeEndAtOrBelowTheCapIsLeftAlone)
{
    // The end of 4096 is already within the type's limit, so SelectZvn leaves both range fields as
    // typed and loads up to record 4096.
    Activate("ЗВН 3+", "4096");
    EXPECT_EQ(FSHK1->Edit11->text(), "1");
    EXPECT_EQ(FSHK1->Edit12->text(), "4096");
    EXPECT_EQ(LastRecord, 4096);
}

TEST_F(ActiveBaseTest, TypeThatIsNoneOfTheSevenKeepsThePreviousSettings)
{
    Activate("ЗВН 200");
    // "2OO" holds letter O's, not zeros, so it matches none of the seven types.
    Activate("ЗВН 2OO");
    EXPECT_EQ(FSHK1->ComboBox1->currentText(), "ЗВН 2OO");
    // Columns and the tape page stay as the ЗВН 200 switch left them.
    EXPECT_EQ(FSHK1->StringGrid1->ColCount(), 8);
    EXPECT_TRUE(FSHK1->TabVisible(FSHK1->TabSheet2));
    // The range is not capped, and the device check refuses the type later.
    EXPECT_EQ(FSHK1->Edit12->text(), "12288");
    EXPECT_FALSE(FSHK1->Set_Zvn());
    EXPECT_EQ(dialogs.LastText(), U("Неверная версия ЗВН !!!"));
}

TEST_F(ActiveBaseTest, CashRegisterNumberIsCheckedWhenTheBaseIsSelected)
{
    // Slot 1's cash-register field holds a letter, so selecting the base runs the number check and
    // refuses it.
    Slots().KkmEdit(1)->setText("12A45678");
    Activate("ККМ ЭЛВ-200Ф");
    EXPECT_EQ(Texts(Kind::Message), QStringList{U("Неверный номер ККМ !!!")});
    EXPECT_EQ(FSHK1->Edit13->text(), "00000001");
    // The base is loaded all the same.
    EXPECT_EQ(FSHK1->StringGrid1->RowCount(), 4001);
}

TEST_F(ActiveBaseTest, RangeEndThatIsNoNumberFailsBeforeTheLoad)
{
    // A row count of 11, which a load would replace, shows afterwards that the load never ran.
    FSHK1->StringGrid1->SetRowCount(11);
    Slots().ComboBox[0]->setEditText(U("ЗВН 3"));
    // "4O96" holds a letter O, so reading the end as an integer throws before anything is read.
    FSHK1->Edit12->setText("4O96");
    Guarded([] { FSHK1->SelectZvn(); });
    EXPECT_EQ(Texts(Kind::Exception), QStringList{"'4O96' is not a valid integer value"});
    EXPECT_EQ(FSHK1->StringGrid1->RowCount(), 11);
}
