/*
 * Tests the automation server's members by dispatch id against shared global state: BaseError,
 * TovarCursor, OperationStatus, the FSHK1 window and its grid, the Zvn_select window and the base
 * file on disk. The parameterised MemberTest reads one MemberCase row per test and runs a fixed
 * sequence: UseType, clear dialogs, Preset, the row's before hook, Call, then the value, the code,
 * the row's check and the no-dialog assertions. The ServerStateTest and ShortBaseTest scenarios
 * chain several calls and check that codes and cursors survive exceptions, refusals, restarts and
 * truncated base files. Busy cases set OperationStatus to 1 before the call and put it back to 2
 * in their check, so later tests start idle.
 */
#include "ServerFixture.h"

#include <functional>

#include "Errors.h"
#include "State.h"
#include "ComStartUp.h"
#include "StartUp.h"
#include "TWarningBaseForm.h"

using namespace elv;
using namespace elv::test;
namespace id = elv::dispid;

namespace {

// One member call: the base it runs on, what is done before, the call, the
// Value and error code it leaves, and what it must have changed.
struct MemberCase {
    // Becomes the gtest name suffix through the generator passed to INSTANTIATE_TEST_SUITE_P, so
    // it must be unique and made only of letters, digits and underscores.
    const char *name;
    // Device type handed to UseType; it decides the range bound and the department, price, group
    // and flag limits the member checks.
    const char *type;
    // Range applied by UseType. Grid row r then holds record start+r-1: with start 5 and
    // TovarCursor 2, AddTovarWritesRowAndRecord expects grid row 2 and Record(6).
    int start, end;
    // Runs after Preset, so it can override BaseError or set OperationStatus, TovarCursor or
    // cells; nullptr skips it.
    std::function<void(ServerFixture &)> before;
    int dispid;
    QVariantList args;
    // Expected v.toInt(); ignored for BaseStatus and GetBaseError, which report state rather than
    // success.
    int value;
    // Expected BaseError after the call: 0 after a success, otherwise the refusal's code; the busy
    // refusals expect 1.
    int code;
    // Runs after the value and code checks; busy rows reset OperationStatus to 2 here so the
    // fixture's teardown and later tests see an idle server.
    std::function<void(ServerFixture &)> check;
};

// Found by gtest through argument-dependent lookup, so failure messages print the case name
// instead of the struct's bytes.
void PrintTo(const MemberCase &c, std::ostream *os) { *os << c.name; }

// Re-declares the fixture's helpers as public so the kCases lambdas, which only receive a
// ServerFixture&, can reach them after casting to MemberTest.
class MemberTest : public ServerFixture, public ::testing::WithParamInterface<MemberCase> {
public:
    using ServerFixture::Call;
    using ServerFixture::Cell;
    using ServerFixture::Record;
    using ServerFixture::SetCell;
    using ServerFixture::dir;
};

// FX opens a check lambda and binds f to the fixture as a MemberTest; END closes it. The cast
// holds because every object these lambdas get comes from the MemberTest suite, and (void)f
// silences the unused warning in checks that never touch f.
#define FX [](ServerFixture & f_) { auto &f = static_cast<MemberTest &>(f_); (void)f;
#define END }

// Reads the two range fields of the window as text, for example "1..10", so a refused SetRange can
// be shown to leave them untouched.
QString Range() { return FSHK1->Edit11->text() + ".." + FSHK1->Edit12->text(); }

// Every code a refusal can leave starts from one no member sets.
void Preset(ServerFixture &) { BaseError = beAvailable; }

// Each row gives a device type and a range, an optional preparation, a member with its arguments,
// the expected value and code, and an optional check. The bounds come in pairs: ЗВН 2.0 takes end
// 4096, making the grid 4097 rows with its header, and refuses 4097 with code 3 while leaving
// "1..10". ЗВН 1.5 asked for 2..5 shows 1..8 instead. Refusal codes by member: 6 for department, 7
// for price, 8 for a cursor past the range, 12 for a wrong device or base number, 13 for a
// control-tape slot, 14 to 16 for record number, flag and group.
const MemberCase kCases[] = {
    // SetRange: the bound of each type, the page widening, the refusals.
    {"SetRangeZvn20Above", "ЗВН 2.0", 1, 10, nullptr, id::SetRange, {1, 4097}, 0, 3,
     FX EXPECT_EQ(Range(), "1..10"); END},
    {"SetRangeZvn20Limit", "ЗВН 2.0", 1, 10, nullptr, id::SetRange, {1, 4096}, 1, 0,
     FX EXPECT_EQ(Range(), "1..4096"); EXPECT_EQ(FSHK1->StringGrid1->RowCount(), 4097); END},
    {"SetRangeZvn200Limit", "ЗВН 200", 1, 10, nullptr, id::SetRange, {1, 11234}, 1, 0, nullptr},
    {"SetRangeZvn200Above", "ЗВН 200", 1, 10, nullptr, id::SetRange, {1, 11235}, 0, 3, nullptr},
    {"SetRangeZvn3PlusLimit", "ЗВН 3+", 1, 10, nullptr, id::SetRange, {1, 12288}, 1, 0, nullptr},
    {"SetRangeZvn3PlusAbove", "ЗВН 3+", 1, 10, nullptr, id::SetRange, {1, 12289}, 0, 3, nullptr},
    {"SetRangeKkmLimit", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::SetRange, {1, 4000}, 1, 0, nullptr},
    {"SetRangeKkmAbove", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::SetRange, {1, 4001}, 0, 3, nullptr},
    {"SetRangeZvn15Pages", "ЗВН 1.5", 1, 10, nullptr, id::SetRange, {2, 5}, 1, 0,
     FX EXPECT_EQ(Range(), "1..8"); EXPECT_EQ(f.Cell(0, 8), "8"); END},
    {"SetRangeReversed", "ЗВН 3", 1, 10, nullptr, id::SetRange, {5, 4}, 0, 3,
     FX EXPECT_EQ(Range(), "1..10"); END},
    {"SetRangeStartZero", "ЗВН 3", 1, 10, nullptr, id::SetRange, {0, 10}, 0, 3, nullptr},
    {"SetRangeKeepsCursor", "ЗВН 3", 1, 10, [](ServerFixture &) { TovarCursor = 4; }, id::SetRange, {3, 9}, 1, 0,
     FX EXPECT_EQ(TovarCursor, 4); EXPECT_EQ(f.Cell(0, 1), "3"); END},

    // AddTovar: cursor, department, price, bar code; what it writes.
    {"AddTovarWritesRowAndRecord", "ЗВН 3", 5, 14, [](ServerFixture &) { TovarCursor = 2; }, id::AddTovar,
     {"Хлеб", "12,5", "3", "4820000000017"}, 1, 0, FX
         EXPECT_EQ(f.Cell(1, 2), U("Хлеб")); EXPECT_EQ(f.Cell(2, 2), "12.50"); EXPECT_EQ(f.Cell(3, 2), "3");
         EXPECT_EQ(f.Cell(4, 2), "482000000001");
         TTovarRecord r = f.Record(6);
         EXPECT_EQ(r.Name(), U("Хлеб")); EXPECT_EQ(r.Price(), "12.50"); EXPECT_EQ(r.Sh_Code(), "482000000001");
         EXPECT_EQ(TovarCursor, 3); EXPECT_EQ(EditRow, 2); END},
    {"AddTovarNumbersAsText", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {123, 7.25, 2, 4600}, 1, 0,
     FX EXPECT_EQ(f.Cell(1, 1), "123"); EXPECT_EQ(f.Cell(2, 1), "7.25"); EXPECT_EQ(f.Cell(4, 1), "4600"); END},
    {"AddTovarBeyondRange", "ЗВН 3", 1, 10, [](ServerFixture &) { TovarCursor = 11; }, id::AddTovar,
     {"A", "1", "1", ""}, 0, 8, FX EXPECT_EQ(TovarCursor, 11); EXPECT_EQ(f.Record(11).Name(), ""); END},
    {"AddTovarSection0", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "1", "0", ""}, 0, 6,
     FX EXPECT_EQ(f.Cell(1, 1), ""); EXPECT_EQ(TovarCursor, 1); END},
    {"AddTovarSection8", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "1", "8", ""}, 0, 6, nullptr},
    {"AddTovarSection7", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "1", "7", ""}, 1, 0, nullptr},
    {"AddTovarSection17Kkm", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::AddTovar, {"A", "1", "17", ""}, 0, 6, nullptr},
    {"AddTovarSection16Kkm", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::AddTovar, {"A", "1", "16", ""}, 1, 0,
     FX EXPECT_EQ(f.Cell(3, 1), "16"); END},
    {"AddTovarSectionLetters", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "1", "1a", ""}, 0, 6, nullptr},
    {"AddTovarSectionEmpty", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "1", "", ""}, 0, 6, nullptr},
    {"AddTovarSectionBeforePrice", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "", "9", ""}, 0, 6, nullptr},
    {"AddTovarPriceEmpty", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "", "1", ""}, 0, 7, nullptr},
    {"AddTovarPriceLimit", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "9999999.99", "1", ""}, 1, 0,
     FX EXPECT_EQ(f.Cell(2, 1), "9999999.99"); END},
    {"AddTovarPriceAbove", "ЗВН 3", 1, 10, nullptr, id::AddTovar, {"A", "9999999.991", "1", ""}, 0, 7, nullptr},
    {"AddTovarPriceLimitKkm", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::AddTovar, {"A", "999999,99", "1", ""}, 1, 0, nullptr},
    {"AddTovarPriceAboveKkm", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::AddTovar, {"A", "1000000", "1", ""}, 0, 7, nullptr},

    // SetTop, GetNextTovar, GetNext.
    {"SetTop", "ЗВН 3", 1, 10, [](ServerFixture &) { TovarCursor = 7; }, id::SetTop, {99}, 1, 0,
     FX EXPECT_EQ(TovarCursor, 1); END},
    {"GetNextTovarZvn3", "ЗВН 3", 3, 12, [](ServerFixture &f) {
         // On ЗВН 3 the value in column 6 ("5") is not reported: TovGr and PrVes stay "0". Number
         // is "3" because grid row 1 is record 3 when the range starts at 3, and the cursor moves
         // from 1 to 2.
         static_cast<MemberTest &>(f).SetCell(6, 1, "5"); static_cast<MemberTest &>(f).SetCell(1, 1, "Сыр"); },
     id::GetNextTovar, {}, 1, 0, FX
         EXPECT_EQ(ServerPropValues.Number, "3"); EXPECT_EQ(ServerPropValues.Name, U("Сыр"));
         EXPECT_EQ(ServerPropValues.Price, "0.00"); EXPECT_EQ(ServerPropValues.Uchet, "0.000");
         EXPECT_EQ(ServerPropValues.TovGr, "0"); EXPECT_EQ(ServerPropValues.PrVes, "0"); EXPECT_EQ(TovarCursor, 2); END},
    {"GetNextTovarKkm", "ККМ ЭЛВ-200Ф", 1, 10, [](ServerFixture &f) { static_cast<MemberTest &>(f).SetCell(6, 1, "42"); },
     id::GetNextTovar, {}, 1, 0, FX EXPECT_EQ(ServerPropValues.TovGr, "42"); EXPECT_EQ(ServerPropValues.PrVes, "0"); END},
    {"GetNextTovarZvn15v", "ЗВН 1.5в", 1, 8, [](ServerFixture &f) { static_cast<MemberTest &>(f).SetCell(6, 1, "1"); },
     id::GetNextTovar, {}, 1, 0, FX EXPECT_EQ(ServerPropValues.PrVes, "1"); EXPECT_EQ(ServerPropValues.TovGr, "0"); END},
    {"GetNextTovarBeyond", "ЗВН 3", 1, 10, [](ServerFixture &) { TovarCursor = 11; }, id::GetNextTovar, {}, 0, 8,
     FX EXPECT_EQ(TovarCursor, 11); END},
    {"GetNextAllZero", "ЗВН 3", 1, 10, [](ServerFixture &) { TovarCursor = 2; }, id::GetNext, {}, 0, 8,
     FX EXPECT_EQ(TovarCursor, 2); EXPECT_EQ(ServerPropValues.Number, ""); END},
    {"GetNextFindsSold", "ЗВН 3", 1, 10, [](ServerFixture &f) {
         // GetNext scans from the cursor for a row whose column 5 is nonzero. It starts at row 3,
         // so row 2's "2.000" is passed over; row 3 is empty and row 4's "0,5" is found. Number
         // becomes "4", the cursor becomes 5, and Uchet is returned as the cell's text without
         // reformatting. TovGr keeps the preset "7", which shows GetNext does not touch it on this
         // type.
         ServerPropValues.TovGr = "7"; TovarCursor = 3;
         static_cast<MemberTest &>(f).SetCell(5, 2, "2.000"); static_cast<MemberTest &>(f).SetCell(5, 4, "0,5"); },
     id::GetNext, {}, 1, 0, FX EXPECT_EQ(ServerPropValues.Number, "4"); EXPECT_EQ(ServerPropValues.Uchet, "0,5");
         EXPECT_EQ(ServerPropValues.TovGr, "7"); EXPECT_EQ(TovarCursor, 5); END},

    // SelectBase, its number check before the busy guard.
    {"SelectBaseZero", "ЗВН 3", 1, 10, nullptr, id::SelectBase, {0}, 0, 12, nullptr},
    {"SelectBase17WhileBusy", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::SelectBase, {"17"}, 0, 12,
     [](ServerFixture &) { OperationStatus = 2; }},
    {"SelectBaseBusy", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::SelectBase, {2}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; EXPECT_EQ(BaseFileName, "Base1.bsd"); }},
    {"SelectBaseDisabled", "ЗВН 3", 1, 10, nullptr, id::SelectBase, {3}, 0, 12,
     FX EXPECT_EQ(BaseFileName, "Base1.bsd"); EXPECT_TRUE(Zvn_select->RadioButton[0]->isChecked()); END},
    {"SelectBaseEnabled", "ЗВН 1.5", 1, 8, nullptr, id::SelectBase, {"2"}, 1, 0, FX
         EXPECT_EQ(BaseFileName, "Base2.bsd"); EXPECT_EQ(FSHK1->DeviceType(), U("ЗВН 3"));
         EXPECT_EQ(ActiveBaseNo, 2); EXPECT_TRUE(Zvn_select->RadioButton[1]->isChecked());
         EXPECT_FALSE(Zvn_select->RadioButton[0]->isChecked()); EXPECT_EQ(Zvn_select->PageControl1->currentIndex(), 1);
         EXPECT_FALSE(Zvn_select->isVisible()); END},

    // Visible, SetPrVes, SetTovGr.
    {"VisibleZeroHides", "ЗВН 3", 1, 10, [](ServerFixture &) { FSHK1->show(); }, id::Visible, {0}, 0, 2,
     FX EXPECT_FALSE(FSHK1->isVisible()); END},
    {"VisibleOneShows", "ЗВН 3", 1, 10, [](ServerFixture &) { FSHK1->hide(); }, id::Visible, {1}, 0, 2,
     FX EXPECT_TRUE(FSHK1->isVisible()); END},
    {"SetPrVesWrongType", "ЗВН 3", 1, 10, nullptr, id::SetPrVes, {1, 1}, 0, 12, nullptr},
    {"SetPrVesNumber", "ЗВН 1.5в", 1, 8, nullptr, id::SetPrVes, {4097, 1}, 0, 14, nullptr},
    {"SetPrVesFlag", "ЗВН 1.5в", 1, 8, nullptr, id::SetPrVes, {1, 2}, 0, 15, nullptr},
    {"SetPrVesSets", "ЗВН 1.5в", 1, 8, nullptr, id::SetPrVes, {3, 0}, 1, 0, FX
         EXPECT_EQ(f.Cell(6, 3), "0"); EXPECT_EQ(f.Record(3).PrVesTovGr(), "0"); EXPECT_EQ(f.Record(3).Price(), "0.00"); END},
    {"SetPrVesOutsideRange", "ЗВН 1.5в", 1, 8, nullptr, id::SetPrVes, {4096, 0}, 1, 0,
     FX EXPECT_EQ(f.Record(4096).PrVesTovGr(), "0"); END},
    {"SetTovGrWrongType", "ЗВН 1.5в", 1, 8, nullptr, id::SetTovGr, {1, 1}, 0, 12, nullptr},
    {"SetTovGrNumber", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::SetTovGr, {4001, 1}, 0, 14, nullptr},
    {"SetTovGrGroup", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::SetTovGr, {1, 101}, 0, 16, nullptr},
    {"SetTovGrSets100", "ККМ ЭЛВ-200Ф", 1, 10, nullptr, id::SetTovGr, {2, 100}, 1, 0,
     FX EXPECT_EQ(f.Cell(6, 2), "100"); EXPECT_EQ(f.Record(2).PrVesTovGr(), "100"); END},

    // ClearTable, SavePos.
    {"ClearTable", "ЗВН 200", 3, 5, [](ServerFixture &f) {
         // Fills grid rows 1..3 (records 3..5, since the range starts at 3) with "9" and writes
         // them to the base, so the check proves ClearTable resets both the file and the grid.
         auto &m = static_cast<MemberTest &>(f);
         for (int r = 1; r <= 3; ++r) for (int c = 1; c <= 7; ++c) m.SetCell(c, r, "9");
         FSHK1->WriteBase(); },
     id::ClearTable, {}, 1, 0, FX
         for (int n = 3; n <= 5; ++n) {
             // Record n is shown in grid row n-2 because the range starts at 3; each column c must
             // equal the cleared record's field c-1, while column 0 keeps the record number.
             const TTovarRecord r = f.Record(n);
             EXPECT_EQ(r.fields, TTovarRecord::Cleared().fields) << n;
             for (int c = 1; c <= 7; ++c) EXPECT_EQ(f.Cell(c, n - 2), TTovarRecord::Cleared().fields[c - 1]);
             EXPECT_EQ(f.Cell(0, n - 2), QString::number(n));
         }
         EXPECT_EQ(CurRecord, 3); EXPECT_EQ(LastRecord, 5); END},
    {"SavePos", "ЗВН 3", 2, 9, nullptr, id::SavePos, {}, 1, 0,
     FX EXPECT_TRUE(f.dir.Read("ELVBase.ini").contains("end=9")); END},

    // The busy guard: refused members change nothing; spared ones are served.
    {"BusySetRange", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::SetRange, {2, 3}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; EXPECT_EQ(Range(), "1..10"); }},
    {"BusyAddTovar", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::AddTovar, {"A", "1", "1", ""}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; EXPECT_EQ(TovarCursor, 1); }},
    {"BusySetTop", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; TovarCursor = 5; }, id::SetTop, {1}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; EXPECT_EQ(TovarCursor, 5); }},
    {"BusyGetNextTovar", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::GetNextTovar, {}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; EXPECT_EQ(TovarCursor, 1); }},
    {"BusyGetNext", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::GetNext, {}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; }},
    {"BusySavePos", "ЗВН 3", 2, 9, [](ServerFixture &) { OperationStatus = 1; }, id::SavePos, {}, 0, 1,
     FX OperationStatus = 2; EXPECT_TRUE(f.dir.Read("ELVBase.ini").contains("end=10")); END},
    {"BusyClearTable", "ЗВН 3", 1, 10, [](ServerFixture &f) {
         static_cast<MemberTest &>(f).SetCell(1, 1, "X"); OperationStatus = 1; }, id::ClearTable, {}, 0, 1,
     FX OperationStatus = 2; EXPECT_EQ(f.Cell(1, 1), "X"); END},
    {"BusyJobMember", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::ReadBase, {}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; }},
    {"BusyKLCursor", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::SetTopTovarKL, {}, 0, 1,
     [](ServerFixture &) { OperationStatus = 2; }},
    {"BusyStatusRead", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::BaseStatus, {}, 1, 2,
     [](ServerFixture &) { OperationStatus = 2; }},
    {"BusyGetBaseError", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::GetBaseError, {}, 2, 2,
     [](ServerFixture &) { OperationStatus = 2; }},
    {"BusySetTovGrServed", "ККМ ЭЛВ-200Ф", 1, 10, [](ServerFixture &) { OperationStatus = 1; }, id::SetTovGr, {1, 5}, 1, 0,
     FX OperationStatus = 2; EXPECT_EQ(f.Record(1).PrVesTovGr(), "5"); END},
    {"BusyVisibleServed", "ЗВН 3", 1, 10, [](ServerFixture &) { OperationStatus = 1; FSHK1->show(); }, id::Visible, {0}, 0, 2,
     [](ServerFixture &) { OperationStatus = 2; EXPECT_FALSE(FSHK1->isVisible()); }},

    // Job and control-tape members refused before anything starts.
    {"JobMemberOnZvn200", "ЗВН 200", 1, 10, nullptr, id::ReadBase, {}, 0, 12,
     [](ServerFixture &) { EXPECT_EQ(OperationStatus, 2); EXPECT_TRUE(FSHK1->Panel1->isHidden()); }},
    {"JobMemberDuringABarcodePoll", "ЗВН 3", 1, 10, [](ServerFixture &) { ShkPollActive = 1; }, id::WriteBase, {}, 0, 1,
     [](ServerFixture &) { ShkPollActive = 0; EXPECT_EQ(OperationStatus, 2); }},
    {"ReadBlockKLOnZvn20", "ЗВН 2.0", 1, 10, nullptr, id::ReadBlockKL, {}, 0, 12, nullptr},
    {"ReadBlockKLOnZvn200", "ЗВН 200", 1, 10, nullptr, id::ReadBlockKL, {}, 0, 12, nullptr},
    {"SetTopBlockKL", "ЗВН 3", 1, 10, nullptr, id::SetTopBlockKL, {}, 1, 0, nullptr},
    {"SetTopTovarKLOnZvn15", "ЗВН 1.5", 1, 12, nullptr, id::SetTopTovarKL, {}, 0, 12, nullptr},
    {"GetNextBlockKLOfAnEmptyList", "ЗВН 3+", 1, 10, nullptr, id::GetNextBlockKL, {}, 0, 8, nullptr},
    {"GetNextTovarKLOfAnEmptyTape", "ЗВН 3", 1, 10, nullptr, id::GetNextTovarKL, {}, 0, 8, nullptr},
    {"ReadKLSlotZero", "ЗВН 3", 1, 10, nullptr, id::ReadKL, {0}, 0, 13, nullptr},
    {"ReadKLSlotBeyondTheList", "ЗВН 3", 1, 10, nullptr, id::ReadKL, {1}, 0, 13, nullptr},
};

// The order matters: UseType replaces the range, dialogs.Clear drops anything the setup showed,
// and Preset puts a code no member sets. Only then does before run, so it can still change the
// code, the cursor or OperationStatus.
TEST_P(MemberTest, ChecksAndEffect)
{
    const MemberCase &c = GetParam();
    UseType(c.type, c.start, c.end);
    dialogs.Clear();
    Preset(*this);
    if (c.before)
        c.before(*this);
    // Call dispatches like an automation client. Exceptions from the member are not caught here;
    // the table holds only rows expected to return.
    const QVariant v = Call(c.dispid, c.args);
    // BaseStatus gives the operation status (1 while busy) and GetBaseError gives the current
    // code, which is Preset's beAvailable, shown as 2 in the table. The expectation is therefore
    // fixed for these two ids.
    if (c.dispid != id::BaseStatus && c.dispid != id::GetBaseError)
        EXPECT_EQ(v.toInt(), c.value);
    else
        EXPECT_EQ(v.toInt(), c.dispid == id::BaseStatus ? 1 : 2);
    // Checked for every row, successes included, so a member that returns 1 without clearing the
    // code to 0 fails here.
    EXPECT_EQ(BaseError, c.code);
    if (c.check)
        c.check(*this);
    // No member may open a dialog. Any texts that appeared are joined with '|' into the failure
    // message.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.Texts().join('|').toStdString();
}

// Each test is named from MemberCase::name, for example Members/MemberTest.ChecksAndEffect/SetTop.
INSTANTIATE_TEST_SUITE_P(Members, MemberTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MemberCase> &i) { return std::string(i.param.name); });

class ServerStateTest : public ServerFixture {};

// A member whose exception escapes: the message reaches the caller, the code
// and the cursor stay as the call before left them.
TEST_F(ServerStateTest, ExceptionsLeaveTheCode)
{
    UseType("ЗВН 3");
    // A start of 0 is refused with code 3. This leaves a nonzero code, so the loop below can show
    // that thrown calls neither clear it nor replace it.
    Call(id::SetRange, {0, 1});
    ASSERT_EQ(BaseError, 3);
    // None of these prices parses as a number, so AddTovar throws ElvError with the conversion
    // text instead of returning 0 with code 7.
    for (const auto &bad : {std::pair<QVariantList, QString>{{"A", "abc", "1", ""}, "'abc' is not a valid floating point value"},
                            {{"A", "1.2.3", "1", ""}, "'1.2.3' is not a valid floating point value"},
                            {{"A", "inf", "1", ""}, "'inf' is not a valid floating point value"}}) {
        try {
            Call(id::AddTovar, bad.first);
            // Marks the test failed without stopping it, so the code and cursor checks still run
            // for every bad price.
            ADD_FAILURE() << "no exception";
        } catch (const ElvError &e) {
            EXPECT_EQ(e.Message(), bad.second);
        }
        // The exception leaves before the member sets a code or advances the cursor, so both stay
        // as SetRange and UseType left them.
        EXPECT_EQ(BaseError, 3);
        EXPECT_EQ(TovarCursor, 1);
    }
    // Row 2 lies in GetNext's scan from cursor 1, and its non-numeric column 5 makes the
    // conversion throw.
    SetCell(5, 2, "n/a");
    EXPECT_THROW(Call(id::GetNext), EConvertError);
    // SelectBase converts its argument to a number before any other check, so "two" throws instead
    // of being refused with code 12.
    EXPECT_THROW(Call(id::SelectBase, {"two"}), EConvertError);
    EXPECT_EQ(BaseError, 3);
    // The base file is not created by the members that open it themselves.
    QFile::remove(dir.BasePath(1));
    EXPECT_THROW(Call(id::ClearTable), EInOutError);
    EXPECT_EQ(BaseError, 3);
}

TEST_F(ServerStateTest, CodeSurvivesReadsAndVisible)
{
    UseType("ЗВН 3");
    // ЗВН 3 accepts departments 1..7 (see AddTovarSection7/8), so "9" is refused with code 6.
    Call(id::AddTovar, {"A", "1", "9", ""});
    ASSERT_EQ(BaseError, 6);
    Call(id::Visible, {1});
    // Every property read returns empty text, since no GetNextTovar has filled them. None of these
    // reads, nor Visible, resets code 6.
    for (int prop : {id::Number, id::Name, id::Price, id::Section, id::Sh_Code, id::Uchet, id::TovGr, id::PrVes})
        EXPECT_EQ(Call(prop).toString(), "");
    EXPECT_EQ(Call(id::BaseStatus).toInt(), 2);
    EXPECT_EQ(Call(id::GetBaseError).toInt(), 6);
}

// Ten products on a range of ten, then the eleventh is refused and writes nothing.
TEST_F(ServerStateTest, EleventhAddTovarOnTenRows)
{
    UseType("ЗВН 3", 1, 10);
    // SetTop moves the cursor to row 1 whatever its argument; the SetTop row passes 99.
    Call(id::SetTop, {0});
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(Call(id::AddTovar, {QString("P%1").arg(i), i, 1, ""}).toInt(), 1);
    // With the cursor past the range, the eleventh call returns 0 with code 8 and writes neither
    // row nor record 11.
    EXPECT_EQ(Call(id::AddTovar, {"P11", 11, 1, ""}).toInt(), 0);
    EXPECT_EQ(BaseError, 8);
    EXPECT_EQ(Record(10).Name(), "P10");
    EXPECT_EQ(Record(11).Name(), "");
    // Walk them back.
    Call(id::SetTop, {0});
    QStringList names;
    // GetNextTovar returns 1 and fills Name for rows 1..10, then returns 0 at cursor 11. That last
    // call sets code 8 again, which the final check shows.
    while (Call(id::GetNextTovar).toInt() == 1)
        names << Call(id::Name).toString();
    EXPECT_EQ(names.size(), 10);
    EXPECT_EQ(names.last(), "P10");
    EXPECT_EQ(BaseError, 8);
}

// A department of two digits stays whole in the row; the record keeps the one
// character its field holds.
TEST_F(ServerStateTest, LongDepartment)
{
    UseType("ККМ ЭЛВ-200Ф");
    // ККМ ЭЛВ-200Ф accepts departments up to 16, so "03" passes. The grid keeps the text "03", but
    // the record's one-character field keeps only "0".
    Call(id::AddTovar, {"A", "1", "03", ""});
    EXPECT_EQ(Cell(3, 1), "03");
    EXPECT_EQ(Record(1).Section(), "0");
}

// The cash register's departments 10..16 are kept whole in the one character of
// the base file, and the table shows them again after a restart.
TEST_F(ServerStateTest, CashRegisterDepartmentsAbove9SurviveARestart)
{
    UseType("ККМ ЭЛВ-200Ф", 1, 10);
    Call(id::SetTop, {0});
    for (int d = 10; d <= 16; ++d)
        ASSERT_EQ(Call(id::AddTovar, {QString("P%1").arg(d), "1", d, ""}).toInt(), 1);
    const QByteArray file = dir.Read("Base/Base1.bsd");
    for (int d = 10; d <= 16; ++d) {
        EXPECT_EQ(Cell(3, d - 9), QString::number(d));
        // Compares two bytes at offset 46 of record d-10 with a byte of value 1 followed by
        // 'A'+d-10; for d=12 that is record 2, expecting 1 then 'C'.
        EXPECT_EQ(file.mid((d - 10) * kTovarRecordSize + 46, 2), QByteArray(1, 1) + char('A' + d - 10));
    }
    // Restart reloads the grid from the file, so the departments must be rebuilt from those bytes
    // as "10".."16".
    Restart();
    for (int d = 10; d <= 16; ++d)
        EXPECT_EQ(Cell(3, d - 9), QString::number(d));
}

// A huge text is taken, cut where its field ends, and the server goes on.
TEST_F(ServerStateTest, MegabyteTexts)
{
    UseType("ЗВН 3");
    // A string of 1<<20 = 1048576 sevens.
    const QString big(1 << 20, QChar('7'));
    // The name and bar code are cut to their fields and the call succeeds; the record keeps 34
    // characters of the name.
    EXPECT_EQ(Call(id::AddTovar, {big, "1", "1", big}).toInt(), 1);
    EXPECT_EQ(Record(1).Name(), QString(34, '7'));
    // A million-digit department is not a valid department: refused with code 6, no exception.
    EXPECT_EQ(Call(id::AddTovar, {"A", "1", big, ""}).toInt(), 0);
    EXPECT_EQ(BaseError, 6);
    // Past the range of a double it is no number; twenty digits are a price too high.
    EXPECT_THROW(Call(id::AddTovar, {"A", big, "1", ""}), EConvertError);
    EXPECT_EQ(BaseError, 6);
    // Twenty sevens parse as roughly 7.8e19, above the 9999999.99 limit for ЗВН 3, so the price is
    // refused with code 7.
    EXPECT_EQ(Call(id::AddTovar, {"A", big.left(20), "1", ""}).toInt(), 0);
    EXPECT_EQ(BaseError, 7);
}

// The disable question is open while a client selects bases: the slot being
// disabled is refused, another becomes active and stays so after "Отключить".
TEST_F(ServerStateTest, SelectBaseWhileTheDisableQuestionIsOpen)
{
    // Three slots are then enabled, so after slot 1 is disabled, 3 remains a base that can be
    // selected.
    Zvn_select->CheckBox[2]->setChecked(false); // slot 3 enabled too
    SelectDialogShown = 1;
    int refused = -1, selected = -1;
    // The handler runs while the question is modal. SelectBase(1) targets the slot being disabled
    // and must return 0 with beBadBase; SelectBase(3) must return 1. Button1Click then answers the
    // question before mrOk closes it.
    dialogs.PushModal([&](QDialog *d) {
        refused = Call(id::SelectBase, {1}).toInt() == 0 && BaseError == beBadBase;
        selected = Call(id::SelectBase, {3}).toInt();
        static_cast<TWarningBaseForm *>(d)->Button1Click();
        return mrOk;
    });
    // Checking slot 1's box opens the question, so the handler above runs inside this call, and
    // the results are known once it returns.
    Zvn_select->CheckBox[0]->setChecked(true);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(Zvn_select->RadioButton[2]->isChecked());
    EXPECT_FALSE(Zvn_select->RadioButton[1]->isChecked());
    EXPECT_FALSE(Zvn_select->RadioButton[0]->isChecked());
    EXPECT_EQ(ActiveBaseNo, 3);
    EXPECT_EQ(BaseFileName, "Base3.bsd");
}

// A start that cannot write the registry shows the message in an error box and
// ends with code 1 before any window.
TEST_F(ServerStateTest, RegistryFailureAtStart)
{
    // Points the registry file inside ELVBase.ini, which is a regular file, so the registry cannot
    // be written there and the start fails.
    qputenv("ELVBASE_REGISTRY", (dir.Path() + "ELVBase.ini/registry.reg").toLocal8Bit());
    // InstallAutomation fills in the AutomationStartUp and AutomationBeforeApplication hooks. They
    // are cleared and the variable removed right after the call, so no other test picks them up.
    InstallAutomation();
    const int rc = AutomationStartUp();
    AutomationStartUp = nullptr;
    AutomationBeforeApplication = nullptr;
    qunsetenv("ELVBASE_REGISTRY");
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::MessageDlg);
    EXPECT_EQ(dialogs.shown[0].text, "Error creating system registry entry");
    EXPECT_EQ(dialogs.shown[0].caption, MsgCaption(MsgType::Error));
}

// A base file shorter than the range (the operator's copy cut short, or empty):
// the start's load fails after the records it holds. A member then reports a
// success only for a row that reached its record; every other save fails with
// the file's error, and nothing is made of it.
class ShortBaseTest : public ServerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ShortBaseTest, MembersReportOnlyWhatTheFileTook)
{
    const int records = GetParam();
    // Cuts the base file to records whole records: 0 leaves it empty, 5 keeps five of the twelve.
    dir.Write("Base/Base1.bsd", dir.Read("Base/Base1.bsd").left(records * kTovarRecordSize));
    Restart();
    // Restart loads the range and hits the end of the file once, showing exactly one exception
    // dialog.
    ASSERT_EQ(Texts(ScriptedDialogs::Kind::Exception),
              QStringList{U("Ошибка чтения файла ") + dir.BasePath(1) + U(": конец файла")});
    ASSERT_EQ(FSHK1->StringGrid1->RowCount(), 13); // ЗВН 1.5: 1..10 in pages, 1..12
    // SetTop still succeeds because it only moves the cursor.
    EXPECT_EQ(Call(id::SetTop, {0}).toInt(), 1);
    if (records > 0) {
        EXPECT_EQ(Call(id::AddTovar, {"ЕСТЬ", "1", "1", ""}).toInt(), 1);
        EXPECT_EQ(BaseError, 0);
        EXPECT_EQ(Record(1).Name(), U("ЕСТЬ"));
        // Row records+1, here 6, is the first row without a record in the file.
        TovarCursor = records + 1;
    }
    const QByteArray file = dir.Read("Base/Base1.bsd");
    const QString pastTheEnd = U("Ошибка записи в файл ") + dir.BasePath(1) + U(": за концом файла");
    // Reset so that a failure which leaves the code alone shows up as beAvailable rather than as
    // the earlier 0.
    BaseError = beAvailable;
    // For the empty file the cursor is still 1, a row with no record either.
    const int row = TovarCursor;
    try {
        Call(id::AddTovar, {"ПРОПАВШИЙ", "4,00", 1, "444"});
        ADD_FAILURE() << "AddTovar reported a row it did not save";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.Message(), pastTheEnd);
    }
    // The write error escapes as an exception, so the code, the cursor and the grid row stay as
    // they were; the row keeps its number in column 0.
    EXPECT_EQ(BaseError, beAvailable);
    EXPECT_EQ(TovarCursor, row);
    EXPECT_EQ(Cell(1, row), "");
    EXPECT_EQ(Cell(0, row), QString::number(row));
    // The range reloads from the same file and fails as the start did.
    try {
        Call(id::SetRange, {1, 8});
        ADD_FAILURE() << "SetRange reported a load that failed";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.Message(), U("Ошибка чтения файла ") + dir.BasePath(1) + U(": конец файла"));
    }
    EXPECT_EQ(BaseError, beAvailable);
    // After the failed reload the server is idle again (status 2), but the grid stays disabled and
    // Button3 enabled.
    EXPECT_EQ(OperationStatus, 2);
    // The window keeps the range unapplied, and its table closed.
    EXPECT_FALSE(FSHK1->StringGrid1->isEnabled());
    EXPECT_TRUE(FSHK1->Button3->isEnabled());
    // A job has no rows of the file to take from or give back to.
    EXPECT_EQ(Call(id::ReadBase).toInt(), 0);
    EXPECT_EQ(BaseError, beBadRange);
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), file);
}

// Names the two instances Empty for 0 records and Short for 5.
INSTANTIATE_TEST_SUITE_P(Records, ShortBaseTest, ::testing::Values(0, 5),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "Short" : "Empty"; });

// A first start: while its message about the missing settings is open, the
// fields hold no base yet, and the members refuse as during a base-file load.
TEST_F(ServerStateTest, MembersDuringTheFirstStartsMessageAreRefused)
{
    // Removing the settings file and rebuilding the windows and manager state makes Start take the
    // first-start path.
    QFile::remove(dir.Path() + "ELVBase.ini");
    DestroyWindows();
    ResetManagerState();
    CreateWindows();
    ExeDir = BaseDir = dir.Path();
    dialogs.Clear();
    // Before the first activation as well.
    EXPECT_EQ(Call(id::GetNextTovar).toInt(), 0);
    EXPECT_EQ(BaseError, beBusy);
    EXPECT_EQ(Call(id::BaseStatus).toInt(), 1);
    struct {
        QVariantList values;
        QList<int> codes;
        int status = 0;
    } seen;
    // PushDuring runs the lambda while the missing-settings message is open, then answers mrOk.
    // Resetting the code before each call ensures each recorded code comes from that call alone.
    dialogs.PushDuring(mrOk, [&] {
        for (const auto &c : std::vector<std::pair<int, QVariantList>>{
                 {id::GetNextTovar, {}}, {id::AddTovar, {"A", "1", "1", ""}}, {id::SetRange, {1, 4}},
                 {id::SetTop, {0}}, {id::SelectBase, {1}}, {id::ClearTable, {}}, {id::ReadBase, {}}}) {
            BaseError = beAvailable;
            seen.values << Call(c.first, c.second);
            seen.codes << BaseError;
        }
        seen.status = Call(id::BaseStatus).toInt();
    });
    Start();
    // Every member returned 0 with code 1, the same refusal as during a base-file load.
    EXPECT_EQ(seen.values, (QVariantList{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seen.codes, (QList<int>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(seen.status, 1);
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Не удалось открыть файл ELVBase.ini\rвсе установки программы будут "
                                             "приведены в исходные.")});
    // Once the base is loaded they are served.
    EXPECT_EQ(Call(id::BaseStatus).toInt(), 2);
    EXPECT_EQ(Call(id::SetTop, {0}).toInt(), 1);
    EXPECT_EQ(Call(id::AddTovar, {"A", "1", "1", ""}).toInt(), 1);
    EXPECT_EQ(Record(1).Name(), "A");
}

TEST(ServerTypes, ErrorTexts)
{
    // Codes 0, 1, 12 and 16 have texts, and 17 has none, so any number past the table returns an
    // empty string.
    EXPECT_EQ(BaseErrorText(0), "O.K.");
    EXPECT_EQ(BaseErrorText(1), QString::fromUtf8("Сервер недоступен (не завершен обмен по RS)"));
    EXPECT_EQ(BaseErrorText(12), QString::fromUtf8("Неверное значение удаленной базы"));
    EXPECT_EQ(BaseErrorText(16), QString::fromUtf8("Неверная товарная группа"));
    EXPECT_EQ(BaseErrorText(17), "");
}

} // namespace
