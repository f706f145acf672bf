// Set-up refusals, the chained accounting read, the ЗВН 2.0 read's own
// messages, cells that do not convert, and a device or port that goes away in
// the middle of a job, through the real main window on the simulated line.
#include "JobsFixture.h"

using namespace elv;
using namespace elv::test;

TEST_F(JobsTest, ACommandThatEndsBeforeTheJobSendsNothingAndDisablesNothing)
{
    sim::Zvn15Model dev("0012");
    Use(dev, "ЗВН 1.5", "1", "8", "0012", "12345678");
    window->CheckBox1->setChecked(true);
    struct Case {
        const char *what;
        std::function<void()> prepare;
        void (TFSHK1::*command)();
        int dialogsShown;
    };
    const Case cases[] = {
        {"busy", [] { OperationStatus = 1; }, &TFSHK1::SpeedButton2Click, 0},
        {"bar-code poll", [] { ShkPollActive = 1; }, &TFSHK1::SpeedButton1Click, 0},
        {"read cancelled", [this] { dialogs.Push(mrCancel); }, &TFSHK1::SpeedButton1Click, 1},
        {"write: No", [this] { dialogs.Push(mrNo); }, &TFSHK1::SpeedButton2Click, 1},
        {"reset: No", [this] { dialogs.Push(mrNo); }, &TFSHK1::SpeedButton3Click, 1},
        {"bad device number", [this] { window->Edit1->setText("0000"); }, &TFSHK1::SpeedButton4Click, 1},
        {"range out of bounds", [this] { window->Edit12->setText("5000"); }, &TFSHK1::SpeedButton2Click, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.Clear();
        StopRequested = 1;
        c.prepare();
        const int status = OperationStatus;
        (window.get()->*c.command)();
        EXPECT_EQ(int(dialogs.shown.size()), c.dialogsShown) << dialogs.Texts().join("|").toStdString();
        EXPECT_TRUE(dev.framesReceived.empty());
        EXPECT_TRUE(dev.lockFramesReceived.empty()); // no lock before a failed range check
        EXPECT_EQ(OperationStatus, status);
        EXPECT_TRUE(window->ToolBar1->isEnabled() || c.dialogsShown == 2);
        EXPECT_TRUE(window->Gauge1->isHidden());
        EXPECT_EQ(StopRequested, c.dialogsShown ? 0 : 1); // only a refusal leaves it alone
        OperationStatus = 2;
        ShkPollActive = 0;
        window->Edit1->setText("0012");
    }
    // The range message reset the fields.
    EXPECT_EQ(window->Edit12->text(), "4096");
}

// The command holds the port from before its question: no other job starts
// while the question is open, and the confirmed one then runs alone.
TEST_F(JobsTest, NoOtherJobStartsWhileTheQuestionIsOpen)
{
    sim::Zvn20Model dev("0012");
    Use(dev, "ЗВН 2.0", "1", "2");
    window->CheckBox1->setChecked(true);
    size_t framesDuring = 99;
    dialogs.PushDuring(mrYes, [&] {
        EXPECT_EQ(OperationStatus, 1);
        window->SpeedButton4Click();
        framesDuring = dev.framesReceived.size();
    });
    window->SpeedButton2Click();
    EXPECT_EQ(framesDuring, 0u); // neither the lock nor a record of the other job
    EXPECT_EQ(dev.framesReceived.size(), 4u); // lock, two records, unlock
    EXPECT_EQ(dialogs.shown.size(), 1u);
    ExpectIdle();
}

TEST_F(JobsTest, YesToTheQuestionReadsTheAccountingOfTheSameRangeAfterTheBase)
{
    Hooked<sim::Zvn3Model> dev("0012");
    Use(dev, "ЗВН 3", "1", "2");
    dev.uchet.At(1)[2] = 0x25; // record 2: 00 00 25 00, 2.500
    QStringList captions;
    std::vector<int> statuses;
    dev.hook = [&](int) {
        captions << window->Label2->text();
        statuses.push_back(OperationStatus);
    };
    dialogs.Push(mrYes);
    window->SpeedButton1Click();
    EXPECT_EQ(captions, (QStringList{U("Чтение базы"), U("Чтение базы"), U("Чтение учета"), U("Чтение учета")}));
    EXPECT_EQ(statuses, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(window->StringGrid1->Cells(5, 2), "2.500");
    EXPECT_EQ(FileRecord(2).Uchet(), "2.500");
    EXPECT_EQ(ReadUchetAfterBase, 0);
    ExpectIdle();

    // A stop during the base read skips the accounting read.
    dev.frames = 0;
    captions.clear();
    dev.hook = [&](int) { ClickStopSoon(); };
    dialogs.Push(mrYes);
    window->SpeedButton1Click();
    EXPECT_EQ(dev.frames, 1);
    ExpectIdle();
}

TEST_F(JobsTest, OneRecordRangeAndPageNumbersOfZvn15)
{
    Hooked<sim::Zvn3Model> dev("0012");
    Use(dev, "ЗВН 3", "7", "7");
    int maximum = -1, value = -1;
    dev.hook = [&](int) {
        maximum = window->Gauge1->maximum();
        value = window->Gauge1->value();
    };
    window->SpeedButton4Click();
    // An empty gauge, not Qt's moving busy bar of a maximum 0.
    EXPECT_GT(maximum, window->Gauge1->minimum());
    EXPECT_EQ(value, 0);
    EXPECT_EQ(window->Gauge1->value(), 100); // shown full at the end
    EXPECT_EQ(dev.frames, 1);

    TearDown();
    SetUp();
    HookedZvn15 z15("0012");
    Use(z15, "ЗВН 1.5", "1", "8");
    std::vector<std::pair<int, int>> pages;
    z15.hook = [&](int) { pages.emplace_back(CurRecord, LastRecord); };
    window->SpeedButton2Click();
    EXPECT_EQ(pages, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_EQ(CurRecord, 1);
    EXPECT_EQ(LastRecord, 8);
}

TEST_F(JobsTest, APageWriteIsSentAgainWholeAfterABadStatus)
{
    HookedZvn15 dev("0012");
    Use(dev, "ЗВН 1.5", "1", "4");
    window->StringGrid1->SetCells(1, 2, U("Сыр"));
    int phases = 0;
    dev.onData = [&](sim::Reply &r) {
        if (++phases == 1)
            r.bytes[0] = 2; // the reply lands where the page was built
    };
    window->SpeedButton2Click();
    ASSERT_EQ(dev.dataReceived.size(), 2u);
    EXPECT_EQ(dev.dataReceived[0], dev.dataReceived[1]);
    EXPECT_EQ(dev.records.At(1)[19], 0x73); // С
    EXPECT_EQ(dialogs.Texts().size(), 1u); // the question only
}

TEST_F(JobsTest, ACellThatDoesNotConvertEndsTheWriteWithItsRowAndColumn)
{
    struct Case {
        const char *model, *type;
        int column;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", 4, "12A4", "Товар 2, столбец \"Штрих-код\": значение \"12A4\" не преобразуется в число"},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", 4, "4601234567890", "Товар 2, столбец \"Штрих-код\": в значении \"4601234567890\" больше 12 цифр"},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", 4, "46012345678A0", "Товар 2, столбец \"Штрих-код\": значение \"46012345678A0\" не преобразуется в число"},
        {"kkm:00000001", "ККМ ЭЛВ-200Ф", 2, "1x.50", "Товар 2, столбец \"Стоимость\": значение \"1x.50\" не преобразуется в число"},
        {"zvn3:0012", "ЗВН 3", 3, "", "Товар 2, столбец \"Отдел\": значение \"\" не преобразуется в число"},
        {"zvn200:0012", "ЗВН 200", 7, "z", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        TearDown();
        SetUp();
        auto dev = sim::MakeModel(c.model);
        Use(*dev, c.type, "1", "3", "0012", "00000001");
        window->StringGrid1->SetCells(c.column, 2, c.text);
        window->SpeedButton2Click();
        if (c.message)
            EXPECT_EQ(dialogs.LastText(), U(c.message));
        else
            EXPECT_TRUE(dialogs.LastText().startsWith(U("Товар 2, столбец"))) << dialogs.LastText().toStdString();
        EXPECT_EQ(dialogs.shown.back().kind, ScriptedDialogs::Kind::MessageDlg);
        // Record 1 went out, record 2 did not, nor anything after it.
        EXPECT_EQ(static_cast<sim::ParityDevice &>(*dev).framesReceived.size(), 1u);
        ExpectIdle();
    }
}

TEST_F(JobsTest, AFailedZvn20ReadTellsDamagedDataFromALineFailure)
{
    sim::Zvn20Model dev("0012");
    Use(dev, "ЗВН 2.0", "1", "2");
    dev.damaged = true;
    window->SpeedButton1Click();
    ASSERT_EQ(dialogs.shown.back().kind, ScriptedDialogs::Kind::MessageBox);
    EXPECT_EQ(dialogs.shown.back().caption, U("Ошибка"));
    EXPECT_EQ(dialogs.LastText(), U("Обнаружены некорректные данные в базе. Необходима перезапись базы."));
    ExpectIdle();

    // A read that gets no reply at all is a line failure, also right after a
    // reply with status 2.
    dev.damaged = false;
    dev.faults.silent = true;
    window->SpeedButton1Click();
    EXPECT_EQ(dialogs.LastText(), U("Ошибка RS-232 или неверный номер прибора."));
    ExpectIdle();
}

TEST_F(JobsTest, ClosingTheMainWindowDuringAJobEndsItAtItsNextStep)
{
    Hooked<sim::Zvn3Model> dev("0012");
    Use(dev, "ЗВН 3", "1", "6");
    for (int i = 0; i < 6; ++i)
        dev.records.At(i)[19] = 'A' + i;
    // The close arrives while the second record's reply is awaited: the port is
    // closed under the step.
    dev.hook = [&](int n) {
        if (n == 2)
            QTimer::singleShot(0, window.get(), [this] { window->close(); });
    };
    window->SpeedButton1Click();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_LE(dev.frames, 2);
    EXPECT_EQ(dialogs.Texts().filter(U("Ошибка")).size(), 0) << dialogs.Texts().join("|").toStdString();
    EXPECT_EQ(FileRecord(1).Name().trimmed(), "A"); // saved as after a stop
    EXPECT_EQ(OperationStatus, 2);
}

TEST_F(JobsTest, APortThatStartsFailingOrADeviceThatGoesAwayEndsTheJobWithItsMessage)
{
    for (const bool eio : {true, false}) {
        SCOPED_TRACE(eio ? "EIO" : "device gone");
        TearDown();
        SetUp();
        Hooked<sim::Zvn3Model> dev("0012");
        Use(dev, "ЗВН 3", "1", "4", "0012", "00000001");
        const QByteArray before = BaseFile();
        dev.hook = [&](int n) {
            if (n == 2 && eio)
                bench->line.failing = true;
            if (n == 2 && !eio)
                dev.faults.silent = true;
        };
        const uint64_t t0 = bench->clock.NowUs();
        window->SpeedButton2Click();
        // Every wait is bounded: five attempts of at most the command's own waits.
        EXPECT_LT(bench->clock.NowUs() - t0, 5u * 1000u * 1000u);
        EXPECT_EQ(dialogs.LastText(), U("Ошибка RS-232 или неверный номер прибора"));
        EXPECT_EQ(BaseFile(), before);
        ExpectIdle();
        // The window is usable: the next command runs its set-up again (a port
        // that failed as an unplugged adapter does is opened again by the
        // operator's "Инициализация").
        bench->line.failing = false;
        dev.faults.silent = false;
        dev.hook = nullptr;
        if (eio) {
            // The adapter is plugged in again a while later: the device has given
            // up the frame it was receiving.
            bench->clock.Advance(200000);
            dialogs.PushModal([&](QDialog *) {
                comm->Button1Click();
                return int(mrOk);
            });
            window->SpeedButton9Click();
        }
        dialogs.Clear();
        window->SpeedButton4Click();
        EXPECT_EQ(dialogs.Texts().size(), 0u) << dialogs.Texts().join("|").toStdString();
        ExpectIdle();
    }
}

TEST_F(JobsTest, TheTableStaysEditableAndTheStopButtonWorksWhileAJobRuns)
{
    Hooked<sim::Zvn3Model> dev("0012");
    Use(dev, "ЗВН 3", "1", "4");
    bool gridEnabled = false, stopShown = false;
    dev.hook = [&](int n) {
        gridEnabled = window->StringGrid1->isEnabled();
        stopShown = !window->Button2->isHidden() && !window->ToolBar1->isEnabled();
        if (n == 3)
            ClickStopSoon();
    };
    window->SpeedButton4Click();
    EXPECT_TRUE(gridEnabled);
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(dev.frames, 3);
    // A stop between two jobs has no effect on the next one.
    window->Button2Click();
    dev.frames = 0;
    dev.hook = nullptr;
    window->SpeedButton4Click();
    EXPECT_EQ(dev.frames, 4);
    ExpectIdle();
}
