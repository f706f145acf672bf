#include "TFSHK1.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>

#include "BaseFile.h"
#include "Dialogs.h"
#include "Errors.h"
#include "Messages.h"
#include "State.h"

// The base file of the active slot: load, save, save one row, clear.
namespace elv {

namespace {

QString ActiveBasePath() { return BaseFolder() + BaseFileName; }

// A missing base file is announced and created anew.
void EnsureBaseFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    Dialogs().MessageDlg(QStringLiteral("Не удалось открыть файл ") + QFileInfo(path).fileName() +
                             QStringLiteral("\rданный файл будет создан заново."),
                         MsgType::Information, mbOK);
    CreateBaseFile(path);
}

void EnsureActiveBaseFile() { EnsureBaseFile(ActiveBasePath()); }

// A table row loaded from a record: the record number, then its fields in order.
QString RowCellText(int col, int record, const char *bytes)
{
    return col == ColNumber ? QString::number(record) : DecodeTovarField(bytes, col - ColName);
}

TTovarRecord RowRecord(const TStringGrid *grid, int row)
{
    TTovarRecord r;
    for (int i = 0; i < kTovarFieldCount; ++i)
        r.fields[i] = grid->Cells(i + 1, row);
    return r;
}

void ShowProgress(TFSHK1 *w, const QString &caption, int left, int width, int maximum)
{
    w->Label2->setText(caption);
    w->Gauge1->setGeometry(left, w->Gauge1->y(), width, w->Gauge1->height());
    SetGaugeMaximum(w->Gauge1, maximum);
    w->Label2->show();
    w->Gauge1->show();
}

void HideProgress(TFSHK1 *w)
{
    w->Label2->hide();
    w->Gauge1->hide();
    w->Gauge1->setGeometry(96, w->Gauge1->y(), 361, w->Gauge1->height());
}

} // namespace

void TFSHK1::ReadBase()
{
    EnsureActiveBaseFile();
    // A load inside a command or job that holds the port (a range applied, a
    // base chosen) leaves the port held: it lowers only what it raised.
    const int before = OperationStatus;
    OperationStatus = 1;
    // The table gets rows only for records a base file holds: a range past them
    // (one the check refused) fails after the last record, as a short file does.
    const int n = std::min(LastRecord, kBaseRecordCount) - CurRecord + 1;
    ShowProgress(this, QStringLiteral("Подгрузка файла"), 137, 320, LastRecord - CurRecord);
    // A text typed into a row that is replaced now belongs to no row any more.
    StringGrid1->DiscardEditor();
    loadedFile_ = ActiveBasePath();
    loadedFirst_ = CurRecord;
    loadedRows_ = 0;
    rangeRows_ = std::max(n, 0);
    StringGrid1->SetRowCount(std::max(n, 0) + 1);
    try {
        RecordFile f(ActiveBasePath(), RecordFile::ReadOnly);
        f.Seek(CurRecord - 1);
        // One read for the range; the rows are then filled one at a time with the
        // message loop served after each, and a short file fails after the rows
        // it holds.
        QByteArray bytes;
        const int whole = n > 0 ? f.ReadRaw(bytes, n) : 0;
        const bool pastTheBase = LastRecord > kBaseRecordCount;
        StringGridModel *table = StringGrid1->Model();
        table->SetSourceText(RowCellText, kTovarRecordSize);
        // The rows keep the records' bytes and their cells are decoded when read.
        // The view repaints once per batch of changed rows, not once per row. A
        // row that already shows the same bytes of the same record is left alone:
        // reloading a base mostly finds its rows as they are.
        int firstChanged = 0, lastChanged = 0;
        auto announce = [&] {
            if (firstChanged > 0)
                table->NotifyRows(firstChanged, lastChanged);
            firstChanged = 0;
        };
        for (int i = 1; i <= n; ++i) {
            if (i > whole) {
                announce();
                throw EInOutError(QStringLiteral("Ошибка чтения файла %1: конец файла")
                                      .arg(ActiveBasePath()));
            }
            const char *record = bytes.constData() + qint64(i - 1) * kTovarRecordSize;
            const int k = CurRecord + i - 1;
            if (!table->RowSourceIs(i, k, record)) {
                table->SetRowSource(i, k, record);
                if (firstChanged == 0)
                    firstChanged = i;
                lastChanged = i;
            }
            loadedRows_ = i;
            if ((firstChanged > 0 && i - firstChanged >= 255) || i == n)
                announce();
            if (MessagesDue() || i == n) {
                Gauge1->setValue(i);
                ProcessMessages();
            }
        }
        if (pastTheBase) {
            announce();
            throw EInOutError(QStringLiteral("Ошибка чтения файла %1: конец файла").arg(ActiveBasePath()));
        }
        f.Close();
    } catch (...) {
        // The rows the load did not reach keep what they showed, but their
        // numbers are those of their records: a save names the right record
        // and the file's error tells that it is not there.
        StringGridModel *table = StringGrid1->Model();
        for (int i = loadedRows_ + 1; i <= rangeRows_; ++i) {
            const QString number = QString::number(loadedFirst_ + i - 1);
            if (table->Cell(ColNumber, i) != number)
                table->SetRowCells(i, ColNumber, &number, 1, false);
        }
        if (loadedRows_ < rangeRows_)
            table->NotifyRows(loadedRows_ + 1, rangeRows_);
        HideProgress(this);
        OperationStatus = before;
        throw;
    }
    HideProgress(this);
    OperationStatus = before;
}

QString TFSHK1::RowsFile() const { return loadedFile_.isEmpty() ? ActiveBasePath() : loadedFile_; }

void TFSHK1::LoadCheckedRange()
{
    // A range typed and not applied, or one the table does not show (a type
    // whose pages widened it), is applied as "Изменить диапазон" does.
    if (Button3->isEnabled() || loadedFile_ != ActiveBasePath() || loadedFirst_ != CurRecord ||
        loadedRows_ != LastRecord - CurRecord + 1)
        ReadBase();
    ReleaseRangeEditing();
}

void TFSHK1::WriteBase()
{
    CurRecord = StrToInt(Edit11->text());
    LastRecord = StrToInt(Edit12->text());
    WriteRecords(CurRecord, LastRecord);
}

void TFSHK1::WriteRecords(int from, int to)
{
    RecordFile f(RowsFile(), RecordFile::Existing);
    // Each row goes back to its own record, and only one of the range asked
    // for: rows of another range are not written. Rows a short file did not
    // fill are written too, and the file's end refuses them.
    const int rows = std::min(rangeRows_, StringGrid1->RowCount() - 1);
    const int first = std::max(from, loadedFirst_);
    const int last = std::min(to, loadedFirst_ + rows - 1);
    if (first > last) {
        f.Close();
        return;
    }
    QByteArray bytes;
    bytes.resize(qint64(last - first + 1) * kTovarRecordSize);
    for (int k = first; k <= last; ++k)
        EncodeTovar(RowRecord(StringGrid1, k - loadedFirst_ + 1),
                    bytes.data() + qint64(k - first) * kTovarRecordSize);
    f.Seek(first - 1);
    f.WriteRaw(bytes);
    f.Close();
}

namespace {

// A base file removed meanwhile is announced and created anew, as at the load.
void WriteRecordsCreating(const QString &path, int record, const char *bytes, int count, int &done)
{
    if (WriteRecordsAt(path, record - 1, bytes, count, done))
        return;
    EnsureBaseFile(path);
    if (!WriteRecordsAt(path, record - 1, bytes, count, done))
        throw EInOutError(QStringLiteral("Не удалось открыть файл %1").arg(path));
}

} // namespace

void TFSHK1::WriteTovar()
{
    // Column 0 is read first: a row without a number writes nothing at all.
    // Every row is tried: one that the load could not fill (a base file
    // shorter than the range) fails where the file ends, and says so.
    const int k = StrToInt(StringGrid1->Cells(ColNumber, EditRow));
    char buf[kTovarRecordSize];
    EncodeTovar(RowRecord(StringGrid1, EditRow), buf);
    int done = 0;
    WriteRecordsCreating(RowsFile(), k, buf, 1, done);
}

void TFSHK1::WriteTovarRows(const std::vector<int> &rows, size_t &done)
{
    done = 0;
    // As one by one: the numbers are read up to the first row without one, and
    // the rows before it saved before that fails.
    std::vector<int> records;
    records.reserve(rows.size());
    std::exception_ptr unnumbered;
    for (int row : rows) {
        try {
            records.push_back(StrToInt(StringGrid1->Cells(ColNumber, row)));
        } catch (...) {
            unnumbered = std::current_exception();
            break;
        }
    }
    QByteArray bytes;
    for (size_t i = 0; i < records.size();) {
        size_t j = i;
        bytes.resize(0);
        for (; j < records.size() && records[j] - records[i] == int(j - i); ++j) {
            bytes.resize(bytes.size() + kTovarRecordSize);
            EncodeTovar(RowRecord(StringGrid1, rows[j]), bytes.data() + qint64(j - i) * kTovarRecordSize);
        }
        int written = 0;
        try {
            WriteRecordsCreating(RowsFile(), records[i], bytes.constData(), int(j - i), written);
        } catch (...) {
            done = i + size_t(written);
            throw;
        }
        done = i = j;
    }
    if (unnumbered)
        std::rethrow_exception(unnumbered);
}

void TFSHK1::ClearBase()
{
    EnsureActiveBaseFile();
    RecordFile f(ActiveBasePath(), RecordFile::Existing);
    const TTovarRecord cleared = TTovarRecord::Cleared();
    for (int k = CurRecord; k <= LastRecord; ++k) {
        f.Seek(k - 1);
        f.Write(cleared);
        // The row that shows record k, when the table holds it.
        if (loadedFile_ == ActiveBasePath() && RowOfRange(k - loadedFirst_ + 1))
            StringGrid1->Model()->SetRowCells(k - loadedFirst_ + 1, 1, cleared.fields.data(), kTovarFieldCount);
        const int done = k - CurRecord + 1;
        if (MessagesDue() || k == LastRecord) {
            Gauge1->setValue(done);
            ProcessMessages();
        }
    }
    f.Close();
}

void TFSHK1::SpeedButton10Click()
{
    ToolBar1->repaint();
    if (Dialogs().MessageDlg(QStringLiteral("Действительно хотите очистить таблицу?"),
                             MsgType::Confirmation, mbYes | mbNo) == mrNo)
        return;
    if (!ApplyRange())
        return;
    ShowProgress(this, QStringLiteral("Очистка таблицы"), 116, 341, LastRecord - CurRecord);
    try {
        ClearBase();
    } catch (...) {
        HideProgress(this);
        throw;
    }
    HideProgress(this);
}

} // namespace elv
