// ELVBase's own port layer on a real pseudo-terminal served by zvnsim: the
// termios path, ELVBASE_COM1, and acknowledged frames in real time.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <cstdlib>

#include "Frames.h"
#include "Port.h"
#include "TInit_Comm.h"
#include "TestSupport.h"

using namespace elv;
using elv::test::U;

namespace {

class PtyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A ЗВН 3 whose address byte 12h appears inside the marker frames too.
        sim.start(ZVNSIM_PATH, {"zvn3:0012", "zvn20:0034", "zvn15:0012"});
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(path.startsWith("/dev/pts/")) << path.toStdString();
        qputenv("ELVBASE_COM1", path.toLocal8Bit());
        SetSerialFactory(nullptr);
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        if (comm)
            comm->ResetPort();
        comm.reset();
        qunsetenv("ELVBASE_COM1");
        sim.terminate();
        sim.waitForFinished(3000);
    }
    QProcess sim;
    QString path;
    std::unique_ptr<TInit_Comm> comm;
};

} // namespace

TEST_F(PtyEndToEnd, AcknowledgedFramesOverThePseudoTerminal)
{
    EXPECT_EQ(PortDevicePath("COM1"), path.toStdString());
    SetDeviceAddresses("0012", "00000001");
    comm->ComboBox1->setEditText("19200");
    ApplyLineSettings(U("ЗВН 3"), false);
    EXPECT_EQ(ComDCB.BaudRate, 19200u);
    const uint8_t frame[] = {0x03, 0x03, 0x00, 0x00, 0xF9};
    ExchangeRules rules;
    EXPECT_TRUE(AddressParityExchange(ZvnAddressByte(), frame, sizeof frame, rules));
    // The record's reply, so that none of it runs into the next exchange.
    EXPECT_TRUE(ReadReply(FrameBuffer, kFrameBufferSize, 0, 33, WaitThenRead(200)));
    EXPECT_FALSE(AddressParityExchange(0x35, frame, sizeof frame, rules)); // nobody there

    SetDeviceAddresses("0034", "00000001");
    ApplyLineSettings(U("ЗВН 2.0"), false); // the pty refuses DTR, quietly
    EXPECT_TRUE(Zvn20Command(5, 0, 0, nullptr));

    SetDeviceAddresses("0012", "00000001");
    ApplyLineSettings(U("ЗВН 1.5"), false); // 10416 baud through termios2
    EXPECT_EQ(ComDCB.BaudRate, 10416u);
    for (int i = 0; i < 3; ++i) // the ЗВН 3 at 12h does not answer them
        EXPECT_TRUE(Zvn15SendFrame(3, uint16_t(4 * i), 0)) << i;
    ApplyLineSettings(U("ЗВН 3"), false);
    EXPECT_TRUE(AddressParityExchange(ZvnAddressByte(), frame, sizeof frame, rules));
}

TEST_F(PtyEndToEnd, APortThatIsNotThereStaysClosed)
{
    comm->ResetPort();
    qputenv("ELVBASE_COM1", "/nonexistent/tty");
    comm->OpenAtStart();
    EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);
}
