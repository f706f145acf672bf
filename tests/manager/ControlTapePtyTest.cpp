// The main window's control-tape commands on the real port layer, against
// zvnsim on a pseudo-terminal whose ЗВН 3 has a tape in its memory image.
#include <QProcess>

#include "ControlTape.h"
#include "MemoryFile.h"
#include "Models.h"
#include "Port.h"
#include "SerialPort.h"
#include "TInit_Comm.h"
#include "TReadKLWarning.h"
#include "WindowFixture.h"
#include "ZvnsimPort.h"

using namespace elv;
using namespace elv::test;

namespace {

// Gives an empty array when the file cannot be opened, so a missing output file fails the
// comparison with the non-empty fixture instead of stopping the test.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ControlTapePty : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Tape 7 with three sales, then the open tape with one, in the image.
        using Sale = std::array<uint8_t, 5>;
        sim::Zvn3Model model("0012");
        // Tape number 7 dated 05.03.24 in block 0; its second sale's first byte 0x80 is the return
        // bit, and block 1 with tape 0x00FF is the open tape.
        sim::SetKLBlock(model.klBlocks, model.klSales, 0, 7, 0x05, 0x03, 0x24,
                        {Sale{0x00, 0x04, 0x00, 0x15, 0x00}, Sale{0x80, 0x05, 0x00, 0x02, 0x50},
                         Sale{0x00, 0x0B, 0x01, 0x20, 0x00}});
        sim::SetKLBlock(model.klBlocks, model.klSales, 1, 0x00FF, 0, 0, 0, {Sale{0x00, 0x00, 0x00, 0x10, 0x00}});
        const std::string image = (dir.Path() + "zvn3.img").toStdString();
        ASSERT_TRUE(sim::SaveMemory(sim::MemoryOf(model), image));
        // The test stops unless the start returns a non-empty value; the simulator loads the saved
        // image as device 0012, the number the test later types into Edit1.
        ASSERT_FALSE(test::StartZvnsimAsCom1(
                         zvnsim, ZVNSIM_PATH, {"--load", QString::fromStdString("zvn3:0012=" + image), "zvn3:0012"})
                         .isEmpty());
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        // Every later command goes through this handle, so an invalid one stops the test here
        // rather than failing each step.
        ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
        warning = std::make_unique<TReadKLWarning>();
    }
    void TearDown() override
    {
        warning.reset();
        // comm can still be null here, because a failed ASSERT in SetUp returns before it is
        // created while TearDown still runs.
        if (comm)
            comm->ResetPort();
        comm.reset();
        test::StopZvnsim(zvnsim);
        MainWindowTest::TearDown();
    }
    QProcess zvnsim;
    std::unique_ptr<TInit_Comm> comm;
    std::unique_ptr<TReadKLWarning> warning;
};

} // namespace

TEST_F(ControlTapePty, TapeFromTheImageIsReadAndSaved)
{
    window->Edit1->setText("0012");
    window->Edit13->setText("00000001");
    Load("ЗВН 3", "1", "4096");
    ApplyLineSettings(U("ЗВН 3"), false);
    const char *products[][3] = {{"5", "Хлеб белый нарезной", "12.50"}, {"6", "Молоко", "45.00"},
                                 {"12", "Сыр", "300.00"}};
    for (auto &p : products) {
        window->StringGrid1->SetCells(1, QString(p[0]).toInt(), U(p[1]));
        window->StringGrid1->SetCells(2, QString(p[0]).toInt(), U(p[2]));
    }
    window->WriteBase();

    window->ReadKLInfoMM->trigger();
    // Header plus tape 7 and the open tape; the open tape is row 2, so its number column reads as
    // the current tape.
    ASSERT_EQ(window->StringGrid2->RowCount(), 3);
    EXPECT_EQ(window->StringGrid2->Cells(1, 2), U("Текущая"));
    // The reminder, answered with Ok and its first choice.
    dialogs.PushModal([this](QDialog *d) {
        d->show();
        warning->Button1->click();
        return mrOk;
    });
    window->ReadKlMM->trigger();
    // Header plus tape 7's three sales; the second sale carries the return bit, so its kind column
    // reads as a return.
    ASSERT_EQ(window->StringGrid3->RowCount(), 4);
    EXPECT_EQ(window->StringGrid3->Cells(4, 2), U("Возврат"));
    // Filter index 1 with a bare name makes the save write tape.csv, with the extension added.
    dialogs.PushFile(dir.Path() + "tape", 1);
    window->SaveKLMM->trigger();
    QFile fixture(QStringLiteral(ELV_FIXTURES "/kl_tape.csv"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileBytes(dir.Path() + "tape.csv"), fixture.readAll());
    // Any message box shown during the run fails the test, even when the saved file matches the
    // fixture.
    for (const auto &s : dialogs.shown)
        EXPECT_NE(s.kind, ScriptedDialogs::Kind::MessageDlg) << s.text.toStdString();
}
