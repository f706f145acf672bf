// Control tapes in the main window against the ЗВН 3, 3+ and 200 models over the
// simulated line, in virtual time: the block list, the mark, the tape read with
// its reminder and the base read before it, the clear, and the saved files.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTest>
#include <cstring>
#include <sys/resource.h>
#include <csignal>

#include "ControlTape.h"
#include "Frames.h"
#include "ImportExport.h"
#include "Models.h"
#include "Port.h"
#include "SimLine.h"
#include "TInit_Comm.h"
#include "TReadKLWarning.h"
#include "WindowFixture.h"

using namespace elv;
using namespace elv::test;

namespace {

using Sale = std::array<uint8_t, 5>;

// The text of every failed block-list or tape read; a failed clear shows a different message.
const char kTapeError[] = "Ошибка RS-232 или неверный номер ЗВН 3(+)";

// A model of one of the three types.
struct Device {
    const char *type;
    std::unique_ptr<sim::ParityDevice> model;
    // These point into the object owned by model; moving the unique_ptr keeps that object in
    // place, so they stay valid after the Device is moved into retired.
    sim::RecordStore *blocks;
    sim::RecordStore *sales;
};

// Any type other than the exact 200 text gives the ЗВН 3 model, with its plus flag set only for an
// exact "ЗВН 3+".
Device MakeDevice(const char *type, const std::string &number)
{
    Device d{type, nullptr, nullptr, nullptr};
    const std::string t = type;
    if (t == "ЗВН 200") {
        auto m = std::make_unique<sim::Zvn200Model>(number);
        d.blocks = &m->klBlocks;
        d.sales = &m->klSales;
        d.model = std::move(m);
    } else {
        auto m = std::make_unique<sim::Zvn3Model>(number, t == "ЗВН 3+");
        d.blocks = &m->klBlocks;
        d.sales = &m->klSales;
        d.model = std::move(m);
    }
    return d;
}

class ControlTapeWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        warning = std::make_unique<TReadKLWarning>();
    }
    void TearDown() override
    {
        warning.reset();
        // Called without a null check, since SetUp here has no assertion that could return before
        // comm is created.
        comm->ResetPort();
        comm.reset();
        MainWindowTest::TearDown();
    }

    // A new device on the line as the active base (each at a number of its own,
    // earlier ones stay on the line): its type loaded 1..4096 from a base file of
    // new records, and no reminder (its second choice) unless a test wants one.
    Device &Use(const char *type)
    {
        // The previous device is kept in retired rather than destroyed, so models already attached
        // to the line stay alive.
        if (device.model)
            retired.push_back(std::move(device));
        // The first device gets 0010 and each later one the next number, so no two devices on the
        // line share one.
        const std::string number = "00" + std::to_string(10 + retired.size());
        device = MakeDevice(type, number);
        sim.line.Attach(*device.model);
        window->Edit1->setText(QString::fromStdString(number));
        window->Edit13->setText("00000001");
        Load(type, "1", "4096");
        ApplyLineSettings(U(type), false);
        // With the second choice and the menu tick off, a tape read shows no reminder until a test
        // turns it back on.
        warning->RadioButton2->setChecked(true);
        window->WarningMM->setChecked(false);
        return device;
    }
    // Tape 7 of 05.03.24 with three sales (one a return), then the open tape with
    // one sale, then the end marker.
    void TwoBlocks()
    {
        sim::SetKLBlock(*device.blocks, *device.sales, 0, 7, 0x05, 0x03, 0x24,
                        {Sale{0x00, 0x04, 0x00, 0x15, 0x00}, Sale{0x80, 0x05, 0x00, 0x02, 0x50},
                         Sale{0x00, 0x0B, 0x01, 0x20, 0x00}});
        sim::SetKLBlock(*device.blocks, *device.sales, 1, 0x00FF, 0, 0, 0, {Sale{0x00, 0x00, 0x00, 0x10, 0x00}});
    }
    // Products 5, 6 and 12 in the base file, which the tape read loads.
    void Products()
    {
        const char *rows[][3] = {{"5", "Хлеб белый нарезной", "12.50"}, {"6", "Молоко", "45.00"},
                                 {"12", "Сыр", "300.00"}};
        for (auto &r : rows) {
            window->StringGrid1->SetCells(1, QString(r[0]).toInt(), U(r[1]));
            window->StringGrid1->SetCells(2, QString(r[0]).toInt(), U(r[2]));
        }
        window->WriteBase();
    }
    // Counts frames whose second byte equals command, skipping frames shorter than two bytes. The
    // count runs over everything this model received until framesReceived is cleared. The tests
    // use 5 for block info, 6 for sales, 3 for base records and 7 for the clear.
    int FramesOf(uint8_t command) const
    {
        int n = 0;
        for (const auto &f : device.model->framesReceived)
            n += f.size() > 1 && f[1] == command;
        return n;
    }
    // Row 0 gives the header texts.
    QStringList Row(const TStringGrid *g, int r) const
    {
        QStringList out;
        for (int c = 0; c < g->ColCount(); ++c)
            out << g->Cells(c, r);
        return out;
    }
    TStringGrid *Blocks() const { return window->StringGrid2; }
    TStringGrid *Sales() const { return window->StringGrid3; }
    QString Path(const char *name) const { return dir.Path() + name; }

    sim::SimBench sim;
    std::unique_ptr<TInit_Comm> comm;
    std::unique_ptr<TReadKLWarning> warning;
    Device device;
    std::vector<Device> retired;
};

// Gives a fixed non-empty text when the fixture is missing, so it never equals an output file, not
// even an empty one read by FileBytes.
QByteArray Fixture(const char *name)
{
    QFile f(QStringLiteral(ELV_FIXTURES) + '/' + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing fixture");
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ControlTapeWindow, EveryHeaderAndTheLongestValueOfEachColumnFitItsWidth)
{
    struct Column {
        const char *header;
        std::vector<const char *> longest;
    };
    struct Table {
        TStringGrid *grid;
        std::vector<Column> columns;
    };
    const Table tables[] = {
        {window->StringGrid2,
         {{" Выбор", {"***"}},
          {" Номер КЛ", {"Текущая", "65535"}},
          {" Дата вывода", {"31.12.99"}},
          {" Кол-во покупок", {"65535"}}}},
        {window->StringGrid3,
         {{"№ в базе", {"32768"}},
          {"Наименование", {"МАСЛО СЛИВОЧ", "ЮЮЮЮЮЮЮЮЮЮЮЮ"}}, // 12 characters, the widest capital
          {"Стоимость", {"9999999.99"}},
          {"Количество", {"999.999"}},
          {"Прод/Возвр", {"Продажа", "Возврат"}}}},
    };
    for (const Table &t : tables) {
        SCOPED_TRACE(t.grid->objectName().toStdString());
        // The grid must have exactly as many columns as the table lists, so the loop below can
        // index columns safely.
        ASSERT_EQ(t.grid->ColCount(), int(t.columns.size()));
        for (int c = 0; c < t.grid->ColCount(); ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(t.grid->Cells(c, 0), U(t.columns[c].header));
            EXPECT_TRUE(HeaderWhole(t.grid, c));
            for (const char *v : t.columns[c].longest)
                EXPECT_TRUE(CellWhole(t.grid, c, U(v))) << v;
        }
        // The font must be at least 7 points and a row at least one text line tall, so shrinking
        // either to fit the widths fails.
        EXPECT_GE(t.grid->font().pointSizeF(), 7.0);
        EXPECT_GE(t.grid->verticalHeader()->defaultSectionSize(), QFontMetrics(t.grid->font()).height());
    }
}

TEST_F(ControlTapeWindow, BlockListEndsAtTheEndMarkerAtTheOpenTapeOrAtTheTypesCount)
{
    struct Case {
        const char *type;
        int closedBlocks; // closed tapes before what ends the list
        enum { EndMarker, OpenTape, Nothing } then;
        int rows, infoFrames;
    };
    // An end marker costs a frame but gives no row: one closed tape and then the marker on ЗВН 200
    // gives 1 row from 2 frames. The open tape gives a row and ends the list: two closed tapes
    // then the open tape gives 3 rows from 3 frames. Without either, reading stops at the type's
    // count, 18 for ЗВН 3 and 8 for the others.
    const Case cases[] = {
        {"ЗВН 3", 0, Case::EndMarker, 0, 1},   {"ЗВН 3", 2, Case::OpenTape, 3, 3},
        {"ЗВН 3", 18, Case::Nothing, 18, 18},  {"ЗВН 3+", 8, Case::Nothing, 8, 8},
        {"ЗВН 200", 8, Case::Nothing, 8, 8},   {"ЗВН 200", 1, Case::EndMarker, 1, 2},
        {"ЗВН 3+", 0, Case::OpenTape, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.closedBlocks));
        Use(c.type);
        // All seven bytes of every block are set to 0xFF first, so any block not set below reads
        // as the end marker.
        for (int k = 0; k < device.blocks->Count(); ++k)
            std::memset(device.blocks->At(k), 0xFF, 7);
        for (int k = 0; k < c.closedBlocks; ++k)
            sim::SetKLBlock(*device.blocks, *device.sales, k, uint16_t(100 + k), 0x31, 0x12, 0x23, {});
        if (c.then == Case::OpenTape)
            sim::SetKLBlock(*device.blocks, *device.sales, c.closedBlocks, 0x00FF, 0, 0, 0, {});
        dialogs.Clear();
        window->ReadKLInfoMM->trigger();
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(FramesOf(5), c.infoFrames);
        ASSERT_EQ(Blocks()->RowCount(), c.rows + 1);
        // The header row is fixed, and the first data row marked, only when at least one data row
        // was read.
        EXPECT_EQ(Blocks()->FixedRows(), c.rows > 0 ? 1 : 0);
        EXPECT_EQ(Blocks()->Cells(0, 1), c.rows > 0 ? U("***") : QString());
        if (c.closedBlocks > 0) {
            EXPECT_EQ(Row(Blocks(), 1), QStringList({U("***"), "100", "31.12.23", "0"}));
        }
        if (c.then == Case::OpenTape) {
            // The open tape carries the mark only when it is the sole row.
            EXPECT_EQ(Row(Blocks(), c.rows), QStringList({c.rows == 1 ? U("***") : "", U("Текущая"), "", "0"}));
        }
        EXPECT_EQ(Blocks()->Cells(1, 0), U(" Номер КЛ"));
        EXPECT_FALSE(window->Gauge1->isVisible() || window->Label2->isVisibleTo(window.get()));
        EXPECT_EQ(OperationStatus, 2);
        device.model->framesReceived.clear();
    }
}

TEST_F(ControlTapeWindow, BlockListBrokenOffKeepsTheRowsUnmarked)
{
    Use("ЗВН 3");
    for (int k = 0; k < 4; ++k)
        sim::SetKLBlock(*device.blocks, *device.sales, k, uint16_t(k + 1), 0x01, 0x02, 0x24, {});
    int frames = 0;
    // The first two block frames are answered with the stored block and its checksum; the third
    // gets no acknowledgement, so the list breaks off after two rows.
    device.model->onFrame = [&](const std::vector<uint8_t> &f) {
        if (++frames >= 3)
            return sim::Unacknowledged();
        sim::Reply r;
        // The frame's third byte is the block number counted from 1, so block 1 is answered with
        // store entry 0.
        r.bytes.assign(device.blocks->At(f[2] - 1), device.blocks->At(f[2] - 1) + 7);
        r.bytes.push_back(sim::Sum8Complement(r.bytes.data(), 7));
        return r;
    };
    window->ReadKLInfoMM->trigger();
    EXPECT_EQ(dialogs.Texts(), QStringList({U(kTapeError)}));
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::MessageDlg);
    // A broken list keeps the rows already read, header plus two, but with no fixed row and no
    // mark.
    ASSERT_EQ(Blocks()->RowCount(), 3);
    EXPECT_EQ(Blocks()->FixedRows(), 0);
    EXPECT_EQ(Blocks()->Cells(0, 1), QString());
    EXPECT_EQ(Blocks()->Cells(1, 2), "2");
    EXPECT_EQ(OperationStatus, 2);
}

TEST_F(ControlTapeWindow, TheMarkFollowsTheChosenRowAndNotTheHeader)
{
    Use("ЗВН 3");
    for (int k = 0; k < 6; ++k)
        sim::SetKLBlock(*device.blocks, *device.sales, k, uint16_t(k + 1), 0x01, 0x02, 0x24, {});
    window->ReadKLInfoMM->trigger();
    ASSERT_EQ(Blocks()->RowCount(), 7);
    // Choosing cell (2, 5) moves the mark to row 5 and clears it from row 1, where the list read
    // had put it.
    Blocks()->SetCell(2, 5);
    QStringList marks;
    for (int r = 1; r < 7; ++r)
        marks << Blocks()->Cells(0, r);
    EXPECT_EQ(marks, QStringList({"", "", "", "", "***", ""}));
    // A click on row 0 changes nothing, fixed or not.
    window->show();
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    QHeaderView *header = Blocks()->horizontalHeader();
    int pressed = 0;
    QObject::connect(header, &QHeaderView::sectionPressed, [&pressed] { ++pressed; });
    // The header is clicked once with a fixed row and once without. The pressed count of 2 shows
    // each click reached the header, yet neither one moves the mark or overwrites the header cell.
    for (int fixed : {1, 0}) {
        Blocks()->SetFixedRows(fixed);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        EXPECT_EQ(Blocks()->Cells(0, 5), U("***")) << fixed;
        EXPECT_EQ(Blocks()->Cells(0, 1), QString()) << fixed;
        EXPECT_EQ(Blocks()->Cells(0, 0), U(" Выбор"));
    }
    EXPECT_EQ(pressed, 2);
}

TEST_F(ControlTapeWindow, TapeWithAReturnTakesNamesAndPricesFromTheTable)
{
    for (const char *type : {"ЗВН 3", "ЗВН 3+", "ЗВН 200"}) {
        SCOPED_TRACE(type);
        Use(type);
        TwoBlocks();
        Products();
        window->ReadKLInfoMM->trigger();
        window->ReadKlMM->trigger();
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(KLReadRow, 1);
        ASSERT_EQ(Sales()->RowCount(), 4);
        // Sale 1's bytes 00 04 give record 4 + 1 = 5, and its digits 00 15 00 read 001.500, giving
        // 1.500. Sale 2's 80 05 is a return of record 6, with 00 02 50 giving 0.250. Sale 3's 00
        // 0B gives record 12, with 01 20 00 giving 12.000. Names and prices come from the base
        // written by Products.
        EXPECT_EQ(Row(Sales(), 1), QStringList({"5", U("Хлеб белый нарезной"), "12.50", "1.500", U("Продажа")}));
        EXPECT_EQ(Row(Sales(), 2), QStringList({"6", U("Молоко"), "45.00", "0.250", U("Возврат")}));
        EXPECT_EQ(Row(Sales(), 3), QStringList({"12", U("Сыр"), "300.00", "12.000", U("Продажа")}));
        EXPECT_EQ(Sales()->FixedRows(), 1);
        EXPECT_EQ(window->Edit11->text(), "1");
        // After the tape read the range shown is the whole base, 1 to the type's maxRecord.
        EXPECT_EQ(window->Edit12->text(), QString::number(FindDeviceType(U(type))->maxRecord));
        EXPECT_EQ(OperationStatus, 2);
        // The open tape, chosen by its row, is block 2 on the wire.
        Blocks()->SetCell(1, 2);
        window->ReadKlMM->trigger();
        EXPECT_EQ(KLReadRow, 2);
        ASSERT_EQ(Sales()->RowCount(), 2);
        // The open tape's one sale is record 1, which Products left empty, so it has no name and
        // the price 0.00; its digits 00 10 00 give 1.000.
        EXPECT_EQ(Row(Sales(), 1), QStringList({"1", QString(), "0.00", "1.000", U("Продажа")}));
        const auto &last = device.model->framesReceived.back();
        // The third byte is the block, 2 for the second row; only the first six bytes of the last
        // frame are compared.
        EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.begin() + 6),
                  (std::vector<uint8_t>{0x05, 0x06, 0x02, 0x01, 0x00, 0x01}));
    }
}

TEST_F(ControlTapeWindow, OddSalesAreShownWithoutReadingPastTheTable)
{
    Use("ЗВН 3");
    // An index beyond every table, a quantity with nibbles above 9, a return of
    // the last record.
    sim::SetKLBlock(*device.blocks, *device.sales, 0, 0x1234, 0xAB, 0xFF, 0x99,
                    {Sale{0x7F, 0xFF, 0x12, 0x34, 0x56}, Sale{0xFF, 0xFF, 0xFA, 0xBC, 0xDE},
                     Sale{0x8F, 0xFF, 0x00, 0x00, 0x01}});
    window->ReadKLInfoMM->trigger();
    // Tape 0x1234 gives 4660, and the date nibbles AB FF 99 are written as 10 11, 15 15 and 9 9.
    EXPECT_EQ(Row(Blocks(), 1), QStringList({U("***"), "4660", "1011.1515.99", "3"}));
    window->ReadKlMM->trigger();
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_EQ(Sales()->RowCount(), 4);
    // Record 0x7FFF + 1 = 32768 is beyond the table, so name and price stay empty rather than
    // being read from it; the digits 12 34 56 give 123.456.
    EXPECT_EQ(Row(Sales(), 1), QStringList({"32768", "", "", "123.456", U("Продажа")}));
    EXPECT_EQ(Sales()->Cells(0, 2), "32768");
    EXPECT_EQ(Sales()->Cells(4, 2), U("Возврат"));
    // 0x8FFF is a return of record 0x0FFF + 1 = 4096, the table's last record, which is empty: its
    // price shows as 0.00, and 00 00 01 gives 0.001.
    EXPECT_EQ(Row(Sales(), 3), QStringList({"4096", QString(), "0.00", "0.001", U("Возврат")}));
}

TEST_F(ControlTapeWindow, ZeroPurchasesNoMarkAndAFailureMidTape)
{
    Use("ЗВН 3+");
    sim::SetKLBlock(*device.blocks, *device.sales, 0, 3, 0x01, 0x01, 0x24, {});
    sim::SetKLBlock(*device.blocks, *device.sales, 1, 4, 0x02, 0x01, 0x24,
                    {Sale{0, 1, 0, 0x10, 0}, Sale{0, 2, 0, 0x20, 0}, Sale{0, 3, 0, 0x30, 0}});
    window->ReadKLInfoMM->trigger();
    window->ReadKlMM->trigger(); // block 1: no purchases
    // A tape with zero purchases sends no sale frame and leaves the sales table with only its
    // header and no fixed row.
    EXPECT_EQ(FramesOf(6), 0);
    EXPECT_EQ(Sales()->RowCount(), 1);
    EXPECT_EQ(Sales()->FixedRows(), 0);

    // More purchases than the device holds (its store has room for 2048 sales):
    // the read stops at the first sale it does not have.
    Blocks()->SetCell(1, 2);
    // The count is little-endian: 0x60, 0xEA gives 0xEA60 = 60000.
    device.blocks->At(1)[5] = 0x60; // 60000 purchases
    device.blocks->At(1)[6] = 0xEA;
    window->ReadKLInfoMM->trigger();
    // The fresh block list marks its first row again, so the second tape is chosen once more.
    Blocks()->SetCell(1, 2);
    EXPECT_EQ(Blocks()->Cells(3, 2), "60000");
    window->ReadKlMM->trigger();
    EXPECT_EQ(dialogs.Texts(), QStringList({U(kTapeError)}));
    // One frame per sale the store holds, plus the first one beyond it, which fails; the rows are
    // those sales plus the header.
    EXPECT_EQ(FramesOf(6), sim::kKLSaleCapacity + 1);
    ASSERT_EQ(Sales()->RowCount(), sim::kKLSaleCapacity + 1);
    // The third sale's digits 00 30 00 give 3.000.
    EXPECT_EQ(Sales()->Cells(3, 3), "3.000");
    EXPECT_EQ(Sales()->FixedRows(), 0);
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_FALSE(window->Gauge1->isVisibleTo(window.get()));

    // A device that stops answering after the first sale.
    dialogs.Clear();
    int sales = 0;
    // The first sale frame is answered with record 9 + 1 = 10 whatever sale was asked for; the
    // second gets no acknowledgement, so one sale row is kept before the message.
    device.model->onFrame = [&](const std::vector<uint8_t> &f) {
        if (f[1] == 6 && ++sales >= 2)
            return sim::Unacknowledged();
        sim::Reply r;
        const Sale s{0, 9, 0, 0x10, 0};
        r.bytes.assign(s.begin(), s.end());
        r.bytes.push_back(sim::Sum8Complement(s.data(), 5));
        return r;
    };
    window->ReadKlMM->trigger();
    EXPECT_EQ(dialogs.Texts(), QStringList({U(kTapeError)}));
    ASSERT_EQ(Sales()->RowCount(), 2);
    EXPECT_EQ(Sales()->Cells(0, 1), "10");
}

TEST_F(ControlTapeWindow, ReminderChoicesAndItsCloseBox)
{
    Use("ЗВН 3");
    TwoBlocks();
    window->ReadKLInfoMM->trigger();
    auto answer = [&](int choice, bool ok) {
        dialogs.PushModal([this, choice, ok](QDialog *d) {
            EXPECT_EQ(d, warning.get());
            // While the reminder is open, the port is already held by the read.
            EXPECT_EQ(OperationStatus, 1); // the read holds the port meanwhile
            d->show();
            warning->Choice(choice)->setChecked(true);
            if (ok)
                warning->Button1->click();
            else
                d->close(); // the close box
            // The close box leaves the dialog rejected, which maps to mrCancel and stops the read.
            return d->result() == QDialog::Accepted ? mrOk : mrCancel;
        });
    };
    auto reminded = [&] {
        int n = 0;
        for (const auto &s : dialogs.shown)
            n += s.kind == ScriptedDialogs::Kind::Modal && s.dialogName == "ReadKLWarning";
        dialogs.Clear();
        return n;
    };
    // Closed by its close box: nothing read, but the range already whole.
    window->Edit12->setText("10");
    // A range 1 to 10 is applied first; the cancelled reminder still leaves Edit12 at 4096, so the
    // range is made whole before the reminder is shown.
    window->Button3Click();
    window->WarningMM->setChecked(true);
    answer(1, false);
    window->ReadKlMM->trigger();
    EXPECT_EQ(reminded(), 1);
    EXPECT_EQ(KLWarningOk, 0);
    EXPECT_EQ(FramesOf(6), 0);
    EXPECT_EQ(window->Edit12->text(), "4096");
    EXPECT_EQ(OperationStatus, 2);

    // Ok with the first choice: read, and the reminder stays on.
    answer(1, true);
    window->ReadKlMM->trigger();
    EXPECT_EQ(reminded(), 1);
    // Tape 7's three sales give three sale frames.
    EXPECT_EQ(FramesOf(6), 3);
    EXPECT_TRUE(window->WarningMM->isChecked());

    // The second: off, and the next read asks nothing.
    answer(2, true);
    window->ReadKlMM->trigger();
    EXPECT_EQ(reminded(), 1);
    EXPECT_FALSE(window->WarningMM->isChecked());
    window->ReadKlMM->trigger();
    EXPECT_EQ(reminded(), 0);
    // Two more reads of three sales each: 3 + 3 + 3 = 9.
    EXPECT_EQ(FramesOf(6), 9);

    // The first choice with the menu tick taken off: no reminder, and the tick is back.
    warning->RadioButton1->setChecked(true);
    window->WarningMM->trigger();
    EXPECT_TRUE(window->WarningMM->isChecked());
    window->WarningMM->trigger();
    EXPECT_FALSE(window->WarningMM->isChecked());
    window->ReadKlMM->trigger();
    EXPECT_EQ(reminded(), 0);
    EXPECT_TRUE(window->WarningMM->isChecked());
    // One more read of three sales: 9 + 3 = 12.
    EXPECT_EQ(FramesOf(6), 12);
}

TEST_F(ControlTapeWindow, ThirdChoiceReadsTheWholeBaseFirst)
{
    Use("ЗВН 3");
    TwoBlocks();
    Products();
    auto &m = static_cast<sim::Zvn3Model &>(*device.model);
    TZvnProductRecord rec;
    // The encoded record is placed at store entry 4095, which is base record 4096.
    EncodeZvnRecord(ProductRow{"", U("Кефир"), "51.20", "3", "4601234567890", "7.000", "0", ""}, DeviceKind::Zvn3, rec);
    std::memcpy(m.records.At(4095), &rec, sizeof rec);
    window->ReadKLInfoMM->trigger();
    warning->RadioButton3->setChecked(true);
    window->ReadKlMM->trigger();
    EXPECT_TRUE(dialogs.shown.empty());
    // The third choice reads every one of the 4096 records before the sales.
    EXPECT_EQ(FramesOf(3), 4096);
    EXPECT_FALSE(window->WarningMM->isChecked());
    // Name, price, department and bar code come from the device; the base file is not written.
    EXPECT_EQ(window->StringGrid1->Cells(1, 4096), U("КЕФИР       "));
    EXPECT_EQ(window->StringGrid1->Cells(2, 4096), "51.20");
    EXPECT_EQ(window->StringGrid1->Cells(4, 4096), "460123456789");
    EXPECT_EQ(window->StringGrid1->Cells(5, 4096), "0.000");
    EXPECT_EQ(window->StringGrid1->Cells(6, 4096), "1");
    // Record 4096 in the base file still decodes to an empty name, so the base read fills the grid
    // without writing the file.
    EXPECT_EQ(Decoded(4096).fields[0], QString());
    // The names of the sales are those just read (every other record is empty).
    ASSERT_EQ(Sales()->RowCount(), 4);
    // Record 5 read from the device is blank, so the sale's name is 12 spaces rather than the name
    // Products wrote to the base file.
    EXPECT_EQ(Sales()->Cells(1, 1), U("            "));
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_FALSE(window->Button2->isVisibleTo(window.get()));
}

TEST_F(ControlTapeWindow, StopDuringTheBaseReadSavesWhatWasReadAndReadsNoSales)
{
    for (const char *type : {"ЗВН 3", "ЗВН 200"}) {
        SCOPED_TRACE(type);
        Use(type);
        TwoBlocks();
        window->ReadKLInfoMM->trigger();
        warning->RadioButton3->setChecked(true);
        const bool is200 = std::string(type) == "ЗВН 200";
        // The two types' records differ in size and put the name two bytes at different offsets,
        // 18 for ЗВН 200 and 19 for ЗВН 3.
        const int size = is200 ? 35 : 32;
        // Every record holds "ЩЩ"; "Стоп" comes while record 3 is read.
        std::vector<uint8_t> rec(size_t(size), 0);
        rec[size_t(is200 ? 18 : 19)] = 0x7D;
        rec[size_t(is200 ? 19 : 20)] = 0x7D;
        int reads = 0;
        bool busyMeanwhile = true;
        device.model->onFrame = [&](const std::vector<uint8_t> &f) {
            sim::Reply r;
            if (f[1] != 3)
                return sim::Unacknowledged();
            // Checked on every record frame: the port is held, the stop button is shown, and the
            // toolbar and Actions3MM are disabled.
            busyMeanwhile = busyMeanwhile && OperationStatus == 1 && window->Button2->isVisibleTo(window.get()) &&
                            !window->ToolBar1->isEnabled() && !window->Actions3MM->isEnabled();
            // The stop is clicked while the third record is being answered; that record is still
            // kept, and no fourth request follows.
            if (++reads == 3)
                window->Button2->click();
            r.bytes = rec;
            r.bytes.push_back(sim::Sum8Complement(rec.data(), rec.size()));
            return r;
        };
        window->ReadKlMM->trigger();
        EXPECT_TRUE(busyMeanwhile);
        EXPECT_EQ(reads, 3);
        // A stopped base read sends no sale frames and leaves the sales table at its header.
        EXPECT_EQ(FramesOf(6), 0);
        EXPECT_EQ(Sales()->RowCount(), 1);
        for (int k = 1; k <= 3; ++k)
            EXPECT_TRUE(Decoded(k).fields[0].startsWith(U("ЩЩ"))) << k;
        // Record 4 was never read, so its name stays empty.
        EXPECT_EQ(Decoded(4).fields[0], QString());
        EXPECT_EQ(OperationStatus, 2);
        EXPECT_TRUE(window->ToolBar1->isEnabled() && window->Actions3MM->isEnabled());
        EXPECT_FALSE(window->Button2->isVisibleTo(window.get()));
        // A device that fails instead: the message, no sales, nothing saved.
        device.model->onFrame = [](const std::vector<uint8_t> &) { return sim::Unacknowledged(); };
        window->ReadKlMM->trigger();
        EXPECT_EQ(dialogs.Texts(), QStringList({U(kTapeError)}));
        EXPECT_EQ(Decoded(1).fields[0].left(2), U("ЩЩ"));
        dialogs.Clear();
    }
}

// A range typed and not applied before the tape read: the read loads the whole
// base in place of it, and a stop during its base read saves each record read
// to its own record.
TEST_F(ControlTapeWindow, ATypedRangeBeforeTheTapeReadGivesWayToTheWholeBase)
{
    Use("ЗВН 3");
    TwoBlocks();
    window->ReadKLInfoMM->trigger();
    warning->RadioButton3->setChecked(true);
    // Range 5 to 8 is applied, then Edit11 is retyped without applying, which leaves Button3
    // enabled with a pending range.
    window->Edit11->setText("5");
    window->Edit12->setText("8");
    window->Button3Click();
    window->Edit11->setText("1");
    ASSERT_TRUE(window->Button3->isEnabled());
    const QByteArray before = dir.Read("Base/Base1.bsd");
    std::vector<uint8_t> rec(32, 0);
    int reads = 0;
    device.model->onFrame = [&](const std::vector<uint8_t> &f) {
        sim::Reply r;
        if (f[1] != 3)
            return sim::Unacknowledged();
        ++reads;
        // Byte 19 is the first name byte, so reads 1, 2 and 3 give the names "1", "2" and "3".
        rec[19] = uint8_t('0' + reads); // record k holds the name "k"
        if (reads == 3)
            window->Button2->click();
        r.bytes = rec;
        r.bytes.push_back(sim::Sum8Complement(rec.data(), rec.size()));
        return r;
    };
    window->ReadKlMM->trigger();
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(window->Edit11->text(), "1");
    EXPECT_EQ(window->Edit12->text(), "4096");
    // The grid holds the whole base, 4096 records plus the header row.
    EXPECT_EQ(window->StringGrid1->RowCount(), 4097);
    const QByteArray after = dir.Read("Base/Base1.bsd");
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Decoded(k).fields[0].trimmed(), QString::number(k)) << k;
    // Everything from record 4 on is unchanged, so the three records read went to records 1 to 3,
    // not to the applied range 5 to 8.
    EXPECT_EQ(after.mid(3 * kTovarRecordSize), before.mid(3 * kTovarRecordSize));
    // The read drops the pending range, so its apply button is disabled.
    EXPECT_FALSE(window->Button3->isEnabled());
    EXPECT_TRUE(window->ToolBar1->isEnabled());
    EXPECT_TRUE(window->StringGrid1->isEnabled());
    EXPECT_EQ(OperationStatus, 2);
}

TEST_F(ControlTapeWindow, ClearWithAndWithoutSuccess)
{
    Use("ЗВН 3");
    TwoBlocks();
    window->ReadKLInfoMM->trigger();
    window->ReadKlMM->trigger();
    auto &m = static_cast<sim::Zvn3Model &>(*device.model);
    // No tape memory: the message, both tables kept.
    m.klMemory = false;
    dialogs.Push(mrYes);
    window->ClearKLMM->trigger();
    // Without tape memory the confirmation is followed by an error text of its own, with the
    // information caption, and both tables keep their rows.
    EXPECT_EQ(dialogs.Texts(), QStringList({U("Хотите очистить блок КЛ ?"), U("Ошибка RS232 или неверный номер ЗВН 3")}));
    EXPECT_EQ(dialogs.shown[1].caption, MsgCaption(MsgType::Information));
    EXPECT_EQ(Blocks()->RowCount(), 3);
    EXPECT_EQ(Sales()->RowCount(), 4);
    // No: nothing sent.
    m.klMemory = true;
    dialogs.Clear();
    dialogs.Push(mrNo);
    window->ClearKLMM->trigger();
    // The one clear frame counted came from the earlier failed attempt, since the count is
    // cumulative; answering No adds none.
    EXPECT_EQ(FramesOf(7), 1);
    // Yes: the device is cleared, both tables emptied, and a tape read after it reads nothing.
    dialogs.Clear();
    dialogs.Push(mrYes);
    const uint64_t start = sim.clock.NowUs();
    window->ClearKLMM->trigger();
    // A successful clear takes at least one second of virtual time.
    EXPECT_GE(sim.clock.NowUs() - start, 1000000u);
    EXPECT_EQ(dialogs.Texts(), QStringList({U("Хотите очистить блок КЛ ?")}));
    EXPECT_EQ(FramesOf(7), 2);
    EXPECT_EQ(Blocks()->RowCount(), 1);
    EXPECT_EQ(Blocks()->FixedRows(), 0);
    EXPECT_EQ(Sales()->RowCount(), 1);
    // The device's first block now starts with 0xFF, so the next tape read finds no tape and sends
    // no sale frames.
    EXPECT_EQ(device.blocks->At(0)[0], 0xFF);
    const int sales = FramesOf(6);
    window->ReadKlMM->trigger();
    EXPECT_EQ(FramesOf(6), sales);
    EXPECT_EQ(OperationStatus, 2);
}

TEST_F(ControlTapeWindow, RefusedWhileThePortIsBusy)
{
    Use("ЗВН 3");
    TwoBlocks();
    window->ReadKLInfoMM->trigger();
    window->ReadKlMM->trigger();
    const size_t frames = device.model->framesReceived.size();
    // Either busy flag set to 1 makes all three commands return without a dialog, a frame or a
    // table change. OperationStatus is left as it was, 1 when it is the flag set and 2 otherwise.
    for (int *flag : {&OperationStatus, &ShkPollActive}) {
        const int was = *flag;
        *flag = 1;
        window->ReadKLInfoMMClick();
        window->ReadKlMMClick();
        window->ClearKLMMClick();
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(device.model->framesReceived.size(), frames);
        EXPECT_EQ(Blocks()->RowCount(), 3);
        EXPECT_EQ(Sales()->RowCount(), 4);
        EXPECT_EQ(OperationStatus, flag == &OperationStatus ? 1 : 2);
        *flag = was;
    }
}

TEST_F(ControlTapeWindow, SavedFilesByteForByte)
{
    Use("ЗВН 3");
    TwoBlocks();
    Products();
    // Nothing read yet: the block list holds its header line only.
    dialogs.PushFile(Path("empty"), 1);
    window->SaveBlockKLMM->trigger();
    // With nothing read, the block file holds only its header line, and the filter lists csv as
    // index 1 and txt as index 2.
    EXPECT_EQ(FileBytes(Path("empty.csv")), Fixture("kl_empty_blocks.csv"));
    EXPECT_EQ(dialogs.lastFileRequest.filter,
              U("В формате MicroSoft Excel (csv)|*.csv|В текстовом формате (txt)|*.txt"));
    EXPECT_TRUE(dialogs.lastFileRequest.title.isEmpty());

    window->ReadKLInfoMM->trigger();
    window->ReadKlMM->trigger();
    struct Case {
        QAction *item;
        const char *chosen;
        int filter;
        const char *written, *fixture;
    };
    // "blocks.CSV" with filter 1 becomes blocks.csv; a bare name gets the filter's extension.
    // "tape.txt" with filter 1 becomes tape.csv, so a known extension is replaced. "tape.list"
    // keeps ".list" and gets .txt added.
    const Case cases[] = {
        {window->SaveBlockKLMM, "blocks.CSV", 1, "blocks.csv", "kl_blocks.csv"},
        {window->SaveBlockKLMM, "blocks", 2, "blocks.txt", "kl_blocks.txt"},
        {window->SaveKLMM, "tape.txt", 1, "tape.csv", "kl_tape.csv"},
        {window->SaveKLMM, "tape.list", 2, "tape.list.txt", "kl_tape.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        dialogs.PushFile(Path(c.chosen), c.filter);
        c.item->trigger();
        EXPECT_EQ(FileBytes(Path(c.written)), Fixture(c.fixture));
    }
    // The save dialog keeps the last path written.
    EXPECT_EQ(window->KLSaveDialog.fileName, Path("tape.list.txt"));
    for (const auto &shown : dialogs.shown)
        EXPECT_EQ(shown.kind, ScriptedDialogs::Kind::SaveFile);
    // Cancelled: nothing written.
    window->SaveKLMM->trigger();
    EXPECT_FALSE(QFile::exists(Path("tape.list.txt.txt")));
}

TEST_F(ControlTapeWindow, AFifoAsSaveTargetGetsTheMessageWithoutWaitingForAReader)
{
    Use("ЗВН 3");
    TwoBlocks();
    Products();
    window->ReadKLInfoMM->trigger();
    window->ReadKlMM->trigger();
    for (const char *name : {"blocks.csv", "tape.txt"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path(name)).constData(), 0644), 0);
    dialogs.Clear();
    dialogs.PushFile(Path("blocks.csv"), 1);
    window->SaveBlockKLMM->trigger();
    EXPECT_EQ(dialogs.LastText(),
              U("Не удалось открыть файл ") + Path("blocks.csv") + U(" - Снимите защиту от записи!"));
    dialogs.PushFile(Path("tape.txt"), 2);
    window->SaveKLMM->trigger();
    EXPECT_EQ(dialogs.LastText(),
              U("Не удалось открыть файл ") + Path("tape.txt") + U(" - Снимите защиту от записи!"));
    // The FIFOs are left as they were, not replaced by regular files.
    for (const char *name : {"blocks.csv", "tape.txt"})
        EXPECT_FALSE(QFileInfo(Path(name)).isFile()) << name;
}

TEST_F(ControlTapeWindow, ATargetThatCannotBeWrittenKeepsTheOldFile)
{
    Use("ЗВН 3");
    TwoBlocks();
    Products();
    window->ReadKLInfoMM->trigger();
    window->ReadKlMM->trigger();
    // No such folder: the write-protection message with the whole path.
    dialogs.PushFile(Path("nofolder/x"), 2);
    window->SaveKLMM->trigger();
    // The message names the full path with the extension added.
    EXPECT_EQ(dialogs.LastText(),
              U("Не удалось открыть файл ") + Path("nofolder/x.txt") + U(" - Снимите защиту от записи!"));
    // A read-only file.
    dir.Write("ro.csv", "keep");
    QFile::setPermissions(Path("ro.csv"), QFileDevice::ReadOwner);
    QFile probe(Path("ro.csv"));
    // The check runs only when the file really cannot be opened for writing; a process allowed to
    // override permissions would open it, and the case is skipped.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
        dialogs.Clear();
        dialogs.PushFile(Path("ro.csv"), 1);
        window->SaveBlockKLMM->trigger();
        EXPECT_EQ(dialogs.LastText(),
                  U("Не удалось открыть файл ") + Path("ro.csv") + U(" - Снимите защиту от записи!"));
        EXPECT_EQ(FileBytes(Path("ro.csv")), QByteArray("keep"));
    }
    probe.close();
    // A disk that fills up while the file is written: the file error, the old file as it was.
    dir.Write("full.txt", "old tape");
    dialogs.Clear();
    dialogs.PushFile(Path("full.txt"), 2);
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    // SIGXFSZ is ignored so that writing past the limit returns an error instead of ending the
    // process; the limit and the handler are restored right after the save.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    // 64 bytes is less than the tape text, so the write fails partway through.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    window->SaveKLMM->trigger();
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldSignal);
    // The save dialog, then one exception dialog for the failed write.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, ScriptedDialogs::Kind::Exception);
    EXPECT_EQ(FileBytes(Path("full.txt")), QByteArray("old tape"));
    // No other file is left in the folder by the failed write.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList({"full.txt", "ro.csv"}));
}
