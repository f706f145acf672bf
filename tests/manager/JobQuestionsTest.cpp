// A device command and its question are one unit: while the question is open
// nothing else reaches the device, the program's end is no consent, and a
// command given during a bar-code poll runs after it. Through the real main
// window on the simulated line.
#include "JobsFixture.h"

#include <QtTest/QTest>

#include "TReadKLWarning.h"
#include "TVV_shk.h"

using namespace elv;
using namespace elv::test;

namespace {

using Sale = std::array<uint8_t, 5>;

class JobQuestions : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        warning = std::make_unique<TReadKLWarning>();
        Use(dev, "ЗВН 3", "1", "4");
        // One closed tape with two sales, and the open one.
        sim::SetKLBlock(dev.klBlocks, dev.klSales, 0, 7, 0x05, 0x03, 0x24,
                        {Sale{0x00, 0x01, 0x00, 0x15, 0x00}, Sale{0x00, 0x02, 0x00, 0x02, 0x50}});
        sim::SetKLBlock(dev.klBlocks, dev.klSales, 1, 0x00FF, 0, 0, 0, {});
        dev.records.At(0)[19] = 'A';
        window->SetControlTapeCommands(true);
        window->WarningMM->setChecked(true);
    }
    void TearDown() override
    {
        warning.reset();
        JobsTest::TearDown();
    }

    // A command with one question, and how the test answers it so that the
    // command goes on; what runs meanwhile is given as "during".
    struct Command {
        const char *name;
        void (TFSHK1::*handler)();
        bool reminder; // the question is the control-tape reminder
        bool blocksFirst; // the block list is read before
    };
    void Answer(const Command &c, int result, const std::function<void()> &during)
    {
        if (!c.reminder) {
            dialogs.PushDuring(result, during);
            return;
        }
        dialogs.PushModal([this, during](QDialog *) {
            during();
            warning->Button1->click(); // "Ok"
            return int(mrOk);
        });
    }
    void Prepare(const Command &c)
    {
        if (c.blocksFirst)
            window->ReadKLInfoMMClick();
        bench->line.sent.clear();
        dev.frames = 0;
        dialogs.Clear();
    }

    static const std::vector<Command> &Commands()
    {
        static const std::vector<Command> all = {
            {"read", &TFSHK1::SpeedButton1Click, false, false},
            {"write", &TFSHK1::SpeedButton2Click, false, false},
            {"reset", &TFSHK1::SpeedButton3Click, false, false},
            {"the reminder before a tape", &TFSHK1::ReadKlMMClick, true, true},
            {"clear the tapes", &TFSHK1::ClearKLMMClick, false, false},
        };
        return all;
    }

    Hooked<sim::Zvn3Model> dev{"0012"};
    std::unique_ptr<TReadKLWarning> warning;
};

TEST_F(JobQuestions, NothingReachesTheDeviceWhileTheQuestionIsOpenAndTheCommandThenRuns)
{
    for (const Command &c : Commands()) {
        SCOPED_TRACE(c.name);
        Prepare(c);
        int status = 0;
        size_t sentDuring = 99;
        Answer(c, mrYes, [&] {
            status = OperationStatus;
            // Every other device command of the window is ignored meanwhile.
            window->SpeedButton4Click();
            window->ReadKLInfoMMClick();
            window->ClearKLMMClick();
            sentDuring = bench->line.sent.size();
        });
        (window.get()->*c.handler)();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(sentDuring, 0u);
        EXPECT_GT(dev.frames, 0); // the confirmed command ran
        EXPECT_EQ(OperationStatus, 2);
        EXPECT_TRUE(window->ToolBar1->isEnabled());
    }
    EXPECT_EQ(dev.klBlocks.At(0)[0], 0xFF); // the clear went through once confirmed
}

// The last release of an automation start, or the close-down, ends the program
// while the question is open: its answer is No, nothing is sent, the tapes stay.
TEST_F(JobQuestions, TheProgramsEndDuringTheQuestionIsNoAndSendsNothing)
{
    window->CheckBox1->setChecked(true);
    for (const Command &c : Commands()) {
        SCOPED_TRACE(c.name);
        ResetProgramEnd();
        Prepare(c);
        const QByteArray file = BaseFile();
        Answer(c, mrYes, [] { BeginProgramEnd(); });
        (window.get()->*c.handler)();
        EXPECT_TRUE(bench->line.sent.empty());
        EXPECT_EQ(dev.frames, 0);
        EXPECT_EQ(OperationStatus, 2);
        EXPECT_TRUE(window->Gauge1->isHidden());
        EXPECT_EQ(BaseFile(), file);
        EXPECT_EQ(dev.klBlocks.At(0)[0], 7);
        // Once the end has begun no command starts, and no question is asked.
        dialogs.Clear();
        for (void (TFSHK1::*h)() : {&TFSHK1::SpeedButton1Click, &TFSHK1::SpeedButton4Click,
                                    &TFSHK1::ReadKLInfoMMClick, &TFSHK1::ClearKLMMClick})
            (window.get()->*h)();
        EXPECT_TRUE(bench->line.sent.empty());
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// A job that runs when the end begins stops at its next record, as after "Стоп".
TEST_F(JobQuestions, TheProgramsEndStopsARunningJobAtItsNextRecord)
{
    dev.hook = [](int n) {
        if (n == 2)
            BeginProgramEnd();
    };
    window->SpeedButton4Click();
    EXPECT_EQ(dev.frames, 2);
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_EQ(dialogs.Texts().filter(U("Ошибка")).size(), 0);
}

// A base-file load inside a command that holds the port (the range applied by a
// control-tape read, a base chosen) leaves the port held.
TEST_F(JobQuestions, ABaseFileLoadLowersOnlyTheBusyStateItRaised)
{
    for (int before : {1, 2}) {
        SCOPED_TRACE(before);
        OperationStatus = before;
        window->Edit12->setText("3");
        window->Button3Click();
        EXPECT_EQ(window->StringGrid1->RowCount(), 4);
        EXPECT_EQ(OperationStatus, before);
    }
    OperationStatus = 2;
}

// A command clicked while the bar-code poll waits for the device is not lost:
// it runs once the poll is over, and the next tick waits for it.
TEST_F(JobQuestions, ACommandGivenDuringABarcodePollRunsAfterIt)
{
    TVV_shk shk;
    shk.Timer1->stop();
    window->SpeedButton5Click(); // the window opens at the next tick
    struct Case {
        const char *name;
        QAction *item;
        int frames; // the poll's own, then the command's
    };
    const Case cases[] = {
        {"accounting read", window->SpeedButton4, 1 + 4},
        {"block list", window->ReadKLInfoMM, 1 + 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev.frames = 0;
        bool duringPoll = false;
        const QMetaObject::Connection seen =
            QObject::connect(c.item, &QAction::triggered, [&] { duringPoll = ShkPollActive == 1; });
        dev.hook = [&](int n) {
            if (n == 1) // the poll's request: the click comes while its reply is awaited
                QTimer::singleShot(0, window.get(), [&] { c.item->trigger(); });
        };
        shk.Timer1Timer();
        shk.Timer1->stop();
        QObject::disconnect(seen);
        dev.hook = nullptr;
        EXPECT_TRUE(duringPoll);
        EXPECT_EQ(dev.frames, 1);
        // The next tick leaves the port to the command.
        shk.Timer1Timer();
        EXPECT_EQ(dev.frames, 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dev.frames == c.frames && OperationStatus == 2; }, 5000));
        EXPECT_FALSE(window->CommandAfterPoll());
    }
    EXPECT_EQ(window->StringGrid2->RowCount(), 3); // the closed tape and the open one
    ShkInputState = 0;
}

} // namespace
