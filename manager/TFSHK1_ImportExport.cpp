#include "TFSHK1.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <array>
#include <exception>
#include <vector>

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

QString Logged(const ImportTextLine &line)
{
    return line.longer ? line.text + QStringLiteral("...") : line.text;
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

// The accepted lines whose rows are set but not yet saved. They are saved
// together, a run of records with one write, and always before anything else
// can run that might read or change the table or the base file: every event
// but a repaint waits for it. Their "Ok." lines are logged once they are saved,
// so that a file error ends the log at the line whose save failed, and the
// rows after that line get their former cells back.
class UnsavedRows : public QObject {
public:
    UnsavedRows(TFSHK1 *w, TImportForm *form) : w_(w), form_(form) { qApp->installEventFilter(this); }
    ~UnsavedRows() override { qApp->removeEventFilter(this); }

    void Add(int row, const std::array<QString, 4> &former, const QString &logLine)
    {
        lines_.push_back({row, former, logLine});
    }

    // Raises what a save before an event raised.
    void RaiseFailure()
    {
        if (failure_) {
            const std::exception_ptr e = failure_;
            failure_ = nullptr;
            std::rethrow_exception(e);
        }
    }

    // Saves what is pending; raises what a save raised meanwhile, too.
    void Save()
    {
        RaiseFailure();
        if (lines_.empty() || saving_)
            return;
        saving_ = true;
        std::vector<int> rows;
        rows.reserve(lines_.size());
        for (const Line &l : lines_)
            rows.push_back(l.row);
        size_t done = 0;
        try {
            w_->WriteTovarRows(rows, done);
        } catch (...) {
            Settle(done + 1);
            throw;
        }
        Settle(lines_.size());
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (!lines_.empty() && !saving_ && e->type() != QEvent::Paint && e->type() != QEvent::UpdateRequest) {
            try {
                Save();
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        return false;
    }

private:
    static constexpr int kColumns[4] = {ColName, ColPrice, ColSection, ColShCode};
    struct Line {
        int row;
        std::array<QString, 4> former;
        QString log;
    };

    // The first lines count as saved and are logged; the others are undone.
    void Settle(size_t saved)
    {
        saved = std::min(saved, lines_.size());
        for (size_t i = lines_.size(); i-- > saved;)
            for (int c = 0; c < 4; ++c)
                w_->StringGrid1->SetCells(kColumns[c], lines_[i].row, lines_[i].former[c]);
        if (saved > 0)
            EditRow = lines_[saved - 1].row;
        std::vector<Line> lines;
        lines.swap(lines_);
        saving_ = false;
        for (size_t i = 0; i < saved; ++i)
            form_->AddLogLine(lines[i].log);
    }

    TFSHK1 *w_;
    TImportForm *form_;
    std::vector<Line> lines_;
    bool saving_ = false;
    std::exception_ptr failure_;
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
        UnsavedRows unsaved(w, form);
        int r = 1;
        while (!in.AtEnd()) {
            // The whole message loop is served: what waits is saved first here,
            // where a file error can end the import.
            if (MessagesDue())
                unsaved.Save();
            ProcessPostedMessages();
            unsaved.RaiseFailure();
            if (ImportAborted == 1) {
                form->ShowLogLines();
                form->close();
                end.Enable();
                w->activateWindow();
                if (!end.focused)
                    w->setFocus();
                return;
            }
            ImportTextLine line;
            in.ReadLine(line, kLoggedLineMax);
            if (line.text.isEmpty())
                continue;
            // Each field as its column keeps it: a name of megabytes would
            // stall every repaint of the table.
            ImportLine f;
            if (!ParseImportLine(line.fields, f)) {
                unsaved.Save();
                ++ImportErrorCount;
                form->AddLogLine(
                    QStringLiteral("?   ") + Logged(line) + QStringLiteral("  Ошибка - ") +
                        ImportErrorText(ImportErrorField),
                    true);
                continue;
            }
            const int record = CurRecord + r - 1;
            if (record > LastRecord) {
                unsaved.Save();
                form->AddLogLine(QStringLiteral("Достигнут конец таблицы"), true);
                break;
            }
            TStringGrid *g = w->StringGrid1;
            const std::array<QString, 4> former = {g->Cells(ColName, r), g->Cells(ColPrice, r),
                                                   g->Cells(ColSection, r), g->Cells(ColShCode, r)};
            // Cell by cell: a row set at once repaints the whole visible table.
            g->SetCells(ColName, r, f.name);
            g->SetCells(ColPrice, r, f.price);
            g->SetCells(ColSection, r, f.section);
            g->SetCells(ColShCode, r, f.sh_code);
            EditRow = r;
            unsaved.Add(r, former,
                        QString::number(record) + QStringLiteral("  ") + Logged(line) + QStringLiteral("  Ok."));
            ++r;
        }
        unsaved.Save();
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
    if (!QFileInfo::exists(path)) {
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
