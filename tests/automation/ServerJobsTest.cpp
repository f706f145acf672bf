// The automation jobs and control-tape members against the device models on the
// simulated line: the thread hands one step at a time to the main thread, the
// client sees the end by BaseStatus and the outcome by the code.
#include "ServerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "HookedModels.h"
#include "JobThread.h"
#include "Models.h"
#include "Port.h"
#include "SimLine.h"
#include "State.h"
#include "TInit_Comm.h"

using namespace elv;
using namespace elv::test;
namespace id = elv::dispid;

namespace {

using Sale = std::array<uint8_t, 5>;

class ServerJobsTest : public ServerFixture {
protected:
    // The device on the line as slot 1's base of its type, the range loaded.
    void Use(sim::DeviceModel &dev, const char *type, int start, int end)
    {
        bench.line.Attach(dev);
        UseType(type, start, end);
        FSHK1->Edit1->setText("0012");
        FSHK1->Edit13->setText("00000001");
        Init_Comm->ComboBox1->setEditText("9600");
        ApplyLineSettings(U(type), false);
        dialogs.Clear();
    }
    // Starts a job member and lets the main thread run until the server is idle
    // again, as a polling client does; false when it never ended.
    bool RunJob(int dispid, const QVariantList &args = {}, const std::function<void()> &duringJob = {})
    {
        started = Call(dispid, args).toInt();
        if (!started)
            return true;
        if (duringJob)
            duringJob();
        QElapsedTimer t;
        t.start();
        while (Call(id::BaseStatus).toInt() != 2 || JobThreadRunning()) {
            if (t.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }
    static void Name(sim::RecordStore &records, int index, const char *name)
    {
        for (int i = 0; i < 12; ++i)
            records.At(index)[19 + i] = i < int(strlen(name)) ? uint8_t(name[i]) : 0;
    }
    QString TrimmedName(int row) const { return Cell(1, row).trimmed(); }

    sim::SimBench bench; // before the windows start, so that their port is on the line
    int started = 0;
};

TEST_F(ServerJobsTest, ReadBaseMovesTheRecordsIntoTheTableAndTheBaseFile)
{
    sim::Zvn3Model dev("0012");
    for (int i = 0; i < 4; ++i)
        Name(dev.records, i, std::string("REC" + std::to_string(i + 1)).c_str());
    dev.records.At(1)[12] = 1; // a weight flag the automation read leaves alone
    Use(dev, "ЗВН 3", 1, 4);
    SetCell(6, 2, "0");
    ASSERT_TRUE(RunJob(id::ReadBase));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(BaseError, 0);
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(TrimmedName(r), QString("REC%1").arg(r));
    EXPECT_EQ(Cell(6, 2), "0");
    EXPECT_EQ(Record(3).Name().trimmed(), "REC3");
    EXPECT_TRUE(FSHK1->Panel1->isHidden());
    EXPECT_TRUE(FSHK1->StringGrid1->isEnabled());
    EXPECT_TRUE(FSHK1->ToolBar1->isEnabled());
    EXPECT_EQ(CurRecord, 1);
    EXPECT_EQ(LastRecord, 4);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.Texts().join('|').toStdString();
}

TEST_F(ServerJobsTest, AZvn15RangeGoesByPagesIntoItsRows)
{
    sim::Zvn15Model dev("0012", true);
    for (int i = 4; i < 12; ++i)
        Name(dev.records, i, std::string("P" + std::to_string(i + 1)).c_str());
    dev.records.At(5)[12] = 1;
    Use(dev, "ЗВН 1.5в", 5, 12);
    ASSERT_TRUE(RunJob(id::ReadBase));
    EXPECT_EQ(BaseError, 0);
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(TrimmedName(r), QString("P%1").arg(r + 4));
    EXPECT_EQ(Cell(6, 2), "1");
    EXPECT_EQ(Cell(0, 1), "5");
}

TEST_F(ServerJobsTest, WriteBaseSendsTheRowsAndNoZvn3WeightFlag)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3", 1, 3);
    SetCell(1, 2, "SUGAR");
    SetCell(2, 2, "12.50");
    SetCell(6, 2, "1");
    ASSERT_TRUE(RunJob(id::WriteBase));
    EXPECT_EQ(BaseError, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(dev.records.At(1)) + 19, 5), "SUGAR");
    EXPECT_EQ(dev.records.At(1)[12], 0);
    EXPECT_EQ(dev.records.At(1)[17], 0x12); // price digits 12, 50
    EXPECT_EQ(dev.records.At(1)[18], 0x50);
}

TEST_F(ServerJobsTest, ADeviceThatFallsSilentEndsTheJobWithCode4AndNoSave)
{
    Hooked<sim::Zvn3Model> dev("0012");
    for (int i = 0; i < 4; ++i)
        Name(dev.records, i, "NEW");
    Use(dev, "ЗВН 3", 1, 4);
    const QByteArray before = dir.Read("Base/Base1.bsd");
    dev.hook = [&](int n) {
        if (n == 2)
            dev.faults.silent = true; // from the third record on
    };
    ASSERT_TRUE(RunJob(id::ReadBase));
    EXPECT_EQ(BaseError, 4);
    EXPECT_EQ(TrimmedName(1), "NEW");
    EXPECT_EQ(TrimmedName(2), "NEW");
    EXPECT_NE(TrimmedName(3), "NEW");
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), before);
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ServerJobsTest, MembersDuringAJobAreRefusedAndTheJobGoesOn)
{
    sim::Zvn3Model dev("0012");
    for (int i = 0; i < 6; ++i)
        Name(dev.records, i, "X");
    Use(dev, "ЗВН 3", 1, 6);
    int refused = 0, statusBusy = 0;
    ASSERT_TRUE(RunJob(id::ReadBase, {}, [&] {
        // Members arriving between two steps, as other clients' calls do.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            refused += Call(id::WriteBase).toInt() == 0 && BaseError == 1;
            refused += Call(id::SetRange, {1, 2}).toInt() == 0 && BaseError == 1;
            statusBusy += Call(id::BaseStatus).toInt() == 1;
        }
        EXPECT_FALSE(FSHK1->ToolBar1->isEnabled());
        EXPECT_FALSE(FSHK1->Panel6->isEnabled());
        EXPECT_FALSE(FSHK1->Panel1->isHidden());
        // The main window's own job commands refuse too.
        FSHK1->SpeedButton4Click();
    }));
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(statusBusy, 3);
    // The job's own code: a member refused during it has overwritten the code
    // until the job's end set it again.
    EXPECT_EQ(BaseError, 0);
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(TrimmedName(r), "X");
}

TEST_F(ServerJobsTest, GuardsOfTheJobMembers)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3", 1, 4);
    FSHK1->Edit1->setText("12a"); // no device number: Set_Zvn refuses
    dialogs.Push(mrOk);
    EXPECT_EQ(Call(id::ClearUchet).toInt(), 0);
    EXPECT_EQ(BaseError, 5);
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_FALSE(JobThreadRunning());
}

// The number check of a member shows its message to the operator without
// holding the call: the member answers 5 at once, the box stays open, and a
// client that calls again gets no second box beside it.
TEST_F(ServerJobsTest, ABadDeviceNumberIsAnsweredAtOnceWithOneBoxOnScreen)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3", 1, 4);
    const QString message = U("Неверный номер ЗВН !!!");
    for (const auto &m : std::vector<std::pair<const char *, int>>{{"ReadBase", id::ReadBase},
                                                                   {"WriteBase", id::WriteBase},
                                                                   {"ReadUchet", id::ReadUchet},
                                                                   {"ClearUchet", id::ClearUchet},
                                                                   {"ReadBlockKL", id::ReadBlockKL},
                                                                   {"ReadKL", id::ReadKL}}) {
        SCOPED_TRACE(m.first);
        dialogs.Clear();
        dialogs.CloseNotices();
        bool waited = false;
        dialogs.PushDuring(mrOk, [&] { waited = true; });
        for (int call = 0; call < 2; ++call) {
            FSHK1->Edit1->setText("12a");
            const QVariantList args = m.second == id::ReadKL ? QVariantList{1} : QVariantList{};
            EXPECT_EQ(Call(m.second, args).toInt(), 0);
            EXPECT_EQ(BaseError, beBadZvn);
        }
        EXPECT_FALSE(waited);
        EXPECT_EQ(dialogs.answers.size(), 1u);
        dialogs.answers.clear();
        ASSERT_EQ(dialogs.shown.size(), 2u);
        for (const auto &shown : dialogs.shown) {
            EXPECT_EQ(shown.kind, ScriptedDialogs::Kind::Message);
            EXPECT_EQ(shown.text, message);
            EXPECT_FALSE(shown.waited);
        }
        EXPECT_EQ(dialogs.notices, QStringList{message});
        EXPECT_EQ(FSHK1->Edit1->text(), "0001");
        EXPECT_EQ(OperationStatus, 2);
        EXPECT_FALSE(JobThreadRunning());
    }
    EXPECT_TRUE(bench.line.sent.empty());
}

// A cash-register slot with a bad number: choosing it reports the number
// without holding the call, and the base loads as the window's choice does.
TEST_F(ServerJobsTest, SelectingACashRegisterWithABadNumberIsAnsweredAtOnce)
{
    Zvn_select->ComboBox[1]->setEditText(U("ККМ ЭЛВ-200Ф"));
    Zvn_select->KkmEdit(2)->setText("12-4");
    dialogs.Clear();
    dialogs.PushDuring(mrOk, [] { ADD_FAILURE() << "SelectBase waited on its message"; });
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(Call(id::SelectBase, {2}).toInt(), 1);
        EXPECT_EQ(BaseError, 0);
    }
    dialogs.answers.clear();
    EXPECT_EQ(dialogs.Texts(), QStringList(3, U("Неверный номер ККМ !!!")));
    EXPECT_EQ(dialogs.notices, QStringList{U("Неверный номер ККМ !!!")});
    EXPECT_EQ(BaseFileName, "Base2.bsd");
    EXPECT_EQ(FSHK1->Edit13->text(), "00000001");
    EXPECT_EQ(FSHK1->DeviceType(), U("ККМ ЭЛВ-200Ф"));
    EXPECT_EQ(FSHK1->StringGrid1->RowCount(), 13); // the range 1..12 of the ЗВН 1.5 before
}

// The base file loses records while a job runs: its final save cannot put the
// rows back, and the job ends with the failure's code instead of 0.
TEST_F(ServerJobsTest, AFinalSaveThatTheFileRefusesEndsTheJobWithCode4)
{
    for (const int records : {0, 2}) {
        SCOPED_TRACE(records);
        sim::Zvn3Model dev("0012");
        for (int i = 0; i < 4; ++i)
            Name(dev.records, i, "NEW");
        CreateBaseFile(dir.BasePath(1));
        Use(dev, "ЗВН 3", 1, 4);
        for (const int job : {id::ReadBase, id::ReadUchet, id::ClearUchet}) {
            ASSERT_TRUE(RunJob(job, {}, [&] {
                QFile::resize(dir.BasePath(1), records * kTovarRecordSize);
            }));
            EXPECT_EQ(started, 1);
            EXPECT_EQ(BaseError, beSerial) << job;
            EXPECT_EQ(OperationStatus, 2);
            EXPECT_EQ(QFile(dir.BasePath(1)).size(), records * kTovarRecordSize);
            if (records > 0)
                EXPECT_EQ(Record(1).Name(), "");
            CreateBaseFile(dir.BasePath(1));
        }
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.Texts().join('|').toStdString();
    }
}

TEST_F(ServerJobsTest, ControlTapesReadWalkedAndTheirSales)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3", 1, 4096);
    SetCell(1, 6, "TEA");
    SetCell(2, 6, "7.00");
    sim::SetKLBlock(dev.klBlocks, dev.klSales, 0, 7, 0x05, 0x03, 0x24,
                    {Sale{0x00, 0x04, 0x00, 0x15, 0x00}, Sale{0x80, 0x05, 0x00, 0x02, 0x50}});
    sim::SetKLBlock(dev.klBlocks, dev.klSales, 1, 0x00FF, 0, 0, 0, {});
    EXPECT_EQ(Call(id::ReadBlockKL).toInt(), 1);
    EXPECT_EQ(BaseError, 0);
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_EQ(Call(id::SlotKLCount).toInt(), 2);
    EXPECT_EQ(FSHK1->StringGrid2->Cells(0, 1), "***");
    EXPECT_EQ(Call(id::SetTopBlockKL).toInt(), 1);
    ASSERT_EQ(Call(id::GetNextBlockKL).toInt(), 1);
    EXPECT_EQ(Call(id::KLNumber).toString(), "7");
    EXPECT_EQ(Call(id::KLDate).toString(), "05.03.24");
    EXPECT_EQ(Call(id::KLKolvo).toString(), "2");
    ASSERT_EQ(Call(id::GetNextBlockKL).toInt(), 1);
    EXPECT_EQ(Call(id::KLNumber).toString(), U("Текущая"));
    EXPECT_EQ(Call(id::KLDate).toString(), "");
    EXPECT_EQ(Call(id::GetNextBlockKL).toInt(), 0);
    EXPECT_EQ(BaseError, 8);
    EXPECT_EQ(Call(id::KLNumber).toString(), U("Текущая"));

    EXPECT_EQ(Call(id::ReadKL, {3}).toInt(), 0);
    EXPECT_EQ(BaseError, 13);
    ASSERT_TRUE(RunJob(id::ReadKL, {"1"}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(BaseError, 0);
    EXPECT_EQ(FSHK1->StringGrid3->RowCount(), 3);
    EXPECT_EQ(Call(id::SetTopTovarKL).toInt(), 1);
    ASSERT_EQ(Call(id::GetNextTovarKL).toInt(), 1);
    EXPECT_EQ(Call(id::Number).toString(), "5");
    ASSERT_EQ(Call(id::GetNextTovarKL).toInt(), 1);
    EXPECT_EQ(Call(id::Number).toString(), "6");
    EXPECT_EQ(Call(id::Name).toString(), "TEA");
    EXPECT_EQ(Call(id::Price).toString(), "7.00");
    EXPECT_EQ(FSHK1->StringGrid3->Cells(4, 2), U("Возврат"));
    EXPECT_EQ(Call(id::GetNextTovarKL).toInt(), 0);
    EXPECT_EQ(BaseError, 8);
    EXPECT_EQ(Call(id::Number).toString(), "6");

    // A block of no purchases: the job ends at its first step.
    ASSERT_TRUE(RunJob(id::ReadKL, {2}));
    EXPECT_EQ(BaseError, 0);
    EXPECT_EQ(FSHK1->StringGrid3->RowCount(), 1);
    EXPECT_EQ(FSHK1->StringGrid3->FixedRows(), 0);
}

TEST_F(ServerJobsTest, ABlockReadThatFailsKeepsTheCountOfTheLastGoodOne)
{
    Hooked<sim::Zvn3Model> dev("0012", true);
    Use(dev, "ЗВН 3+", 1, 10);
    for (int k = 0; k < 4; ++k)
        sim::SetKLBlock(dev.klBlocks, dev.klSales, k, uint16_t(k + 1), 0x01, 0x01, 0x24, {});
    ASSERT_EQ(Call(id::ReadBlockKL).toInt(), 1);
    EXPECT_EQ(Call(id::SlotKLCount).toInt(), 4);
    const int before = dev.frames;
    dev.hook = [&](int n) {
        if (n == before + 2)
            dev.faults.silent = true; // from the third block on
    };
    EXPECT_EQ(Call(id::ReadBlockKL).toInt(), 0);
    EXPECT_EQ(BaseError, 4);
    EXPECT_EQ(FSHK1->StringGrid2->RowCount(), 3);
    EXPECT_EQ(Call(id::SlotKLCount).toInt(), 4);
    EXPECT_EQ(OperationStatus, 2);
}

// The operator's base choice, an Enter in a range field and a base-file load
// that come while ReadBlockKL serves messages between its blocks: the window's
// device commands are closed to them as in a job, the load leaves the port held,
// and no other client's job starts beside the read.
TEST_F(ServerJobsTest, ABlockReadKeepsTheWindowAndTheBaseAsTheyWere)
{
    Hooked<sim::Zvn3Model> dev("0012");
    Use(dev, "ЗВН 3", 1, 10);
    for (int k = 0; k < 3; ++k)
        sim::SetKLBlock(dev.klBlocks, dev.klSales, k, uint16_t(k + 1), 0x01, 0x01, 0x24, {});
    struct During {
        bool choice = true, range = true, tools = true;
        int statusAfterLoad = 0, job = -1, code = -1;
    } seen;
    dev.hook = [&](int n) {
        if (n != 2)
            return;
        QTimer::singleShot(0, FSHK1, [&] {
            seen.choice = FSHK1->Button1->isEnabled();
            seen.range = FSHK1->Panel6->isEnabled() && FSHK1->Edit11->isEnabled();
            seen.tools = FSHK1->ToolBar1->isEnabled() || FSHK1->ActionsMM->isEnabled();
            FSHK1->Button1->click(); // the base choice: nothing opens
            FSHK1->ReadBase();
            seen.statusAfterLoad = OperationStatus;
            seen.job = Call(id::ReadBase).toInt();
            seen.code = BaseError;
        });
    };
    ASSERT_EQ(Call(id::ReadBlockKL).toInt(), 1);
    EXPECT_FALSE(seen.choice);
    EXPECT_FALSE(seen.range);
    EXPECT_FALSE(seen.tools);
    EXPECT_EQ(seen.statusAfterLoad, 1);
    EXPECT_EQ(seen.job, 0);
    EXPECT_EQ(seen.code, 1);
    EXPECT_TRUE(dialogs.shown.empty()); // the base-slot dialog was not shown
    EXPECT_EQ(Call(id::SlotKLCount).toInt(), 3);
    EXPECT_EQ(dev.frames, 4); // three blocks and the end marker, no record
    EXPECT_EQ(BaseFileName, "Base1.bsd");
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_TRUE(FSHK1->Button1->isEnabled());
    EXPECT_TRUE(FSHK1->Panel6->isEnabled());
    EXPECT_TRUE(FSHK1->ToolBar1->isEnabled());
}

// The fields hold a change nobody applied: the job takes the rows the table shows,
// and its end saves every one of them to its own record.
TEST_F(ServerJobsTest, AJobStartedOverAnUnappliedRangeSavesEveryRowItHandled)
{
    struct Case {
        int dispid;
        const char *name1, *uchet1; // what record 1 holds afterwards
    };
    const Case cases[] = {
        {id::ReadBase, "D1", "0.500"},
        {id::ReadUchet, "F1", "1.000"},
        {id::ClearUchet, "F1", "0.000"},
    };
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3", 1, 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dispid);
        for (int k = 1; k <= 10; ++k) {
            Name(dev.records, k - 1, ("D" + std::to_string(k)).c_str());
            dev.uchet.At(k - 1)[1] = uint8_t(k / 10);
            dev.uchet.At(k - 1)[2] = uint8_t((k % 10) << 4); // k.000
        }
        FSHK1->Edit11->setText("1");
        FSHK1->Button3Click();
        for (int r = 1; r <= 8; ++r) {
            FSHK1->StringGrid1->SetCells(1, r, "F" + QString::number(r));
            SetCell(5, r, "0.500");
        }
        FSHK1->WriteBase();
        const QByteArray before = dir.Read("Base/Base1.bsd");
        FSHK1->Edit11->setText("3"); // typed, not applied
        ASSERT_TRUE(RunJob(c.dispid));
        EXPECT_EQ(BaseError, 0);
        for (int k = 1; k <= 8; ++k) {
            const QString name = QString(c.name1).left(1) + QString::number(k);
            EXPECT_EQ(Record(k).Name().trimmed(), name) << k;
            EXPECT_EQ(Cell(1, k).trimmed(), name) << k;
            const QString uchet = c.uchet1 == QString("1.000") ? QString("%1.000").arg(k) : QString(c.uchet1);
            EXPECT_EQ(Record(k).Uchet(), uchet) << k;
        }
        EXPECT_EQ(dir.Read("Base/Base1.bsd").mid(8 * kTovarRecordSize), before.mid(8 * kTovarRecordSize));
        EXPECT_TRUE(FSHK1->Button3->isEnabled()); // the typed change is still the operator's to apply
    }
}

// A ЗВН 1.5 table that does not start at a page (loaded under another type) has
// no row for every record of the pages: the job is refused and the device is not
// touched.
TEST_F(ServerJobsTest, APageJobOverRowsThatAreNotItsPagesIsRefused)
{
    sim::Zvn15Model dev("0012");
    Use(dev, "ЗВН 3", 6, 12);
    Zvn_select->ComboBox[0]->setEditText(U("ЗВН 1.5"));
    FSHK1->SelectZvn();
    FSHK1->Edit1->setText("0012");
    ApplyLineSettings(U("ЗВН 1.5"), false);
    ASSERT_EQ(Cell(0, 1), "6");
    const QByteArray before = dir.Read("Base/Base1.bsd");
    for (int member : {id::ReadBase, id::WriteBase}) {
        SCOPED_TRACE(member);
        ASSERT_TRUE(RunJob(member));
        EXPECT_EQ(started, 0);
        EXPECT_EQ(BaseError, 3);
        EXPECT_EQ(OperationStatus, 2);
        EXPECT_TRUE(FSHK1->ToolBar1->isEnabled());
    }
    EXPECT_TRUE(dev.framesReceived.empty());
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), before);
    // The accounting jobs go record by record and pair with the rows as they are.
    ASSERT_TRUE(RunJob(id::ReadUchet));
    EXPECT_EQ(BaseError, 0);
}

// Closing the base-slot dialog switches the base: while it is open no device
// member starts, so no job runs beneath the switch; choosing a slot still works.
TEST_F(ServerJobsTest, NoDeviceMemberStartsWhileTheBaseSlotDialogIsOpen)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3", 1, 4);
    std::vector<int> results, codes;
    int selected = -1;
    dialogs.PushModal([&](QDialog *) {
        for (int member : {id::ReadBase, id::WriteBase, id::ReadUchet, id::ClearUchet, id::ReadBlockKL}) {
            results.push_back(Call(member).toInt());
            codes.push_back(BaseError);
        }
        selected = Call(id::SelectBase, {1}).toInt();
        return mrOk;
    });
    FSHK1->Button1Click();
    EXPECT_EQ(results, std::vector<int>(5, 0));
    EXPECT_EQ(codes, std::vector<int>(5, 1));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(JobThreadRunning());
    EXPECT_TRUE(dev.framesReceived.empty());
    EXPECT_EQ(OperationStatus, 2);
    // Once it is closed, jobs start again.
    FSHK1->Edit1->setText("0012");
    ASSERT_TRUE(RunJob(id::ReadUchet));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(BaseError, 0);
}

// The program's end closes the base-slot dialog: no base is loaded after it, so
// a base file that went meanwhile is not made anew on the way out.
TEST_F(ServerJobsTest, TheProgramsEndDuringTheBaseSlotDialogLoadsNoBase)
{
    const QString file = dir.Path() + "Base/Base1.bsd";
    dialogs.PushModal([&](QDialog *) {
        QFile::remove(file);
        BeginProgramEnd();
        return mrOk;
    });
    FSHK1->Button1Click();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(dialogs.shown.size(), 1u); // the dialog itself, no message after it
    EXPECT_EQ(OperationStatus, 2);
}

} // namespace
