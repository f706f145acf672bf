#include "TFSHK1.h"

#include <cstring>

#include "BaseFile.h"
#include "ControlTape.h"
#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Errors.h"
#include "Frames.h"
#include "ImportExport.h"
#include "Messages.h"
#include "Port.h"
#include "Records.h"
#include "State.h"
#include "TReadKLWarning.h"
#include "Zvn3Commands.h"

// Control tapes of ЗВН 3, ЗВН 3+ and ЗВН 200: the block list, one tape's sales
// with names and prices from the product table, the device's base read first,
// the clear, and saving the block list or a tape.
namespace elv {

namespace {

const char kTapeError[] = "Ошибка RS-232 или неверный номер ЗВН 3(+)";

// A block read, tape read or clear holds the port like a device job from its
// start to its end, however it ends.
class TapeBusy {
public:
    explicit TapeBusy(TFSHK1 *w) : w_(w) { Hold(); }
    ~TapeBusy()
    {
        w_->SetDeviceCommandsEnabled(true);
        OperationStatus = 2;
    }
    // Again after a step that releases the window on its own (the range reload,
    // the base read).
    void Hold()
    {
        OperationStatus = 1;
        w_->SetDeviceCommandsEnabled(false);
    }

private:
    TFSHK1 *w_;
};

void ShowTapeProgress(TFSHK1 *w, const QString &caption, int maximum)
{
    w->Label2->setText(caption);
    w->Label2->show();
    w->Gauge1->setMaximum(maximum);
    w->Gauge1->setValue(0);
    w->Gauge1->show();
}

void HideTapeProgress(TFSHK1 *w)
{
    w->Gauge1->hide();
    w->Label2->hide();
}

// A block or sale that did not come: the message, and the rows read so far stay.
void TapeReadFailed(TFSHK1 *w)
{
    Dialogs().MessageDlg(QString::fromUtf8(kTapeError), MsgType::Error, mbOK);
    HideTapeProgress(w);
}

void Advance(QProgressBar *g) { g->setValue(std::min(g->value() + 1, g->maximum())); }

// Back to the header row alone, row 0 an ordinary row.
void EmptyTable(TStringGrid *g)
{
    g->SetRowCount(1);
    g->SetFixedRows(0);
}

void ClearMarks(TStringGrid *g)
{
    for (int r = 1; r < g->RowCount(); ++r)
        g->SetCells(0, r, QString());
}

int LargestRecord(const QString &type)
{
    const DeviceTypeInfo *t = FindDeviceType(type);
    return t ? t->maxRecord : 4096;
}

void SetIfChanged(QLineEdit *e, const QString &text)
{
    if (e->text() != text)
        e->setText(text);
}

} // namespace

void TFSHK1::WireControlTapes()
{
    BlockKLSaveDialog = KLSaveDialogRequest();
    KLSaveDialog = KLSaveDialogRequest();
    for (TStringGrid *g : {StringGrid2, StringGrid3})
        g->Model()->SetEditable(false);
    StringGrid2->onSelectCell = [this](int col, int row) { Guarded([&] { StringGrid2SelectCell(col, row); }); };
    // A checkable menu item ticks itself when triggered; here the handler does.
    disconnect(WarningMM, &QAction::triggered, this, nullptr);
    connect(WarningMM, &QAction::triggered, this, [this](bool checked) {
        WarningMM->setChecked(!checked);
        Guarded([this] { WarningMMClick(); });
    });
}

void TFSHK1::FitTapeTables()
{
    // Every header and the longest value of each column are read whole: a
    // 12-character name of the widest capital, a 17-character ЗВН 200 name
    // shows its start as in the product table.
    struct Column {
        int width;
        const char *values[2];
    };
    const Column blocks[4] = {{64, {"***"}}, {64, {"Текущая", "65535"}}, {64, {"31.12.99"}}, {93, {"65535"}}};
    const Column sales[5] = {{64, {"32768"}},     {120, {"ЮЮЮЮЮЮЮЮЮЮЮЮ"}}, {71, {"9999999.99"}},
                             {64, {"999.999"}}, {64, {"Продажа", "Возврат"}}};
    auto fit = [](TStringGrid *grid, const Column *columns, int count) {
        std::vector<TStringGrid::ColumnTexts> texts(count);
        for (int c = 0; c < count; ++c) {
            grid->SetColWidth(c, columns[c].width);
            texts[c].headers << grid->Cells(c, 0);
            for (const char *v : columns[c].values)
                if (v)
                    texts[c].values << QString::fromUtf8(v);
        }
        grid->FitFont(texts);
    };
    fit(StringGrid2, blocks, 4);
    fit(StringGrid3, sales, 5);
}

void TFSHK1::StringGrid2SelectCell(int, int row)
{
    if (row == 0)
        return;
    ClearMarks(StringGrid2);
    StringGrid2->SetCells(0, row, QStringLiteral("***"));
}

void TFSHK1::ReadKLInfoMMClick()
{
    if (DeferredWhilePolling([this] { ReadKLInfoMMClick(); }) || DeviceBusy())
        return;
    TapeBusy busy(this);
    if (!Set_Zvn())
        return;
    ClearMarks(StringGrid2);
    const int n = KLBlockCount(DeviceType());
    ShowTapeProgress(this, QStringLiteral("Чтение КЛ"), n);
    EmptyTable(StringGrid2);
    for (int k = 1; k <= n; ++k) {
        bool last = false;
        if (!ReadKLBlock(k, last)) {
            TapeReadFailed(this);
            return;
        }
        if (last)
            break;
        Advance(Gauge1);
    }
    Gauge1->setValue(Gauge1->maximum());
    PortDelay(50);
    HideTapeProgress(this);
    MarkFirstKLBlock();
}

bool TFSHK1::ReadKLBlock(int k, bool &last)
{
    if (!Zvn3ReadKLInfo(k))
        return false;
    TKLBlockInfo info;
    std::memcpy(&info, KLBuffer, sizeof info);
    KLBlockRow row;
    const KLBlockKind kind = DecodeKLBlock(info, row);
    last = kind != KLBlockKind::Closed;
    if (kind == KLBlockKind::EndOfList)
        return true;
    const int r = StringGrid2->RowCount();
    StringGrid2->SetRowCount(r + 1);
    StringGrid2->Model()->SetRowCells(r, 1, row.data() + 1, 3);
    return true;
}

void TFSHK1::MarkFirstKLBlock()
{
    if (StringGrid2->RowCount() > 1) {
        StringGrid2->SetFixedRows(1);
        StringGrid2->SetCells(0, 1, QStringLiteral("***"));
    }
}

bool TFSHK1::ReadKLSale(int sale, int block)
{
    uint16_t code = 0;
    QString quantity;
    if (!Zvn3ReadKLRecord(sale, block, code, quantity))
        return false;
    KLSaleRow row;
    const int record = DecodeKLSale(code, quantity, row);
    // Cells beyond the table read as empty.
    row[1] = StringGrid1->Cells(ColName, record);
    row[2] = StringGrid1->Cells(ColPrice, record);
    StringGrid3->SetRowCount(sale + 1);
    StringGrid3->Model()->SetRowCells(sale, 0, row.data(), int(row.size()));
    return true;
}

void TFSHK1::ReadKlMMClick()
{
    if (DeferredWhilePolling([this] { ReadKlMMClick(); }) || DeviceBusy())
        return;
    TapeBusy busy(this);
    if (!Set_Zvn())
        return;
    Edit11->setText(QStringLiteral("1"));
    Edit12->setText(QString::number(LargestRecord(DeviceType())));
    Button3Click();
    busy.Hold();
    if (WarningMM->isChecked() && ReadKLWarning) {
        Dialogs().ExecModal(ReadKLWarning);
        if (KLWarningOk != 1)
            return;
    }
    // The end closed the reminder or came during the range's load.
    if (ProgramEnding())
        return;
    const int choice = ReadKLWarning ? ReadKLWarning->ChoiceNumber() : 1;
    WarningMM->setChecked(choice == 1);
    if (choice == 3) {
        if (!ReadBase3())
            return;
        busy.Hold();
    }
    EmptyTable(StringGrid3);
    ShowTapeProgress(this, QStringLiteral("Чтение КЛ"), 0);
    int chosen = 0;
    for (int r = 1; r < StringGrid2->RowCount() && !chosen; ++r)
        if (StringGrid2->Cells(0, r) == QStringLiteral("***"))
            chosen = r;
    if (!chosen) {
        HideTapeProgress(this);
        return;
    }
    KLReadRow = chosen;
    const int count = std::max(StringGrid2->Cells(3, chosen).toInt(), 0);
    Gauge1->setMaximum(count);
    for (int j = 1; j <= count; ++j) {
        if (ProgramEnding())
            break;
        if (!ReadKLSale(j, KLReadRow)) {
            TapeReadFailed(this);
            return;
        }
        Advance(Gauge1);
        ProcessMessages();
    }
    if (count > 0)
        StringGrid3->SetFixedRows(1);
    PortDelay(50);
    HideTapeProgress(this);
}

bool TFSHK1::ReadBase3()
{
    StopRequested = 0;
    if (!Set_Zvn())
        return false;
    SetBusyState(QStringLiteral("Чтение базы"));
    const QString type = DeviceType();
    const DeviceTypeInfo *info = FindDeviceType(type);
    const bool zvn200 = info && info->kind == DeviceKind::Zvn200;
    const int last = LargestRecord(type);
    SetIfChanged(Edit11, QStringLiteral("1"));
    SetIfChanged(Edit12, QString::number(last));
    CurRecord = 1;
    LastRecord = last;
    Gauge1->setMaximum(LastRecord - CurRecord);
    enum { Done, Stopped, Failed } end = Done;
    for (int n = 1; n <= LastRecord; ++n) {
        ProcessMessages();
        if (StopRequested || ProgramEnding()) {
            end = Stopped;
            break;
        }
        if (!(zvn200 ? Zvn200ReadRecord(n - 1) : Zvn3ReadRecord(n))) {
            Dialogs().MessageDlg(QString::fromUtf8(kTapeError), MsgType::Error, mbOK);
            end = Failed;
            break;
        }
        ProcessMessages();
        // Only name, price, department and bar code come from the device; the
        // other columns keep what the base file gave them.
        ProductRow row;
        if (zvn200) {
            TZvn200ProductRecord rec;
            std::memcpy(&rec, FrameBuffer, sizeof rec);
            DecodeZvn200Record(rec, row);
        } else {
            TZvnProductRecord rec;
            std::memcpy(&rec, FrameBuffer, sizeof rec);
            DecodeZvnRecord(rec, info ? info->kind : DeviceKind::Zvn3, row);
        }
        if (n < StringGrid1->RowCount())
            StringGrid1->Model()->SetRowCells(n, ColName, row.data() + ColName, 4);
        Advance(Gauge1);
        ++CurRecord;
        ProcessMessages();
    }
    SetEnabledAll();
    OperationStatus = 2;
    if (end == Stopped)
        WriteBase();
    return end == Done;
}

void TFSHK1::ClearKLMMClick()
{
    if (DeferredWhilePolling([this] { ClearKLMMClick(); }) || DeviceBusy())
        return;
    TapeBusy busy(this);
    if (!Set_Zvn())
        return;
    // Only the operator's answer erases the tapes, never the program's end.
    if (Dialogs().MessageDlg(QStringLiteral("Хотите очистить блок КЛ ?"), MsgType::Confirmation,
                             mbYes | mbNo) == mrNo ||
        ProgramEnding())
        return;
    ShowTapeProgress(this, QStringLiteral("Очистка КЛ"), 10);
    if (Zvn3ClearKL()) {
        for (int i = 0; i < 10; ++i) {
            Advance(Gauge1);
            PortDelay(100);
        }
        EmptyTable(StringGrid2);
        EmptyTable(StringGrid3);
    } else {
        Dialogs().MessageDlg(QStringLiteral("Ошибка RS232 или неверный номер ЗВН 3"), MsgType::Information,
                             mbOK);
    }
    HideTapeProgress(this);
}

void TFSHK1::WarningMMClick() { WarningMM->setChecked(!WarningMM->isChecked()); }

namespace {

// The save dialog, the extension of the chosen kind and the write probe; an
// empty path when nothing is to be written.
QString SaveTarget(FileDialogRequest &dialog, KLSaveKind &kind)
{
    if (!Dialogs().SaveFile(dialog))
        return QString();
    kind = KLSaveKindAt(dialog.filterIndex);
    const QString path = ChosenSavePath(dialog, KLSaveExtension(kind));
    return ProbeWritable(path) ? path : QString();
}

KLBlockRow BlockRow(const TStringGrid *g, int r)
{
    KLBlockRow row;
    for (int c = 0; c < 4; ++c)
        row[size_t(c)] = g->Cells(c, r);
    return row;
}

} // namespace

void TFSHK1::SaveBlockKLMMClick()
{
    KLSaveKind kind = KLSaveKind::Csv;
    const QString path = SaveTarget(BlockKLSaveDialog, kind);
    if (path.isEmpty())
        return;
    std::vector<KLBlockRow> blocks;
    for (int r = 1; r < StringGrid2->RowCount(); ++r)
        blocks.push_back(BlockRow(StringGrid2, r));
    WriteWholeFile(path, kind == KLSaveKind::Csv ? BlockListCsv(blocks) : BlockListText(blocks));
}

void TFSHK1::SaveKLMMClick()
{
    KLSaveKind kind = KLSaveKind::Csv;
    const QString path = SaveTarget(KLSaveDialog, kind);
    if (path.isEmpty())
        return;
    // No tape read yet, or its row is gone from the block table: an empty block line.
    const KLBlockRow block = KLReadRow >= 1 && KLReadRow < StringGrid2->RowCount()
                                 ? BlockRow(StringGrid2, KLReadRow)
                                 : KLBlockRow{};
    std::vector<KLSaleRow> sales;
    for (int r = 1; r < StringGrid3->RowCount(); ++r) {
        KLSaleRow row;
        for (int c = 0; c < 5; ++c)
            row[size_t(c)] = StringGrid3->Cells(c, r);
        sales.push_back(row);
    }
    WriteWholeFile(path, kind == KLSaveKind::Csv ? TapeCsv(block, sales) : TapeText(block, sales));
}

} // namespace elv
