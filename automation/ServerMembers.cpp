#include "Server.h"


#include "BaseFile.h"
#include "DeviceTypes.h"
#include "Errors.h"
#include "State.h"
#include "TFSHK1.h"
#include "TZvn_select.h"

// The members that do their whole work inside the call, on the main window's
// range, product table, active base file and base slots.
namespace elv {

namespace {

TFSHK1 &Window() { return ServerWindow(); }

QString TypeText() { return Window().DeviceType(); }
bool TypeIs(const char *utf8) { return TypeText() == QString::fromUtf8(utf8); }

int RangeStart() { return StrToInt(Window().Edit11->text()); }
int RangeEnd() { return StrToInt(Window().Edit12->text()); }
bool CursorBeyondRange() { return TovarCursor > RangeEnd() - RangeStart() + 1; }

// A decimal number with "." or "," as its point, as a floating point text is read.
// A number too large for a double is none: it would be stored as an infinity.
bool ParseDecimal(const QString &text, double &value)
{
    return com::ParseNumberText(text, value) == com::Coercion::Ok;
}

double DecimalOrRaise(const QString &text)
{
    double v = 0;
    if (!ParseDecimal(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(QString(text).replace(',', '.')));
    return v;
}

// The value of a department text; -1 when it is empty or holds other than digits.
qint64 SectionValue(const QString &s)
{
    if (s.isEmpty())
        return -1;
    for (QChar c : s)
        if (c < '0' || c > '9')
            return -1;
    // More digits than any limit needs is above every limit.
    return s.size() > 9 ? 1000000000 : s.toLongLong();
}

QString ActiveBasePath() { return BaseFolder() + BaseFileName; }

// Columns 0 to 5 of row r into the property values.
void ReadRow(const TStringGrid *g, int r)
{
    TServerPropValues &p = ServerPropValues;
    p.Number = g->Cells(0, r);
    p.Name = g->Cells(1, r);
    p.Price = g->Cells(2, r);
    p.Section = g->Cells(3, r);
    p.Sh_Code = g->Cells(4, r);
    p.Uchet = g->Cells(5, r);
}

// Sets field PrVesTovGr of record num in the active base file, which must exist.
void SetRecordPrVesTovGr(int num, const QString &value)
{
    RecordFile f(ActiveBasePath(), RecordFile::Existing);
    f.Seek(num - 1);
    QByteArray bytes;
    if (f.ReadRaw(bytes, 1) != 1)
        f.Fail(QStringLiteral("read"));
    TTovarRecord rec = DecodeTovar(bytes.constData());
    rec.PrVesTovGr() = value;
    f.Seek(num - 1);
    f.Write(rec);
    f.Close();
}

// The row of record num shows the value in column 6 when the record is in range.
void ShowColumn6(int num, int value)
{
    const int start = RangeStart();
    if (num >= start && num <= RangeEnd())
        Window().StringGrid1->SetCells(6, num - start + 1, QString::number(value));
}

} // namespace

int TServer::GetBaseError() { return BaseError; }

int TServer::BaseStatus() { return ServerBusy() ? 1 : OperationStatus; }

int TServer::SetRange(int Par1, int Par2)
{
    const DeviceTypeInfo *type = FindDeviceType(TypeText());
    if (Par1 < 1 || !type || Par2 > type->maxRecord || Par2 < Par1) {
        BaseError = beBadRange;
        return 0;
    }
    TFSHK1 &w = Window();
    w.Edit11->setText(QString::number(Par1));
    w.Edit12->setText(QString::number(Par2));
    w.Button3Click();
    BaseError = beOk;
    return 1;
}

int TServer::AddTovar(const QVariant &Name, const QVariant &Price, const QVariant &Section, const QVariant &Sh_Code)
{
    const QString name = VariantText(Name), price = VariantText(Price), section = VariantText(Section),
                  shCode = VariantText(Sh_Code);
    if (CursorBeyondRange()) {
        BaseError = beEndOfTable;
        return 0;
    }
    const bool kkm = TypeIs("ККМ ЭЛВ-200Ф");
    const qint64 dept = SectionValue(section);
    if (dept < 1 || dept > (kkm ? 16 : 7)) {
        BaseError = beBadSection;
        return 0;
    }
    if (price.isEmpty()) {
        BaseError = beBadPrice;
        return 0;
    }
    double value = DecimalOrRaise(price);
    // A negative price is no price a device holds, and its text outgrows the field.
    if (value < 0 || value > (kkm ? 999999.99 : 9999999.99)) {
        BaseError = beBadPrice;
        return 0;
    }
    if (value == 0)
        value = 0; // "-0" is 0.00, not -0.00
    TFSHK1 &w = Window();
    const int row = TovarCursor;
    // The row as the file keeps it; put back when the file cannot take it.
    const int columns[] = {1, 2, 3, 4};
    QString before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = w.StringGrid1->Cells(columns[i], row);
    const int editRowBefore = EditRow;
    w.StringGrid1->SetCells(1, row, name.left(kTovarFieldCapacity[0]));
    w.StringGrid1->SetCells(2, row, QString::number(value, 'f', 2));
    w.StringGrid1->SetCells(3, row, section);
    w.StringGrid1->SetCells(4, row, shCode.left(kTovarFieldCapacity[3]));
    EditRow = row;
    try {
        w.WriteTovar();
    } catch (...) {
        for (int i = 0; i < 4; ++i)
            w.StringGrid1->SetCells(columns[i], row, before[i]);
        EditRow = editRowBefore;
        throw;
    }
    BaseError = beOk;
    ++TovarCursor;
    return 1;
}

int TServer::SetTop(int)
{
    TovarCursor = 1;
    BaseError = beOk;
    return 1;
}

int TServer::GetNextTovar()
{
    if (CursorBeyondRange()) {
        BaseError = beEndOfTable;
        return 0;
    }
    const TStringGrid *g = Window().StringGrid1;
    const int r = TovarCursor;
    ReadRow(g, r);
    TServerPropValues &p = ServerPropValues;
    p.TovGr = QStringLiteral("0");
    p.PrVes = QStringLiteral("0");
    if (TypeIs("ККМ ЭЛВ-200Ф"))
        p.TovGr = g->Cells(6, r);
    else if (TypeIs("ЗВН 1.5в"))
        p.PrVes = g->Cells(6, r);
    ++TovarCursor;
    BaseError = beOk;
    return 1;
}

int TServer::GetNext()
{
    if (CursorBeyondRange()) {
        BaseError = beEndOfTable;
        return 0;
    }
    const TStringGrid *g = Window().StringGrid1;
    const int rows = RangeEnd() - RangeStart() + 1;
    for (int r = TovarCursor; r <= rows; ++r) {
        if (DecimalOrRaise(g->Cells(5, r)) <= 0)
            continue;
        ReadRow(g, r);
        TovarCursor = r + 1;
        BaseError = beOk;
        return 1;
    }
    BaseError = beEndOfTable;
    return 0;
}

int TServer::SavePos()
{
    Window().SavePos();
    BaseError = beOk;
    return 1;
}

int TServer::ClearTable()
{
    const int start = RangeStart(), end = RangeEnd();
    CurRecord = start;
    LastRecord = end;
    RecordFile f(ActiveBasePath(), RecordFile::Existing);
    const TTovarRecord cleared = TTovarRecord::Cleared();
    StringGridModel *grid = Window().StringGrid1->Model();
    for (int n = start; n <= end; ++n) {
        f.Seek(n - 1);
        f.Write(cleared);
        grid->SetRowCells(n - start + 1, 1, cleared.fields.data(), kTovarFieldCount);
    }
    f.Close();
    BaseError = beOk;
    return 1;
}

int TServer::SelectBase(const QVariant &Base)
{
    double number = 0;
    const com::Coercion c = com::ToDouble(Base, number);
    if (c == com::Coercion::Mismatch)
        throw EConvertError(QStringLiteral("Could not convert variant of type (String) into type (Double)"));
    if (c == com::Coercion::Overflow || number < 1 || number > 16) {
        BaseError = beBadBase;
        return 0;
    }
    if (ServerBusy()) {
        BaseError = beBusy;
        return 0;
    }
    int n = 0;
    com::ToInt32(number, n); // within 1..16 after the check
    if (!Zvn_select || !Zvn_select->SlotEnabled(n)) {
        BaseError = beBadBase;
        return 0;
    }
    Zvn_select->PageControl1->setCurrentIndex(n - 1);
    Zvn_select->RadioButton[n - 1]->setChecked(true);
    ActiveBaseNo = n;
    Zvn_select->ResetRB();
    Window().SelectZvn();
    BaseError = beOk;
    return 1;
}

void TServer::Visible(int Par) { Window().setVisible(Par != 0); }

int TServer::SetPrVes(int Num, int PrVes)
{
    if (!TypeIs("ЗВН 1.5в")) {
        BaseError = beBadBase;
        return 0;
    }
    if (Num < 1 || Num > 4096) {
        BaseError = beBadTovar;
        return 0;
    }
    if (PrVes != 0 && PrVes != 1) {
        BaseError = beBadPrVes;
        return 0;
    }
    // The file first: a record it refuses leaves the table as it was.
    SetRecordPrVesTovGr(Num, QString::number(PrVes));
    ShowColumn6(Num, PrVes);
    BaseError = beOk;
    return 1;
}

int TServer::SetTovGr(int Num, int TovGr)
{
    if (!TypeIs("ККМ ЭЛВ-200Ф")) {
        BaseError = beBadBase;
        return 0;
    }
    if (Num < 1 || Num > 4000) {
        BaseError = beBadTovar;
        return 0;
    }
    if (TovGr < 0 || TovGr > 100) {
        BaseError = beBadTovGr;
        return 0;
    }
    SetRecordPrVesTovGr(Num, QString::number(TovGr));
    ShowColumn6(Num, TovGr);
    BaseError = beOk;
    return 1;
}

} // namespace elv
