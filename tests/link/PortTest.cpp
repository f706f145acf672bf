// The port module on the simulated line: opening, the dialog, the line settings
// by device type and the four primitives, timed in virtual time.
#include <QTimer>

#include "LinkBench.h"
#include "Models.h"
#include "TFSHK1.h"
#include "TestSupport.h"

using namespace elv;
using namespace elv::test;

namespace {

// Fixture with nothing added: the port is opened at setup on the simulated line, and no device is
// attached unless a test adds one.
class PortTest : public LinkBench {};

// Bytes from the device side, as if a device sent them on its own.
void DeviceSends(sim::SimBench &s, sim::DeviceModel &from, const Bytes &bytes, uint64_t afterUs,
                 uint32_t gapUs)
{
    // Schedules device bytes to start afterUs from now with gapUs between them, with no frame sent
    // first, so the read primitives can be tested on their own.
    s.line.Send(from, bytes, s.clock.NowUs() + afterUs, gapUs);
}

} // namespace

// Opening at start sets 9600 baud, 8 data bits, no parity and one stop bit, writes flag word
// 0x2081 to both the DCB and the line, and sets a 30000-byte input queue. A plain read's total
// time-out is 20 ms plus 3 ms per byte asked for.
TEST_F(PortTest, OpeningAtStartSetsTheLineAndTimeouts)
{
    ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ComDCB.BaudRate, 9600u);
    EXPECT_EQ(ComDCB.ByteSize, 8);
    EXPECT_EQ(ComDCB.Parity, NOPARITY);
    EXPECT_EQ(ComDCB.StopBits, ONESTOPBIT);
    EXPECT_EQ(ComDCB.XonLim, 1);
    EXPECT_EQ(ComDCB.XoffLim, 1);
    EXPECT_EQ(ComDCB.Flags, 0x2081u);
    EXPECT_EQ(sim.line.settings.Flags, 0x2081u);
    EXPECT_EQ(sim.line.setupIn, 30000u);
    EXPECT_EQ(ComTimeouts.ReadIntervalTimeout, 1u);
    EXPECT_EQ(ComTimeouts.ReadTotalTimeoutMultiplier, 3u);
    EXPECT_EQ(ComTimeouts.ReadTotalTimeoutConstant, 20u);
    EXPECT_EQ(ComTimeouts.WriteTotalTimeoutMultiplier, 3u);
    EXPECT_EQ(ComTimeouts.WriteTotalTimeoutConstant, 20u);
    EXPECT_GE(sim.line.purges, 1);
}

// The port radio buttons are exclusive, so checking COM5 unchecks COM3. OpenAtStart then opens the
// checked port, which is the one the factory provides.
TEST_F(PortTest, TheLastCheckedPortOfTheSettingsIsOpened)
{
    comm->ResetPort();
    SetSerialFactory(sim.line.Factory("COM5"));
    comm->RadioButton[2]->setChecked(true); // "Com3" true, then "Com5" true
    comm->RadioButton[4]->setChecked(true);
    EXPECT_FALSE(comm->RadioButton[2]->isChecked());
    comm->OpenAtStart();
    EXPECT_NE(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(sim.line.isOpen);
}

// With no port checked, no handle exists, so device commands and waits fail at once without
// touching the line.
TEST_F(PortTest, NoPortCheckedOpensNone)
{
    comm->ResetPort();
    for (QRadioButton *r : comm->RadioButton)
        r->setChecked(false);
    comm->OpenAtStart();
    EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sim.line.isOpen);
    EXPECT_FALSE(Zvn15Command(3, 0, 0)); // every device command fails
    EXPECT_FALSE(WaitForBytes(1, 20));
}

// Button1 and set_p reopen the checked port; a missing or already-held port shows the error text
// and leaves no handle. A successful set_p writes 0x2081 over the changed flag word and sets a
// 1024-byte input queue, not the 30000 used at start.
TEST_F(PortTest, ReinitialisingFromTheDialog)
{
    comm->RadioButton[1]->setChecked(true); // COM2 is missing
    comm->Button1->click();
    EXPECT_EQ(dialogs.LastText(), U("Порт уже используется или недоступен !"));
    EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);

    auto other = sim.line.Open(); // someone else holds COM1
    comm->RadioButton[0]->setChecked(true);
    comm->set_p();
    EXPECT_EQ(dialogs.LastText(), U("Порт уже используется или недоступен !"));
    other.reset();

    ComDCB.Flags = fBinary;
    comm->set_p();
    EXPECT_EQ(dialogs.LastText(), U("Порт проинициализирован !"));
    EXPECT_EQ(dialogs.shown.back().kind, ScriptedDialogs::Kind::MessageDlg);
    ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(sim.line.setupIn, 1024u);
    EXPECT_EQ(ComDCB.Flags, 0x2081u);
    EXPECT_EQ(ComDCB.BaudRate, 9600u);
}

// ЗВН 1.5 and 2.0 have fixed speeds with DTR up. The ЗВН 3 family and ЗВН 200 take the speed box
// (38400 here) with DTR down, and the cash register uses 9600. Parity goes back to none for every
// type except the cash register. A type not in the list changes nothing.
TEST_F(PortTest, LineSettingsByDeviceType)
{
    struct Case {
        const char *type;
        uint32_t baud;
        int dtr;
    } cases[] = {
        {"ЗВН 1.5", 10416, 1}, {"ЗВН 1.5в", 10416, 1}, {"ЗВН 2.0", 19200, 1},
        {"ЗВН 3", 38400, 0},   {"ЗВН 3+", 38400, 0},   {"ЗВН 200", 38400, 0},
        {"ККМ ЭЛВ-200Ф", 9600, 0},
    };
    comm->ComboBox1->setEditText("38400");
    for (const Case &c : cases) {
        ComDCB.Parity = SPACEPARITY;
        ApplyLineSettings(U(c.type), false);
        EXPECT_EQ(sim.line.settings.BaudRate, c.baud) << c.type;
        EXPECT_EQ(sim.line.dtr, c.dtr) << c.type;
        EXPECT_EQ(sim.line.settings.Flags, 0x2081u) << c.type;
        // The cash register keeps the parity the last exchange left.
        EXPECT_EQ(sim.line.settings.Parity, QString(U(c.type)).startsWith("ККМ") ? SPACEPARITY : NOPARITY)
            << c.type;
    }
    const uint32_t before = sim.line.settings.BaudRate;
    ApplyLineSettings(U("ЗВН 4"), false); // not a type: nothing changes
    EXPECT_EQ(sim.line.settings.BaudRate, before);
}

// DTR and RTS as the flag word and the type say: the opening lowers DTR and
// raises RTS (RTS handshake), the type switches DTR, the cash register's dialog
// column turns RTS control off, and closing lowers both.
TEST_F(PortTest, ModemLinesFollowTheFlagWordAndTheType)
{
    TFSHK1 window;
    struct Case {
        const char *type;
        int dtr;           // after the type's settings
        int rtsAfterDialog;
    } cases[] = {
        {"ЗВН 1.5", 1, 1}, {"ЗВН 1.5в", 1, 1}, {"ЗВН 2.0", 1, 1}, {"ЗВН 3", 0, 1},
        {"ЗВН 3+", 0, 1},  {"ЗВН 200", 0, 1},  {"ККМ ЭЛВ-200Ф", 0, 0},
    };
    for (const Case &c : cases) {
        // Each case reopens the port so that it starts from the opening's line state.
        comm->ResetPort();
        comm->OpenAtStart();
        EXPECT_EQ(sim.line.dtr, 0) << c.type << " opened";
        EXPECT_EQ(sim.line.rts, 1) << c.type << " opened";
        window.ComboBox1->setEditText(U(c.type));
        ApplyLineSettings(U(c.type), false);
        EXPECT_EQ(sim.line.dtr, c.dtr) << c.type;
        EXPECT_EQ(sim.line.rts, 1) << c.type;
        // An exchange's parity switches leave both lines alone.
        ComDCB.Parity = MARKPARITY;
        SetCommState(ComHandle, &ComDCB);
        EXPECT_EQ(sim.line.dtr, c.dtr) << c.type << " parity";
        // The port dialog is cancelled. For the cash register this still turns RTS off; for the
        // other types RTS stays up.
        dialogs.PushModal([](QDialog *) { return int(mrCancel); });
        window.SpeedButton9Click();
        EXPECT_EQ(sim.line.dtr, c.dtr) << c.type << " dialog";
        EXPECT_EQ(sim.line.rts, c.rtsAfterDialog) << c.type << " dialog";
        comm->ResetPort();
        EXPECT_EQ(sim.line.dtr, 0) << c.type << " closed";
        EXPECT_EQ(sim.line.rts, 0) << c.type << " closed";
    }
    comm->set_p(); // "Инициализация" after the cash register's dialog: RTS up again
    EXPECT_EQ(sim.line.dtr, 0);
    EXPECT_EQ(sim.line.rts, 1);
}

// A handler run from the message loop during an exchange's wait changes nothing
// on the port: no speed, no reopening, no closing.
TEST_F(PortTest, PortSetUpIsRefusedWhileAWaitRunsTheMessageLoop)
{
    // WaitForBytes runs the message loop, so the timer handler fires inside the wait. Every set-up
    // call it makes is refused: the handle, the speed and the dialog count stay as they were.
    ApplyLineSettings(U("ЗВН 2.0"), false);
    const HANDLE before = ComHandle;
    const size_t shown = dialogs.shown.size();
    QTimer::singleShot(0, [&] {
        ApplyLineSettings(U("ЗВН 1.5"), false);
        comm->set_p();
        comm->OpenAtStart();
    });
    WaitForBytes(1, 5);
    EXPECT_EQ(ComHandle, before);
    EXPECT_TRUE(sim.line.isOpen);
    EXPECT_EQ(sim.line.settings.BaudRate, 19200u);
    EXPECT_EQ(ComDCB.BaudRate, 19200u);
    EXPECT_EQ(dialogs.shown.size(), shown);

    // A close asked for inside the wait (the window closed from its message loop)
    // waits for the exchange, then closes the port.
    bool openDuringWait = false;
    // The close asked for inside the wait is put off: inside the handler the port is still open,
    // and after the wait it is closed.
    QTimer::singleShot(0, [&] {
        comm->ResetPort();
        openDuringWait = ComHandle == before && sim.line.isOpen;
    });
    WaitForBytes(1, 5);
    EXPECT_TRUE(openDuringWait);
    EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sim.line.isOpen);
}

// 4800 is not one of the offered speeds, so it becomes 9600 and the box text is rewritten. 115200
// is kept.
TEST_F(PortTest, SpeedNotInTheListBecomes9600)
{
    comm->ComboBox1->setEditText("4800");
    ApplyLineSettings(U("ЗВН 3"), false);
    EXPECT_EQ(comm->ComboBox1->currentText(), U("9600"));
    EXPECT_EQ(sim.line.settings.BaudRate, 9600u);
    comm->ComboBox1->setEditText("115200");
    ApplyLineSettings(U("ЗВН 200"), false);
    EXPECT_EQ(sim.line.settings.BaudRate, 115200u);
}

// For the cash register the dialog hides the speed label and box, and closing it sets flag word 1.
// That word then survives ApplyLineSettings until set_p reopens the port.
TEST_F(PortTest, PortDialogForTheCashRegisterTurnsRtsControlOff)
{
    TFSHK1 window;
    window.ComboBox1->setEditText(U("ККМ ЭЛВ-200Ф"));
    dialogs.PushModal([](QDialog *d) {
        EXPECT_EQ(d, Init_Comm);
        EXPECT_TRUE(Init_Comm->Label1->isHidden());
        EXPECT_TRUE(Init_Comm->ComboBox1->isHidden());
        Init_Comm->Button3->click(); // "Закрыть"
        return int(mrCancel);
    });
    window.SpeedButton9Click();
    EXPECT_EQ(dialogs.shown.back().dialogName, U("Init_Comm"));
    EXPECT_EQ(ComDCB.Flags, 1u);
    EXPECT_EQ(sim.line.settings.Flags, 1u);
    EXPECT_EQ(sim.line.settings.BaudRate, 9600u);
    // Another base activated afterwards keeps RTS control off.
    ApplyLineSettings(U("ЗВН 2.0"), false);
    EXPECT_EQ(sim.line.settings.Flags, 1u);
    // Until the port is opened again.
    comm->set_p();
    EXPECT_EQ(sim.line.settings.Flags, 0x2081u);
}

// The speed box is shown for ЗВН 200 and the ЗВН 3 family, and ЗВН 3+ gets the ЗВН 3 caption. Text
// typed into the box stays even when the dialog is cancelled, so the ЗВН 3 dialog that follows
// applies 57600.
TEST_F(PortTest, PortDialogShowsTheSpeedForTheZvn3Family)
{
    TFSHK1 window;
    struct Case {
        const char *type;
        const char *caption; // nullptr: hidden
    } cases[] = {{"ЗВН 200", "Установка скорости обмена для ЗВН 200"},
                 {"ЗВН 3+", "Установка скорости обмена для ЗВН 3"},
                 {"ЗВН 2.0", nullptr}};
    for (const Case &c : cases) {
        window.ComboBox1->setEditText(U(c.type));
        bool visible = false;
        QString caption;
        dialogs.PushModal([&](QDialog *) {
            visible = !Init_Comm->Label1->isHidden() && !Init_Comm->ComboBox1->isHidden();
            caption = Init_Comm->Label1->text();
            Init_Comm->ComboBox1->setEditText("57600");
            return int(mrCancel);
        });
        window.SpeedButton9Click();
        EXPECT_EQ(visible, c.caption != nullptr) << c.type;
        if (c.caption) {
            EXPECT_EQ(caption, U(c.caption));
        }
    }
    window.ComboBox1->setEditText(U("ЗВН 3"));
    dialogs.PushModal([](QDialog *) { return int(mrCancel); });
    window.SpeedButton9Click();
    EXPECT_EQ(sim.line.settings.BaudRate, 57600u);
    EXPECT_EQ(sim.line.settings.Flags, 0x2081u);
}

// The menu item opens the same port dialog and applies the ЗВН 1.5 speed.
TEST_F(PortTest, MenuItemOpensTheSameDialog)
{
    TFSHK1 window;
    window.ComboBox1->setEditText(U("ЗВН 1.5"));
    dialogs.PushModal([](QDialog *) { return int(mrCancel); });
    window.ComMM->trigger();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().dialogName, U("Init_Comm"));
    EXPECT_EQ(sim.line.settings.BaudRate, 10416u);
}

// PortBusy is true while WaitForBytes runs the message loop and false afterwards. A 20 ms wait
// gives up between 20 and 23 virtual ms.
TEST_F(PortTest, WaitForBytesGivesUpAfterALittleOver20msAndHandlesMessages)
{
    bool handled = false;
    QTimer::singleShot(0, [&] {
        handled = true;
        EXPECT_TRUE(PortBusy());
    });
    const uint64_t start = sim.clock.NowUs();
    EXPECT_FALSE(WaitForBytes(1, 20));
    EXPECT_GT(MsSince(start), 20.0);
    EXPECT_LT(MsSince(start), 23.0);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(PortBusy());
}

// The wait returns as soon as three bytes are queued, about 5 ms in, and leaves them in the queue.
TEST_F(PortTest, WaitForBytesReturnsWhenTheBytesAreThereAndReadsNothing)
{
    sim::Zvn3Model dev("0001");
    DeviceSends(sim, dev, {1, 2, 3}, 5000, 0);
    const uint64_t start = sim.clock.NowUs();
    EXPECT_TRUE(WaitForBytes(3, 200));
    EXPECT_LT(MsSince(start), 10.0);
    EXPECT_EQ(InQueueCount(ComHandle), 3);
}

TEST_F(PortTest, NothingStartsOnThePortWhileAWaitRunsTheMessageLoop)
{
    sim::Zvn15Model dev("0012");
    Connect(dev, "0012", "00000001", "ЗВН 1.5");
    bool refused = false;
    QTimer::singleShot(0, [&] { refused = !Zvn15Command(3, 0, 0) && !Zvn20Command(3, 0, 0, nullptr); });
    WaitForBytes(1, 5);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(sim.line.sent.empty());
}

// The idle limit restarts at each byte. Ten bytes about 31 ms apart are all read, taking more than
// 250 ms in total. With 60 ms gaps only the first byte arrives before 50 ms of silence, so the
// read fails with got = 1.
TEST_F(PortTest, ReadWithTimeoutReadsPastItsIdleLimitWhileBytesKeepComing)
{
    sim::Zvn3Model dev("0001");
    uint8_t buf[10] = {};
    int got = 0;
    DeviceSends(sim, dev, Bytes(10, 0x42), 30000, 30000); // a byte every ~31 ms
    uint64_t start = sim.clock.NowUs();
    EXPECT_TRUE(ReadWithTimeout(ComHandle, buf, 10, 50, got));
    EXPECT_EQ(got, 10);
    EXPECT_GT(MsSince(start), 250.0);

    DeviceSends(sim, dev, {1, 2, 3}, 1000, 60000); // gaps longer than the limit
    start = sim.clock.NowUs();
    EXPECT_FALSE(ReadWithTimeout(ComHandle, buf, 3, 50, got));
    EXPECT_EQ(got, 1);
    EXPECT_GT(MsSince(start), 50.0);
    EXPECT_LT(MsSince(start), 55.0);
}

// Exactly the count asked for is read, buf[4] is left alone, and the extra bytes stay queued. A
// count of zero returns true at once.
TEST_F(PortTest, ReadWithTimeoutNeverReadsMoreThanAskedFor)
{
    sim::Zvn3Model dev("0001");
    uint8_t buf[6] = {0, 0, 0, 0, 0xAA, 0xAA};
    int got = 0;
    DeviceSends(sim, dev, Bytes(20, 0x11), 100, 0);
    EXPECT_TRUE(ReadWithTimeout(ComHandle, buf, 4, 50, got));
    EXPECT_EQ(got, 4);
    EXPECT_EQ(buf[4], 0xAA);
    const uint64_t start = sim.clock.NowUs();
    EXPECT_TRUE(ReadWithTimeout(ComHandle, buf, 0, 50, got));
    EXPECT_EQ(got, 0);
    EXPECT_LT(MsSince(start), 0.1);
}

// PortDelay(ms) lasts between ms + 2 and ms + 3 ticks.
TEST_F(PortTest, PortDelayLastsMoreThanMsPlusOne)
{
    for (int ms : {1, 6, 10}) {
        const uint32_t t0 = GetTickCount();
        PortDelay(ms);
        EXPECT_GE(GetTickCount() - t0, uint32_t(ms + 2)) << ms;
        EXPECT_LE(GetTickCount() - t0, uint32_t(ms + 3)) << ms;
    }
}

// 33 back-to-back bytes come in a single read. With two bursts 10 ms apart, the read ends at the
// silence holding only the first 4 bytes.
TEST_F(PortTest, PlainReadIsNotSplitAt9600ButEndsAtASilence)
{
    sim::Zvn3Model dev("0001"); // 11-bit characters at 9600: about 1.15 ms each
    DeviceSends(sim, dev, Bytes(33, 0x5A), 100, 0);
    uint8_t buf[40];
    uint32_t got = 0;
    ASSERT_TRUE(WaitForBytes(1, 50));
    ReadFile(ComHandle, buf, 33, &got);
    EXPECT_EQ(got, 33u);

    DeviceSends(sim, dev, Bytes(4, 1), 100, 0);
    DeviceSends(sim, dev, Bytes(4, 2), 10000, 0); // 10 ms later
    ASSERT_TRUE(WaitForBytes(1, 50));
    ReadFile(ComHandle, buf, 8, &got);
    EXPECT_EQ(got, 4u);
}

// When nothing arrives, ReadFile still succeeds with 0 bytes after 20 + 3 × 3 = 29 ms.
TEST_F(PortTest, PlainReadEndsAtItsTotalTimeout)
{
    uint8_t buf[3];
    uint32_t got = 0;
    const uint64_t start = sim.clock.NowUs();
    EXPECT_TRUE(ReadFile(ComHandle, buf, 3, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_NEAR(MsSince(start), 29.0, 1.5); // 20 + 3 x 3
}

// ResetPort invalidates the handle and closes the line; calling it again on a closed port is
// allowed.
TEST_F(PortTest, ClosingThePort)
{
    comm->ResetPort();
    EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sim.line.isOpen);
    comm->ResetPort(); // twice does no harm
}
