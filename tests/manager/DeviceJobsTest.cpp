// The four device jobs of the main window against the device models over the
// simulated line, in virtual time: the step commands per type, the attempts, the
// three ends and what the base file holds after them, the cash-register lock, the
// set-up refusals and the chained accounting read.
#include <QFile>

#include "JobsFixture.h"

using namespace elv;
using namespace elv::test;

namespace {

enum class Job { Read, Write, Uchet, Reset };

// Starts a job as its tool button does; the read's question is answered No
// unless the test queued another answer.
void RunJob(TFSHK1 &w, ScriptedDialogs &d, Job job)
{
    switch (job) {
    case Job::Read:
        if (d.answers.empty())
            d.Push(mrNo);
        w.SpeedButton1Click();
        break;
    case Job::Write: w.SpeedButton2Click(); break;
    case Job::Uchet: w.SpeedButton4Click(); break;
    case Job::Reset: w.SpeedButton3Click(); break;
    }
}

// The frames a model received: address-parity frames whole, marker frames from
// their command byte (command, B and C, low bytes first).
std::vector<Bytes> Frames(const std::vector<std::vector<uint8_t>> &frames, bool marker, size_t keep)
{
    std::vector<Bytes> out;
    for (const auto &f : frames) {
        const size_t from = marker ? 4 : 0;
        out.emplace_back(f.begin() + long(from), f.begin() + long(std::min(f.size(), from + keep)));
    }
    return out;
}

struct StepCase {
    const char *model;
    const char *type;
    Job job;
    const char *start, *end;
    std::vector<Bytes> frames; // their first bytes, in order
};

} // namespace

TEST_F(JobsTest, EachJobSendsTheStepCommandOfItsTypePerRecordOrPage)
{
    const std::vector<StepCase> cases = {
        // ЗВН 1.5/1.5в: marker frames (command, B, C); pages for the base, records
        // for the accounting. The range 5 to 8 is page 1, device index 4.
        {"zvn15:0012", "ЗВН 1.5", Job::Read, "5", "8", {{3, 4, 0, 0, 0}}},
        {"zvn15v:0012", "ЗВН 1.5в", Job::Write, "5", "12", {{4, 4, 0, 0, 0}, {4, 8, 0, 0, 0}}},
        {"zvn15:0012", "ЗВН 1.5", Job::Uchet, "5", "8",
         {{1, 4, 0, 1, 0}, {1, 5, 0, 1, 0}, {1, 6, 0, 1, 0}, {1, 7, 0, 1, 0}}},
        {"zvn15:0012", "ЗВН 1.5", Job::Reset, "1", "4",
         {{2, 0, 0, 1, 0}, {2, 1, 0, 1, 0}, {2, 2, 0, 1, 0}, {2, 3, 0, 1, 0}}},
        // ЗВН 3 and 3+: the 1-based record number goes out as index n - 1.
        {"zvn3:0012", "ЗВН 3", Job::Read, "3", "4", {{3, 3, 2, 0}, {3, 3, 3, 0}}},
        {"zvn3:0012", "ЗВН 3", Job::Write, "3", "4", {{0x23, 4, 2, 0}, {0x23, 4, 3, 0}}},
        {"zvn3:0012", "ЗВН 3", Job::Uchet, "3", "3", {{4, 1, 2, 0, 1}}},
        {"zvn3:0012", "ЗВН 3", Job::Reset, "3", "3", {{4, 2, 2, 0, 1}}},
        {"zvn3plus:0012", "ЗВН 3+", Job::Read, "12287", "12288", {{3, 3, 0xFE, 0x2F}, {3, 3, 0xFF, 0x2F}}},
        // ЗВН 200: 0-based reads, the write takes the record number and sends n - 1.
        {"zvn200:0012", "ЗВН 200", Job::Read, "3", "3", {{3, 3, 2, 0}}},
        {"zvn200:0012", "ЗВН 200", Job::Write, "3", "3", {{0x26, 4, 2, 0}}},
        {"zvn200:0012", "ЗВН 200", Job::Uchet, "3", "3", {{4, 1, 2, 0, 1}}},
        {"zvn200:0012", "ЗВН 200", Job::Reset, "3", "3", {{4, 2, 2, 0, 1}}},
        // ЗВН 2.0.
        {"zvn20:0012", "ЗВН 2.0", Job::Read, "3", "4", {{3, 3, 2, 0}, {3, 3, 3, 0}}},
        {"zvn20:0012", "ЗВН 2.0", Job::Write, "3", "3", {{0x1B, 4, 2, 0}}},
        {"zvn20:0012", "ЗВН 2.0", Job::Uchet, "3", "3", {{3, 1, 2, 0}}},
        {"zvn20:0012", "ЗВН 2.0", Job::Reset, "3", "3", {{3, 2, 2, 0}}},
        // The cash register.
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", Job::Read, "3", "4", {{3, 2, 2, 0}, {3, 2, 3, 0}}},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", Job::Write, "3", "3", {{0x23, 1, 2, 0}}},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", Job::Uchet, "3", "3", {{4, 4, 2, 0, 4}}},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", Job::Reset, "3", "3", {{8, 3, 2, 0, 4}}},
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(int(c.job)) + " " + c.start);
        TearDown();
        SetUp();
        auto dev = sim::MakeModel(c.model);
        Use(*dev, c.type, c.start, c.end);
        RunJob(*window, dialogs, c.job);
        EXPECT_EQ(dialogs.Texts().size(), c.job == Job::Uchet ? 0 : 1) << dialogs.Texts().join("|").toStdString();
        const bool marker = dynamic_cast<sim::MarkerDevice *>(dev.get()) != nullptr;
        const auto &received = marker ? static_cast<sim::MarkerDevice &>(*dev).framesReceived
                                      : static_cast<sim::ParityDevice &>(*dev).framesReceived;
        EXPECT_EQ(Frames(received, marker, c.frames.front().size()), c.frames);
        ExpectIdle();
    }
}

namespace {

struct RoundTrip {
    const char *model;
    const char *type;
    const char *start, *end;
    QStringList row;      // columns 1 to 7 written
    QStringList readBack; // what the read puts there
};

} // namespace

TEST_F(JobsTest, ATableWrittenAndReadBackComesBackAsTheDeviceKeepsIt)
{
    const QString pad12 = QString(8, ' '), pad17 = QString(13, ' ');
    const std::vector<RoundTrip> cases = {
        {"zvn15v:0012", "ЗВН 1.5в", "1", "4", {U("Хлеб"), "12.50", "3", "0123", "0.000", "1", "0"},
         {U("ХЛЕБ") + pad12, "12.50", "3", "0123", "0.000", "1", "0"}},
        {"zvn3:0012", "ЗВН 3", "1", "1", {U("Хлеб"), "1234567.89", "7", "0123", "0.000", "1", "0"},
         {U("ХЛЕБ") + pad12, "1234567.89", "7", "123", "0.000", "1", "0"}},
        {"zvn200:0012", "ЗВН 200", "1", "1", {U("Молоко пастериз"), "12.50", "5", "46012", "0.000", "9", "1"},
         {U("МОЛОКО ПАСТЕРИЗ") + "  ", "12.50", "5", "46012", "0.000", "9", "1"}},
        {"zvn20:0012", "ЗВН 2.0", "1", "1", {U("Хлеб"), "12.50", "3", "0123", "0.000", "5", "0"},
         {U("ХЛЕБ") + pad12, "12.50", "3", "123", "0.000", "0", "0"}}, // column 6 not touched
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", "1", "1", {U("Хлеб"), "12.50", "3", "0123", "0.000", "4", "0"},
         {U("Хлеб") + QString(12, ' '), "12.50", "3", "123", "0.000", "4", "0"}},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.type);
        TearDown();
        SetUp();
        auto dev = sim::MakeModel(c.model);
        Use(*dev, c.type, c.start, c.end);
        const int rows = window->Edit12->text().toInt() - window->Edit11->text().toInt() + 1;
        for (int r = 1; r <= rows; ++r)
            SetRow(r, c.row);
        const QByteArray before = BaseFile();
        RunJob(*window, dialogs, Job::Write);
        EXPECT_EQ(BaseFile(), before); // a write leaves the base file alone
        for (int r = 1; r <= rows; ++r)
            SetRow(r, {"", "0.00", "1", "", "0.000", "0", "0"});
        RunJob(*window, dialogs, Job::Read);
        EXPECT_EQ(dialogs.Texts().size(), 2u) << dialogs.Texts().join("|").toStdString();
        for (int r = 1; r <= rows; ++r) {
            EXPECT_EQ(Row(r), c.readBack) << r;
            EXPECT_EQ(FileRecord(r).fields[0], c.readBack[0]); // saved by the read
        }
        ExpectIdle();
    }
}

TEST_F(JobsTest, EachStepIsTriedFiveTimesButTheZvn15AccountingReadOnce)
{
    struct Case {
        const char *model, *type;
        Job job;
        int missed;
        bool ok;
        const char *message;
    };
    const Case cases[] = {
        {"zvn3:0012", "ЗВН 3", Job::Read, 4, true, ""},
        {"zvn3:0012", "ЗВН 3", Job::Read, 5, false, "Ошибка RS-232 или неверный номер ЗВН 3"},
        {"zvn3:0012", "ЗВН 3", Job::Uchet, 4, true, ""},
        {"zvn3:0012", "ЗВН 3", Job::Uchet, 5, false, "Ошибка RS-232 или неверный номер ЗВН 3(+)"},
        {"zvn200:0012", "ЗВН 200", Job::Write, 5, false, "Ошибка RS-232 или неверный номер прибора"},
        {"zvn20:0012", "ЗВН 2.0", Job::Uchet, 5, false, "Ошибка RS-232 или неверный номер ЗВН 2"},
        {"zvn20:0012", "ЗВН 2.0", Job::Reset, 4, true, ""},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", Job::Read, 5, false, "Ошибка RS-232 или неверный номер ККМ"},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", Job::Reset, 5, false, "Ошибка RS-232 или неверный номер ККМ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.missed));
        TearDown();
        SetUp();
        auto dev = sim::MakeModel(c.model);
        Use(*dev, c.type, "1", "1");
        dev->faults.missFrames = c.missed;
        RunJob(*window, dialogs, c.job);
        const QString last = dialogs.LastText();
        if (c.ok)
            EXPECT_NE(last.left(9), U("Ошибка RS")) << last.toStdString();
        else
            EXPECT_EQ(last, U(c.message));
        ExpectIdle();
    }

    // ЗВН 1.5: one bad accounting reply ends the job at once.
    TearDown();
    SetUp();
    sim::Zvn15Model zvn15("0012");
    Use(zvn15, "ЗВН 1.5", "1", "4");
    zvn15.faults.wrongChecksum = true;
    RunJob(*window, dialogs, Job::Uchet);
    EXPECT_EQ(zvn15.framesReceived.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), U("Ошибка RS-232 или неверный номер ЗВН 1.5"));
    ExpectIdle();
}

TEST_F(JobsTest, TheBaseFileIsWrittenByTheReadsAndTheResetButNotAfterAFailure)
{
    // A read that fails at record 3: records 1 and 2 are in the table only.
    Hooked<sim::Zvn3Model> dev("0012");
    Use(dev, "ЗВН 3", "1", "4");
    for (int i = 0; i < 4; ++i)
        dev.records.At(i)[19] = 'A' + i; // names A, B, C, D
    const QByteArray before = BaseFile();
    // A fault switched on while a frame is answered holds from the next frame on.
    dev.hook = [&](int n) {
        if (n == 2)
            dev.faults.silent = true;
    };
    RunJob(*window, dialogs, Job::Read);
    EXPECT_EQ(dialogs.LastText(), U("Ошибка RS-232 или неверный номер ЗВН 3"));
    EXPECT_EQ(window->StringGrid1->Cells(1, 2).trimmed(), "B");
    EXPECT_EQ(window->StringGrid1->Cells(1, 3), "");
    EXPECT_EQ(BaseFile(), before);
    ExpectIdle();

    // "Стоп" during the read: the rows read so far stay and the base file is
    // written over the whole range, the rows not reached as the file gave them.
    dev.faults.silent = false;
    dev.frames = 0;
    dev.hook = [&](int n) {
        if (n == 2)
            ClickStopSoon();
    };
    RunJob(*window, dialogs, Job::Read);
    EXPECT_EQ(FileRecord(1).Name().trimmed(), "A");
    EXPECT_EQ(FileRecord(2).Name().trimmed(), "B");
    EXPECT_EQ(FileRecord(3).Name(), "");
    EXPECT_EQ(dev.frames, 2);
    ExpectIdle();

    // A reset that fails at record 3: records 1 and 2 show 0.000 in the table,
    // the base file keeps their old values.
    for (int r = 1; r <= 4; ++r)
        window->StringGrid1->SetCells(5, r, "7.000");
    window->WriteBase();
    dev.frames = 0;
    dev.hook = [&](int n) {
        if (n == 2)
            dev.faults.silent = true;
    };
    RunJob(*window, dialogs, Job::Reset);
    EXPECT_EQ(dialogs.LastText(), U("Ошибка RS-232 или неверный номер прибора"));
    EXPECT_EQ(window->StringGrid1->Cells(5, 2), "0.000");
    EXPECT_EQ(window->StringGrid1->Cells(5, 3), "7.000");
    EXPECT_EQ(FileRecord(1).Uchet(), "7.000");
    ExpectIdle();

    // A finished accounting read saves the table.
    dev.faults.silent = false;
    dev.hook = nullptr;
    dev.uchet.At(1)[1] = 0x01;
    dev.uchet.At(1)[2] = 0x25; // 00 01 25 00: 12.500
    RunJob(*window, dialogs, Job::Uchet);
    EXPECT_EQ(window->StringGrid1->Cells(5, 2), "12.500");
    EXPECT_EQ(FileRecord(2).Uchet(), "12.500");
    ExpectIdle();
}

TEST_F(JobsTest, TheLockIsSentAroundWriteAndResetWhereTheTypeHasOne)
{
    struct Case {
        const char *type;
        Job job;
        bool fails;
    };
    // ЗВН 1.5: KkmLock and KkmUnlock frames; ЗВН 2.0: commands 6 and 7; ЗВН 3 none,
    // also when the write fails. A failing ЗВН 1.5 write fails at its third page.
    for (const Case &c : {Case{"ЗВН 1.5", Job::Write, false}, Case{"ЗВН 1.5", Job::Write, true},
                          Case{"ЗВН 1.5", Job::Reset, false}, Case{"ЗВН 1.5", Job::Uchet, false},
                          Case{"ЗВН 2.0", Job::Write, true}, Case{"ЗВН 2.0", Job::Reset, false},
                          Case{"ЗВН 3", Job::Write, true}, Case{"ЗВН 3", Job::Reset, false}}) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(int(c.job)) + (c.fails ? " fails" : ""));
        TearDown();
        SetUp();
        const std::string t = c.type;
        HookedZvn15 z15("0012");
        Hooked<sim::Zvn20Model> z20("0012");
        Hooked<sim::Zvn3Model> z3("0012");
        sim::DeviceModel &dev = t == "ЗВН 1.5" ? static_cast<sim::DeviceModel &>(z15)
                                : t == "ЗВН 2.0" ? static_cast<sim::DeviceModel &>(z20)
                                                 : static_cast<sim::DeviceModel &>(z3);
        Use(dev, c.type, "1", "12", "0012", "12345678");
        window->CheckBox1->setChecked(true);
        z15.kkmNumber16 = 0x5678;
        int pages = 0;
        if (c.fails) {
            z15.onData = [&](sim::Reply &r) {
                if (++pages >= 3)
                    r.bytes[0] = 0;
            };
            z20.faults.wrongAck = z3.faults.wrongAck = true;
        }
        RunJob(*window, dialogs, c.job);
        if (c.fails) {
            EXPECT_EQ(dialogs.LastText(), U("Ошибка RS-232 или неверный номер прибора"));
        }
        if (t == "ЗВН 1.5") {
            std::vector<Bytes> expected;
            if (c.job != Job::Uchet)
                expected = {{0x0A, 6, 0, 0, 0x78, 0x56, 0x21}, {0x0A, 6, 1, 0, 0x78, 0x56, 0x20}};
            EXPECT_EQ(z15.lockFramesReceived, expected);
            EXPECT_FALSE(z15.kkmLocked);
            if (c.fails) {
                EXPECT_EQ(pages, 2 + 5);
            }
        } else {
            const auto &frames = t == "ЗВН 2.0" ? z20.framesReceived : z3.framesReceived;
            std::vector<uint8_t> locks;
            for (const auto &f : frames)
                if (f.size() == 5 && (f[1] == 6 || f[1] == 7))
                    locks.push_back(f[1]);
            const std::vector<uint8_t> expected = t == "ЗВН 2.0" ? std::vector<uint8_t>{6, 7} : std::vector<uint8_t>{};
            EXPECT_EQ(locks, expected);
        }
        ExpectIdle();
    }
}
