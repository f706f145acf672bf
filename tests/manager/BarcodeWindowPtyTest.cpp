// The bar-code window against zvnsim on a pseudo-terminal, in real time: the code
// given on zvnsim's command line, then one typed on its standard input.
#include "WindowFixture.h"

#include <QProcess>
#include <memory>

#include "Port.h"
#include "Records.h"
#include "TInit_Comm.h"
#include "TVV_shk.h"
#include "ZvnsimPort.h"

using namespace elv;
using namespace elv::test;

namespace {

class BarcodeWindowPty : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_FALSE(StartZvnsimAsCom1(sim, ZVNSIM_PATH, {"--scan", "zvn3:0012=111", "zvn3:0012"}).isEmpty());
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
        shk = std::make_unique<TVV_shk>();
        shk->Timer1->stop();
    }
    void TearDown() override
    {
        shk.reset();
        if (comm)
            comm->ResetPort();
        comm.reset();
        StopZvnsim(sim);
        MainWindowTest::TearDown();
    }
    // Polls until Label1 shows code; a bounded number of polls, not a time.
    bool PollUntil(const QString &code)
    {
        for (int i = 0; i < 200 && shk->Label1->text() != code; ++i) {
            shk->Timer1Timer();
            shk->Timer1->stop();
        }
        return shk->Label1->text() == code;
    }
    QProcess sim;
    std::unique_ptr<TInit_Comm> comm;
    std::unique_ptr<TVV_shk> shk;
};

TEST_F(BarcodeWindowPty, ShowsWhatIsScannedAtZvnsim)
{
    Load("ЗВН 3", "1", "8");
    window->Edit1->setText("0012");
    ApplyLineSettings(U("ЗВН 3"), false);
    window->StringGrid1->SetCells(ColShCode, 2, "4601234567");
    window->SpeedButton5Click();
    EXPECT_TRUE(PollUntil("111"));
    EXPECT_EQ(shk->Label3->text(), U("Код в базе отсутствует."));

    sim.write("nonsense\nscan zvn3:0012 4601234567\n");
    EXPECT_TRUE(PollUntil("4601234567"));
    EXPECT_EQ(shk->Label3->text(), U("Номер товара - 2"));
}

} // namespace
