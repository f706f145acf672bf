// ELVBase's own port layer on a real pseudo-terminal served by zvnsim: the
// termios path, ELVBASE_COM1, and acknowledged frames in real time.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QString>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "Frames.h"
#include "Port.h"
#include "RealPort.h"
#include "TInit_Comm.h"
#include "Zvn15Commands.h"
#include "TestSupport.h"
#include "ZvnsimPort.h"

using namespace elv;
using elv::test::MissingPort;
using elv::test::U;

namespace {

class PtyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A ЗВН 3 whose address byte 12h appears inside the marker frames too.
        path = test::StartZvnsimAsCom1(sim, ZVNSIM_PATH, {"zvn3:0012", "zvn20:0034", "zvn15:0012"});
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(port.Open(path.toStdString()));
        comm = port.comm.get();
    }
    void TearDown() override
    {
        port.Close();
        test::StopZvnsim(sim);
    }
    QProcess sim;
    QString path;
    elv::test::RealPortAsCom1 port;
    TInit_Comm *comm = nullptr;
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
        EXPECT_TRUE(Zvn15ReadPage(i)) << i;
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

// The line settings as the driver gets them, read back through the pty's master
// (whose termios are the slave's). The opening flag word asks for RTS handshake
// but no CTS flow control: output must never wait for CTS, which a three-wire
// cable to a device never raises.
TEST(PtyLineSettings, RawLineWithoutCtsFlowControl)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    qputenv("ELVBASE_COM1", ptsname(master));
    SetSerialFactory(nullptr);
    auto comm = std::make_unique<TInit_Comm>();
    comm->OpenAtStart();
    ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ComDCB.Flags, kOpeningFlags);
    ComDCB.Parity = MARKPARITY;
    ASSERT_TRUE(SetCommState(ComHandle, &ComDCB));

    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);
    struct Check {
        const char *what;
        bool ok;
    } checks[] = {
        {"no CTS flow control", !(t.c_cflag & CRTSCTS)},
        {"receiver on, modem lines ignored", (t.c_cflag & (CREAD | CLOCAL)) == (CREAD | CLOCAL)},
        {"8 data bits", (t.c_cflag & CSIZE) == CS8},
        {"mark parity kept", (t.c_cflag & (CMSPAR | PARODD)) == (CMSPAR | PARODD)},
        {"no line discipline", !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN))},
        {"no input translation", !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF))},
        {"no output processing", !(t.c_oflag & OPOST)},
        {"reads never block", t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 0},
    };
    for (const Check &c : checks)
        EXPECT_TRUE(c.ok) << c.what;

    comm->ResetPort();
    qputenv("ELVBASE_COM1", MissingPort(1));
    ::close(master);
}

// zvnsim with a device memory from a file, and the memory saved when it stops.
TEST(PtyMemoryImage, LoadedPagesAreReadAndWrittenPagesSaved)
{
    QTemporaryDir dir;
    const QString in = dir.path() + "/in.img", out = dir.path() + "/out.img";
    const int recordsSize = 4096 * 32, imageSize = recordsSize + 4096 * 4;
    QByteArray image(imageSize, '\0');
    for (int i = 0; i < 128; ++i)
        image[128 + i] = char(i + 1); // page 1
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
    }
    QProcess sim;
    ASSERT_FALSE(test::StartZvnsimAsCom1(
                     sim, ZVNSIM_PATH,
                     {"--load", "zvn15:0012=" + in, "--save", "zvn15:0012=" + out, "zvn15:0012"})
                     .isEmpty());
    auto comm = std::make_unique<TInit_Comm>();
    comm->OpenAtStart();
    SetDeviceAddresses("0012", "00000001");
    ApplyLineSettings(U("ЗВН 1.5"), false);
    ASSERT_TRUE(Zvn15ReadPage(1));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(FrameBuffer) + 1, 128), image.mid(128, 128));
    for (int i = 0; i < 128; ++i)
        FrameBuffer[i] = uint8_t(0xA0 + i % 16);
    const QByteArray written(reinterpret_cast<const char *>(FrameBuffer), 128);
    ASSERT_TRUE(Zvn15WritePage(2));
    comm->ResetPort();
    ASSERT_TRUE(test::StopZvnsim(sim));
    EXPECT_EQ(sim.exitCode(), 0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    ASSERT_EQ(saved.size(), imageSize);
    EXPECT_EQ(saved.mid(128, 128), image.mid(128, 128));
    EXPECT_EQ(saved.mid(256, 128), written);

    // An image of the wrong size: zvnsim refuses to start and says why.
    QProcess bad;
    test::DiesWithTheTest(bad);
    bad.start(ZVNSIM_PATH, {"--load", "zvn20:0034=" + in, "zvn20:0034"});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(bad.readAllStandardError().contains("bytes expected"));
}
