#include "TFSHK1.h"

#include <QMenuBar>

#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Errors.h"
#include "State.h"
#include "TTovarNumberForm.h"
#include "Records.h"
#include "TableRules.h"

// The product table: its columns by type, the range fields and the cell editor.
namespace elv {

namespace {
const int kWidths[8] = {50, 120, 71, 29, 93, 55, 50, 50};
} // namespace

void TFSHK1::WireTable()
{
    for (int c = 0; c < 8; ++c)
        StringGrid1->SetColWidth(c, kWidths[c]);
    StringGrid1->SetDefaultRowHeight(17);
    StringGrid1->Model()->columnEditable = [](int col) { return col != ColUchet; };
    StringGrid1->onSelectCell = [this](int c, int r) { Guarded([&] { StringGrid1SelectCell(c, r); }); };
    StringGrid1->onKeyDown = [this](int k, Qt::KeyboardModifiers m) {
        Guarded([&] { StringGrid1KeyDown(k, m); });
    };
    StringGrid1->onKeyUp = [this](int k, Qt::KeyboardModifiers m) {
        Guarded([&] { StringGrid1KeyUp(k, m); });
    };
    StringGrid1->onExit = [this] { Guarded([&] { StringGrid1Exit(); }); };
    // A cell the table placed itself is the cell edited from now on; the cell it
    // replaces was not left by anyone, so it is neither checked nor saved.
    StringGrid1->onCellPlaced = [this](int c, int r) {
        StringGrid1->Model()->SetEditable(c != 5);
        EditCol = c;
        EditRow = r;
    };
}

void TFSHK1::FitTableFont()
{
    // Every header and the longest value of each column are read whole; a name
    // shows its start, as its 34 characters never fitted the name column.
    const char *longest[8] = {"12288", nullptr, "9999999.99", "9", "9999999999999", "99999.999", "100", "1"};
    std::vector<TStringGrid::ColumnTexts> columns(8);
    for (int c = 0; c < 8; ++c) {
        if (c < 6)
            columns[c].headers << StringGrid1->Cells(c, 0);
        if (longest[c])
            columns[c].values << QString::fromLatin1(longest[c]);
    }
    for (const DeviceTypeInfo &type : DeviceTypes()) {
        if (type.header6)
            columns[6].headers << QString::fromUtf8(type.header6);
        if (type.header7)
            columns[7].headers << QString::fromUtf8(type.header7);
    }
    StringGrid1->FitFont(columns);
}

void TFSHK1::ApplyTypeColumns(const DeviceTypeInfo &type)
{
    if (type.header6)
        StringGrid1->SetCells(Col6, 0, QString::fromUtf8(type.header6));
    if (type.header7)
        StringGrid1->SetCells(Col7, 0, QString::fromUtf8(type.header7));
    StringGrid1->SetColCount(type.columns);
}

bool TFSHK1::CheckBaseRange()
{
    const RangeCheck r =
        CheckRange(Edit11->text(), Edit12->text(), FindDeviceType(DeviceType()), CurRecord, LastRecord);
    if (r.setCur) {
        CurRecord = r.cur;
        LastRecord = r.last;
    }
    // Writing a changed text back counts as an edit of the range.
    if (Edit11->text() != r.start)
        Edit11->setText(r.start);
    if (Edit12->text() != r.end)
        Edit12->setText(r.end);
    if (!r.error.isEmpty())
        Dialogs().MessageDlg(r.error, MsgType::Error, mbOK);
    return r.ok;
}

bool TFSHK1::ApplyRange()
{
    if (!CheckBaseRange())
        return false;
    LoadCheckedRange();
    return true;
}

void TFSHK1::Edit11Change()
{
    Button1->setEnabled(false);
    ToolBar1->setEnabled(false);
    StringGrid1->setEnabled(false);
    Button3->setEnabled(true);
}

void TFSHK1::Edit12Change() { Edit11Change(); }

void TFSHK1::ReleaseRangeEditing()
{
    Button1->setEnabled(true);
    ToolBar1->setEnabled(true);
    StringGrid1->setEnabled(true);
    Button3->setEnabled(false);
}

void TFSHK1::Button3Click()
{
    if (!CheckBaseRange())
        return;
    ReadBase();
    ReleaseRangeEditing();
}

void TFSHK1::Edit11KeyPress(QChar key)
{
    if (key.unicode() == 13)
        Button3Click();
}

void TFSHK1::Edit12KeyPress(QChar key) { Edit11KeyPress(key); }

void TFSHK1::ApplyCellRule()
{
    const int col = EditCol;
    const int row = EditRow;
    if (row < 1 || row >= StringGrid1->RowCount())
        return;
    const QString v = StringGrid1->Cells(col, row);
    bool duplicate = false;
    if (col == ColShCode && !v.isEmpty()) {
        const StringGridModel *m = StringGrid1->Model();
        for (int r = 1; r < m->GridRowCount() && !duplicate; ++r)
            duplicate = r != row && m->Cell(ColShCode, r) == v;
    }
    const CellRule rule = ApplyCellRuleTo(col, v, FindDeviceType(DeviceType()), duplicate);
    if (rule.conversionError)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v));
    if (rule.text != v)
        StringGrid1->SetCells(col, row, rule.text);
    if (rule.kind == CellMessage::Plain)
        Dialogs().ShowMessage(rule.message);
    else if (rule.kind == CellMessage::Information)
        Dialogs().MessageDlg(rule.message, MsgType::Information, mbOK);
    if (rule.save)
        WriteTovar();
}

void TFSHK1::StringGrid1SelectCell(int col, int row)
{
    StringGrid1->Model()->SetEditable(col != ColUchet);
    // The cell being left is checked even when its check fails; the move stands.
    struct Move {
        int c, r;
        ~Move() { EditCol = c; EditRow = r; }
    } move{col, row};
    ApplyCellRule();
}

void TFSHK1::StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key == 13 || key == 40 || key == 38) {
        ApplyCellRule();
        return;
    }
    if (key < '0' || key > '9' || shift != Qt::ControlModifier)
        return;
    const int digit = key - '0';
    if (TypedProductNumber <= 99999999)
        TypedProductNumber = TypedProductNumber * 10 + digit;
    if (TovarNumberForm) {
        if (TovarNumberForm->isHidden()) {
            // Frame position of the window; the panel's top counts from below the
            // menu bar, the table's left within its page.
            const int panelTop = Panel7->mapTo(this, QPoint(0, 0)).y() - menuBar()->height();
            TovarNumberForm->move(x() + StringGrid1->x(), y() + panelTop + 24);
            TovarNumberForm->Edit1->clear();
            TovarNumberForm->show();
        }
        TovarNumberForm->Edit1->setText(TovarNumberForm->Edit1->text() + QChar('0' + digit));
        StringGrid1->setFocus();
    }
    if (TypedProductNumber != 0 && CurRecord <= TypedProductNumber && TypedProductNumber <= LastRecord)
        StringGrid1->SetRow(TypedProductNumber - CurRecord + 1);
}

void TFSHK1::StringGrid1KeyUp(int key, Qt::KeyboardModifiers)
{
    if (key != 17)
        return;
    TypedProductNumber = 0;
    if (TovarNumberForm)
        TovarNumberForm->hide();
}

void TFSHK1::StringGrid1Exit() { ApplyCellRule(); }

} // namespace elv
