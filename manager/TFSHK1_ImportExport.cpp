#include "TFSHK1.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include "BaseFile.h"
#include "DeviceTypes.h"
#include "Dialogs.h"
#include "ImportExport.h"
#include "Messages.h"
#include "State.h"
#include "TImportForm.h"

// Export of the range to CSV, text or ELV_Base files, and import from text and
// ELV_Base files.
namespace elv {

namespace {

int RangeRows() { return LastRecord - CurRecord + 1; }

bool IsCashRegister(const TFSHK1 *w)
{
    const DeviceTypeInfo *type = FindDeviceType(w->DeviceType());
    return type && type->kind == DeviceKind::Kkm;
}

std::vector<ProductRow> TableRows(const TStringGrid *g)
{
    std::vector<ProductRow> rows(std::max(RangeRows(), 0));
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = ColNumber; c <= Col7; ++c)
            rows[i][c] = g->Cells(c, int(i) + 1);
    return rows;
}

// A line is logged whole unless it is absurdly long: measuring or painting a
// list line of megabytes stalls the window for seconds.
constexpr int kLoggedLineMax = 1024;

QString Logged(const QString &line)
{
    return line.size() <= kLoggedLineMax ? line : line.left(kLoggedLineMax) + QStringLiteral("...");
}

// However the text import ends, its log is shown whole and the main window is
// enabled again, its focus back on the control that had it: disabling the window
// takes the focus from that control without the operator leaving it.
struct ImportEnd {
    TImportForm *form;
    TFSHK1 *w;
    QPointer<QWidget> focused;
    void Enable()
    {
        w->setEnabled(true);
        if (focused)
            focused->setFocus();
    }
    ~ImportEnd()
    {
        form->ShowLogLines();
        Enable();
    }
};

void ImportText(TFSHK1 *w, const QString &path)
{
    ImportErrorCount = 0;
    if (!ImportForm)
        new TImportForm(); // kept for the rest of the program
    TImportForm *form = ImportForm;
    form->setWindowTitle(QStringLiteral("Импорт данных из файла  ") + path);
    ImportEnd end{form, w, w->focusWidget()};
    w->setEnabled(false);
    form->show();
    form->ClearLog();
    {
        ImportLineReader in(path);
        const HeldRecordFile held;
        int r = 1;
        while (!in.AtEnd()) {
            ProcessPostedMessages();
            if (ImportAborted == 1) {
                form->ShowLogLines();
                form->close();
                end.Enable();
                w->activateWindow();
                if (!end.focused)
                    w->setFocus();
                return;
            }
            const QString line = in.ReadLine();
            if (line.isEmpty())
                continue;
            ImportLine f;
            if (!ParseImportLine(line, f)) {
                ++ImportErrorCount;
                form->AddLogLine(
                    QStringLiteral("?   ") + Logged(line) + QStringLiteral("  Ошибка - ") +
                        ImportErrorText(ImportErrorField),
                    true);
                continue;
            }
            const int record = CurRecord + r - 1;
            if (record > LastRecord) {
                form->AddLogLine(QStringLiteral("Достигнут конец таблицы"), true);
                break;
            }
            form->AddLogLine(QString::number(record) + QStringLiteral("  ") + Logged(line) +
                             QStringLiteral("  Ok."));
            // Cell by cell: a row set at once repaints the whole visible table.
            w->StringGrid1->SetCells(ColName, r, f.name);
            w->StringGrid1->SetCells(ColPrice, r, f.price);
            w->StringGrid1->SetCells(ColSection, r, f.section);
            w->StringGrid1->SetCells(ColShCode, r, f.sh_code);
            EditRow = r;
            w->WriteTovar();
            ++r;
        }
    }
    form->AddLogLine(QString());
    form->AddLogLine(QString());
    form->AddLogLine(QString::number(ImportErrorCount) + QStringLiteral(" ошибок"), true);
}

void ImportElvBase(TFSHK1 *w, const QString &path)
{
    // Product groups are the cash register's; other types keep their column 6.
    const int columns = IsCashRegister(w) ? 6 : 5;
    QByteArray bytes;
    int count = 0;
    {
        RecordFile f(path, RecordFile::ReadOnly);
        count = f.ReadRaw(bytes, std::max(RangeRows(), 0));
        f.Close();
    }
    for (int r = 1; r <= count; ++r) {
        const TTovarRecord rec = DecodeTovar(bytes.constData() + qint64(r - 1) * kTovarRecordSize);
        w->StringGrid1->Model()->SetRowCells(r, 1, rec.fields.data(), columns);
    }
    w->WriteBase();
}

} // namespace

void TFSHK1::SpeedButton6Click()
{
    if (!CheckBaseRange())
        return;
    ToolBar1->repaint();
    if (!Dialogs().SaveFile(SaveDialog2))
        return;
    const int index = SaveDialog2.filterIndex;
    const ExportKind kind = index >= 1 && index <= 3 ? ExportKind(index) : ExportKind::Csv;
    const QString path = ChosenSavePath(SaveDialog2, ExportExtension(kind));
    LoadCheckedRange();
    if (kind != ExportKind::ElvBase && !ProbeWritable(path))
        return;
    const std::vector<ProductRow> rows = TableRows(StringGrid1);
    switch (kind) {
    case ExportKind::Csv: WriteWholeFile(path, CsvLayout(rows)); break;
    case ExportKind::Text: WriteWholeFile(path, TextLayout(rows)); break;
    case ExportKind::ElvBase: WriteWholeFile(path, ElvBaseLayout(rows, IsCashRegister(this))); break;
    }
}

void TFSHK1::SpeedButton7Click()
{
    ToolBar1->repaint();
    ImportAborted = 0;
    if (!CheckBaseRange())
        return;
    if (!Dialogs().OpenFile(OpenDialog2))
        return;
    const QString path = OpenDialog2.fileName;
    if (!QFileInfo(path).isFile()) {
        Dialogs().MessageDlg(QStringLiteral("Файл не найден"), MsgType::Information, mbOK);
        return;
    }
    LoadCheckedRange();
    if (OpenDialog2.filterIndex == int(ImportKind::ElvBase))
        ImportElvBase(this, path);
    else
        ImportText(this, path);
}

} // namespace elv
