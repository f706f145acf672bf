// The bar-code window against the device models on the simulated line: the
// request per device type, the reply check, the search, the weight forms and
// the buttons. The timer is stopped; each test drives the ticks itself.
#include "WindowFixture.h"

#include <QtTest/QTest>
#include <cmath>
#include <functional>
#include <memory>

#include "Models.h"
#include "Port.h"
#include "Records.h"
#include "SimLine.h"
#include "TInit_Comm.h"
#include "TVV_shk.h"

using namespace elv;
using namespace elv::test;

namespace {

using Bytes = std::vector<uint8_t>;

// The last complete frame a model took, whatever its framing.
Bytes LastFrame(sim::DeviceModel &dev)
{
    if (auto *m = dynamic_cast<sim::MarkerDevice *>(&dev))
        return m->framesReceived.empty() ? Bytes{} : m->framesReceived.back();
    if (auto *p = dynamic_cast<sim::ParityDevice *>(&dev))
        return p->framesReceived.empty() ? Bytes{} : p->framesReceived.back();
    return {};
}

size_t FrameCount(sim::DeviceModel &dev)
{
    if (auto *m = dynamic_cast<sim::MarkerDevice *>(&dev))
        return m->framesReceived.size();
    if (auto *p = dynamic_cast<sim::ParityDevice *>(&dev))
        return p->framesReceived.size();
    return 0;
}

class BarcodeWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        shk = std::make_unique<TVV_shk>();
        shk->Timer1->stop();
    }
    void TearDown() override
    {
        shk.reset();
        comm->ResetPort();
        comm.reset();
        MainWindowTest::TearDown();
    }
    // The device on the line, records 1 to 8 of a new base in the table, and the
    // window requested from the main window.
    void Use(sim::DeviceModel &dev, const char *type)
    {
        sim.line.Attach(dev);
        Load(type, "1", "8");
        window->Edit1->setText("0012");
        window->Edit13->setText("00000001");
        ApplyLineSettings(U(type), false);
        window->SpeedButton5Click();
        ASSERT_EQ(ShkInputState, 1);
    }
    // A tick, as the stopped timer would have run it; the timer runs again after.
    void Tick()
    {
        shk->Timer1Timer();
        shk->Timer1->stop();
    }
    QColor ResultColour() const { return shk->Label3->palette().color(QPalette::Window); }

    sim::SimBench sim;
    std::unique_ptr<TInit_Comm> comm;
    std::unique_ptr<TVV_shk> shk;
};

struct TypeCase {
    const char *type;
    std::function<std::unique_ptr<sim::DeviceModel>()> make;
    Bytes request;       // the frame the device gets
    const char *shown;   // Label1 for the scanned code "0012345"
    const char *noScan;  // Label1 before anything was scanned
    const char *other;   // Label1 for "54321"
};

// Test names show the type, not the bytes of the case.
void PrintTo(const TypeCase &c, std::ostream *os) { *os << c.type; }

const Bytes kZvn15Request = {0xF1, 0x00, 0xF2, 0x12, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFA};
const Bytes kZvn20Request = {0x03, 0x05, 0x00, 0x00, 0xF7};
const Bytes kZvn3Request = {0x01, 0x08, 0xF6};
const Bytes kKkmRequest = {0x04, 0x06, 0xD9, 0x2A, 0x0C, 0xE6};

const TypeCase kTypes[] = {
    // The index byte keeps a code's own leading "0"; the ЗВН 3 reply cannot tell
    // them from the padding; the cash register's characters come as they are.
    {"ЗВН 1.5", [] { return std::make_unique<sim::Zvn15Model>("0012"); }, kZvn15Request, "0012345", "",
     "54321"},
    {"ЗВН 1.5в", [] { return std::make_unique<sim::Zvn15Model>("0012", true); }, kZvn15Request,
     "0012345", "", "54321"},
    {"ЗВН 2.0", [] { return std::make_unique<sim::Zvn20Model>("0012"); }, kZvn20Request, "0012345", "",
     "54321"},
    {"ЗВН 3", [] { return std::make_unique<sim::Zvn3Model>("0012"); }, kZvn3Request, "12345", "",
     "54321"},
    {"ЗВН 3+", [] { return std::make_unique<sim::Zvn3Model>("0012", true); }, kZvn3Request, "12345",
     "", "54321"},
    {"ЗВН 200", [] { return std::make_unique<sim::Zvn200Model>("0012"); }, kZvn3Request, "12345", "",
     "54321"},
    {"ККМ ЭЛВ-200Ф", [] { return std::make_unique<sim::KkmModel>("00000001"); }, kKkmRequest,
     "000000012345", "000000000000", "000000054321"},
};

class BarcodeWindowTypes : public BarcodeWindow, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BarcodeWindowTypes, AsksItsWayAndShowsTheCheckedCode)
{
    const TypeCase &c = GetParam();
    auto dev = c.make();
    Use(*dev, c.type);

    // Nothing scanned yet: the device's reply still passes its check.
    Tick();
    EXPECT_TRUE(shk->isVisible());
    EXPECT_EQ(ShkInputState, 2);
    EXPECT_EQ(LastFrame(*dev), c.request);
    EXPECT_EQ(shk->Label1->text(), U(c.noScan));
    EXPECT_FALSE(shk->Label3->text().isEmpty());

    ASSERT_TRUE(sim::ScanAt(*dev, "0012345"));
    Tick();
    EXPECT_EQ(shk->Label1->text(), U(c.shown));
    EXPECT_EQ(shk->Label3->text(), U("Код в базе отсутствует."));
    EXPECT_EQ(ResultColour(), QColor(Qt::red));
    EXPECT_TRUE(shk->BitBtn2->isEnabled());
    EXPECT_FALSE(shk->Button1->isEnabled());

    // Found in the table: the row's number on yellow, nothing to assign.
    window->StringGrid1->SetCells(ColShCode, 6, U(c.shown));
    Tick();
    EXPECT_EQ(shk->Label3->text(), U("Номер товара - 6"));
    EXPECT_EQ(ResultColour(), QColor(Qt::yellow));
    EXPECT_FALSE(shk->BitBtn2->isEnabled());
    EXPECT_FALSE(shk->Button1->isEnabled());
    EXPECT_EQ(ShkPollActive, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryType, BarcodeWindowTypes, ::testing::ValuesIn(kTypes),
                         [](const auto &info) { return std::to_string(info.index); });

} // namespace

namespace {

TEST(WeightForms, ByDeviceType)
{
    struct Case {
        const char *code;
        bool weight;
        const char *zvn15; // ЗВН 1.5 and 1.5в
        const char *other; // every other type
    };
    const Case cases[] = {
        {"200102030405", true, "12", "200102000000"}, // every "0" of characters 3-7 left out
        {"201234567890", true, "12345", "201234500000"},
        {"200000000001", true, "", "200000000000"},
        {"20123456789", false, nullptr, nullptr},   // 11 characters
        {"2012345678901", false, nullptr, nullptr}, // 13
        {"210123456789", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(WeightCode(c.code), c.weight);
        if (!c.weight)
            continue;
        EXPECT_EQ(WeightForm(c.code, U("ЗВН 1.5")), U(c.zvn15));
        EXPECT_EQ(WeightForm(c.code, U("ЗВН 1.5в")), U(c.zvn15));
        for (const char *type : {"ЗВН 2.0", "ЗВН 3", "ЗВН 3+", "ЗВН 200", "ККМ ЭЛВ-200Ф"})
            EXPECT_EQ(WeightForm(c.code, U(type)), U(c.other)) << type;
    }
}

TEST_F(BarcodeWindow, TheWindowItselfAndItsStart)
{
    EXPECT_EQ(shk->windowTitle(), U("Ввод штриховых кодов"));
    EXPECT_FALSE(shk->isModal());
    EXPECT_TRUE(shk->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(shk->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(shk->palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_EQ(shk->Label1->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(shk->Label1->font().bold());
    EXPECT_TRUE(shk->Label3->font().bold());
    EXPECT_EQ(shk->Label3->alignment(), Qt::AlignCenter);
    EXPECT_EQ(shk->Label2->text(), U("Текущий штриховой код:"));
    EXPECT_EQ(shk->Label5->text(), U("Запомнить штрих-код"));
    EXPECT_EQ(shk->BitBtn2->text(), U("как штучный товар"));
    EXPECT_EQ(shk->Button1->text(), U("как весовой товар"));
    EXPECT_EQ(shk->BitBtn1->text(), U("Завершить ввод ш.кодов"));
    EXPECT_TRUE(shk->BitBtn2->isEnabled());
    EXPECT_FALSE(shk->Button1->isEnabled());
    EXPECT_EQ(shk->Timer1->interval(), 1);
    EXPECT_TRUE(TVV_shk().Timer1->isActive()); // running from the start

    // Only its own button closes it: Escape and a close request leave it open.
    shk->show();
    QTest::keyClick(shk.get(), Qt::Key_Escape);
    EXPECT_FALSE(shk->close());
    EXPECT_TRUE(shk->isVisible());
    shk->hide();
}

// The contrast ratio of two colours by their relative luminance (1 to 21).
double Contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(BarcodeWindow, EveryTextStandsOutFromWhatItIsOn)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    dev.Scan("4601234567");
    // What each label stands on: the navy window, or its own background.
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        const QList<QLabel *> labels = shk->findChildren<QLabel *>();
        ASSERT_GE(labels.size(), 4);
        for (QLabel *l : labels) {
            if (l->text().isEmpty())
                continue;
            SCOPED_TRACE(l->objectName().toStdString());
            const QColor ground = l->autoFillBackground() ? l->palette().color(QPalette::Window)
                                                          : shk->palette().color(QPalette::Window);
            for (auto group : {QPalette::Active, QPalette::Inactive})
                EXPECT_GE(Contrast(l->palette().color(group, QPalette::WindowText), ground), 4.5);
        }
    };
    check("before a reply");
    Tick();
    ASSERT_EQ(ResultColour(), QColor(Qt::red));
    check("on red");
    window->StringGrid1->SetCells(ColShCode, 3, "4601234567");
    Tick();
    ASSERT_EQ(ResultColour(), QColor(Qt::yellow));
    check("on yellow");
    EXPECT_EQ(shk->palette().color(QPalette::Window), QColor(0, 0, 128));
}

TEST_F(BarcodeWindow, RequestPollAndEnd)
{
    sim::Zvn3Model dev("0012");
    sim.line.Attach(dev);
    Load("ЗВН 3", "1", "8");
    window->Edit1->setText("0012");
    ApplyLineSettings(U("ЗВН 3"), false);

    // Idle: ticks neither show the window nor touch the line.
    Tick();
    EXPECT_FALSE(shk->isVisible());
    EXPECT_TRUE(sim.line.sent.empty());

    // A device number the check refuses: its message, no request.
    window->Edit1->setText("12a4");
    window->SpeedButton5Click();
    EXPECT_EQ(dialogs.LastText(), U("Неверный номер ЗВН !!!"));
    EXPECT_EQ(ShkInputState, 0);

    window->Edit1->setText("0012");
    window->ReadShkMM->trigger(); // the menu item is the tool button's twin
    EXPECT_EQ(ShkInputState, 1);
    window->SpeedButton5Click(); // requested stays requested
    EXPECT_EQ(ShkInputState, 1);
    EXPECT_FALSE(shk->isVisible());
    dev.Scan("4601234567");
    Tick(); // opens the window and polls in the same tick
    EXPECT_TRUE(shk->isVisible());
    EXPECT_EQ(ShkInputState, 2);
    EXPECT_EQ(shk->Label1->text(), "4601234567");
    window->SpeedButton5Click(); // polling stays polling
    EXPECT_EQ(ShkInputState, 2);

    // While a device job runs, the tick leaves the line alone.
    const size_t frames = FrameCount(dev);
    OperationStatus = 1;
    Tick();
    EXPECT_EQ(FrameCount(dev), frames);
    OperationStatus = 2;
    Tick();
    EXPECT_EQ(FrameCount(dev), frames + 1);

    shk->BitBtn1Click();
    EXPECT_EQ(ShkInputState, 0);
    EXPECT_FALSE(shk->isVisible());
    Tick();
    EXPECT_EQ(FrameCount(dev), frames + 1);
}

TEST_F(BarcodeWindow, TheRunningTimerOpensTheRequestedWindowAndPolls)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    dev.Scan("4601234567");
    shk->Timer1->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shk->Label1->text() == "4601234567"; }, 10000));
    shk->Timer1->stop();
    EXPECT_TRUE(shk->isVisible());
}

TEST_F(BarcodeWindow, APollHoldsTheDeviceForItsWholeLength)
{
    sim::Zvn15Model dev("0012");
    std::vector<int> busyDuringPoll;
    dev.onFrame = [&](const std::vector<uint8_t> &) {
        busyDuringPoll.push_back(DeviceBusy() && !shk->Timer1->isActive());
        return sim::Reply{{dev.lastBarcode.begin(), dev.lastBarcode.end()}};
    };
    Use(dev, "ЗВН 1.5");
    shk->Timer1->start();
    Tick();
    EXPECT_EQ(busyDuringPoll, std::vector<int>{1});
    EXPECT_FALSE(DeviceBusy());

    // So does a poll that the device does not answer, and the timer runs again.
    dev.faults.silent = true;
    shk->Timer1Timer();
    EXPECT_FALSE(DeviceBusy());
    EXPECT_TRUE(shk->Timer1->isActive());
}

struct FaultCase {
    const char *name;
    std::function<void(sim::Faults &)> apply;
};
const FaultCase kFaults[] = {
    {"silent", [](sim::Faults &f) { f.silent = true; }},
    {"wrong checksum", [](sim::Faults &f) { f.wrongChecksum = true; }},
    {"short by two", [](sim::Faults &f) { f.shortBy = 2; }},
    {"short by nine", [](sim::Faults &f) { f.shortBy = 9; }},
    {"slow", [](sim::Faults &f) { f.replyDelayUs = 700000; }},
};

// A reply that does not come, is short or fails its check changes nothing shown;
// the next good one is taken again.
TEST_P(BarcodeWindowTypes, BadRepliesLeaveTheWindowAsItWas)
{
    const TypeCase &c = GetParam();
    auto dev = c.make();
    Use(*dev, c.type);
    sim::ScanAt(*dev, "0012345");
    Tick();
    ASSERT_EQ(shk->Label1->text(), U(c.shown));
    const QString result = shk->Label3->text();
    for (const FaultCase &f : kFaults) {
        SCOPED_TRACE(f.name);
        f.apply(dev->faults);
        sim::ScanAt(*dev, "2099999999999");
        shk->Timer1Timer();
        EXPECT_TRUE(shk->Timer1->isActive()); // again after the poll, however it ended
        shk->Timer1->stop();
        EXPECT_EQ(shk->Label1->text(), U(c.shown));
        EXPECT_EQ(shk->Label3->text(), result);
        EXPECT_EQ(ShkPollActive, 0);
        // A late reply is gone before the next poll.
        sim.line.JumpTo(sim.clock.NowUs() + 1000000);
        PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR);
        dev->faults = {};
        sim::ScanAt(*dev, "54321");
        Tick();
        EXPECT_EQ(shk->Label1->text(), U(c.other));
        sim::ScanAt(*dev, "0012345");
        Tick();
    }
}

struct WeightCase {
    const char *type;
    std::function<std::unique_ptr<sim::DeviceModel>()> make;
    const char *form; // of the label 202030405123
};
void PrintTo(const WeightCase &c, std::ostream *os) { *os << c.type; }

const WeightCase kWeightTypes[] = {
    {"ЗВН 1.5", [] { return std::make_unique<sim::Zvn15Model>("0012"); }, "234"},
    {"ЗВН 3", [] { return std::make_unique<sim::Zvn3Model>("0012"); }, "202030400000"},
};

class BarcodeWindowWeight : public BarcodeWindow, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(BarcodeWindowWeight, AWeightLabelGoesToTheRowLastSelectedInItsShortForm)
{
    auto dev = GetParam().make();
    Use(*dev, GetParam().type);
    const QByteArray file = dir.Read("Base/Base1.bsd");
    sim::ScanAt(*dev, "202030405123");
    Tick();
    EXPECT_EQ(shk->Label1->text(), "202030405123");
    EXPECT_EQ(shk->Label3->text(), U("Код в базе отсутствует."));
    EXPECT_TRUE(shk->BitBtn2->isEnabled());
    EXPECT_TRUE(shk->Button1->isEnabled());

    // The row last selected, not the current one.
    window->StringGrid1->SetRow(2);
    EditRow = 4;
    shk->Button1Click();
    EXPECT_EQ(shk->Label1->text(), U(GetParam().form));
    EXPECT_EQ(window->StringGrid1->Cells(ColShCode, 4), U(GetParam().form));
    EXPECT_EQ(window->StringGrid1->Cells(ColShCode, 2), "");
    // A second press before the next reply has no weight label to shorten.
    shk->Button1Click();
    EXPECT_EQ(shk->Label1->text(), U(GetParam().form));
    EXPECT_EQ(window->StringGrid1->Cells(ColShCode, 4), U(GetParam().form));

    // The next reply finds the label by its form.
    Tick();
    EXPECT_EQ(shk->Label1->text(), "202030405123");
    EXPECT_EQ(shk->Label3->text(), U("Номер товара - 4"));
    EXPECT_FALSE(shk->BitBtn2->isEnabled());
    EXPECT_FALSE(shk->Button1->isEnabled());
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), file); // the row is not saved
}

TEST_P(BarcodeWindowWeight, APieceCodeGoesToTheCurrentRowAsItIs)
{
    auto dev = GetParam().make();
    Use(*dev, GetParam().type);
    const QByteArray file = dir.Read("Base/Base1.bsd");
    sim::ScanAt(*dev, "4601234567");
    Tick();
    EXPECT_FALSE(shk->Button1->isEnabled()); // not a weight label
    window->StringGrid1->SetRow(3);
    EditRow = 5;
    shk->BitBtn2Click();
    EXPECT_EQ(window->StringGrid1->Cells(ColShCode, 3), "4601234567");
    EXPECT_EQ(window->StringGrid1->Cells(ColShCode, 5), "");
    Tick();
    EXPECT_EQ(shk->Label3->text(), U("Номер товара - 3"));
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), file);

    // Only a weight label is looked for by its form: 11 characters are none.
    window->StringGrid1->SetCells(ColShCode, 6, U(GetParam().form));
    sim::ScanAt(*dev, "20203040512");
    Tick();
    EXPECT_EQ(shk->Label1->text(), "20203040512");
    EXPECT_EQ(shk->Label3->text(), U("Код в базе отсутствует."));
}

INSTANTIATE_TEST_SUITE_P(TwoForms, BarcodeWindowWeight, ::testing::ValuesIn(kWeightTypes),
                         [](const auto &info) { return std::to_string(info.index); });

} // namespace

namespace {

// With no current product row the piece button has nothing to assign the code
// to: neither the header nor any row changes.
TEST_F(BarcodeWindow, APieceCodeWithNoCurrentRowIsAssignedNowhere)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    sim::ScanAt(dev, "4601234567");
    Tick();
    ASSERT_TRUE(shk->BitBtn2->isEnabled());
    window->StringGrid1->setCurrentIndex(QModelIndex());
    ASSERT_EQ(window->StringGrid1->Row(), 0);
    QStringList before;
    for (int r = 0; r < window->StringGrid1->RowCount(); ++r)
        before << window->StringGrid1->Cells(ColShCode, r);
    shk->BitBtn2Click();
    QStringList after;
    for (int r = 0; r < window->StringGrid1->RowCount(); ++r)
        after << window->StringGrid1->Cells(ColShCode, r);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.front(), U(" Штрих-код"));
}

} // namespace
