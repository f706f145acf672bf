#pragma once
// A string grid in the manner the windows expect: row 0 is the header row, cells
// are addressed (column, row), every column's values are kept whether shown or not,
// and the events the windows handle (select cell, key down and up, exit) reach
// them as callbacks. The view is a QTableView over our own model, so 12288 rows
// cost no widget per cell.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <vector>

namespace elv {

class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    StringGridModel(int storedColumns, QObject *parent = nullptr);

    int GridRowCount() const { return rows_ + 1; }
    void SetGridRowCount(int gridRows);
    int ShownColumns() const { return shown_; }
    void SetShownColumns(int n);
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString &text);
    // Sets columns first..first+n-1 of one row at once (one change signal).
    void SetRowCells(int row, int first, const QString *values, int n, bool notify = true);
    // Announces rows changed without notice (bulk loads repaint once per batch).
    void NotifyRows(int firstRow, int lastRow);
    // A row may stand for a record instead of holding texts: it keeps the
    // record's number and bytes, and each of its cells not written since reads
    // its text from them through the decoder, so that a load copies bytes and
    // decodes only what is read. A cell written by any path holds its own text
    // from then on; rows that a change of the row count removes lose theirs.
    using SourceText = QString (*)(int col, int record, const char *bytes);
    // Changing the decoder or the record size turns the cells that rows show
    // from their records into texts of their own first.
    void SetSourceText(SourceText decode, int size);
    void SetRowSource(int row, int record, const char *bytes);
    // True when the row shows this record's bytes and none of its cells was written since.
    bool RowSourceIs(int row, int record, const char *bytes) const;
    void SetEditable(bool editable) { editable_ = editable; }
    // True while rows or columns are added or removed.
    bool Reshaping() const { return reshaping_; }
    std::function<bool(int col)> columnEditable;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int stored_;
    int shown_;
    int rows_ = 0; // data rows
    bool editable_ = true;
    bool reshaping_ = false;
    std::vector<QString> header_;
    std::vector<QString> cells_; // rows_ x stored_
    bool FromSource(int col, int row) const;
    // The cell's own text, which it holds from now on.
    QString &OwnCell(int col, int row);
    void OwnAllCells();
    // Per data row, once a row had a source: the record its cells come from (0
    // none), the columns written since (bit per column) and its bytes.
    std::vector<int> sourceRecord_;
    std::vector<quint32> sourceWritten_;
    std::vector<char> sourceBytes_; // rows x sourceSize_
    SourceText sourceText_ = nullptr;
    int sourceSize_ = 0;
};

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    TStringGrid(int storedColumns, QWidget *parent = nullptr);
    ~TStringGrid() override;

    StringGridModel *Model() const { return model_; }
    QString Cells(int col, int row) const { return model_->Cell(col, row); }
    void SetCells(int col, int row, const QString &t) { model_->SetCell(col, row, t); }
    int RowCount() const { return model_->GridRowCount(); }
    void SetRowCount(int n) { model_->SetGridRowCount(n); }
    int ColCount() const { return model_->ShownColumns(); }
    void SetColCount(int n) { model_->SetShownColumns(n); }
    void SetColWidth(int col, int width);
    int ColWidth(int col) const { return col < int(widths_.size()) ? widths_[col] : 64; }
    void SetDefaultRowHeight(int h);
    // The headers column c may carry and the longest values it may show.
    struct ColumnTexts {
        QStringList headers, values;
    };
    // Picks the table's font so that every column's texts fit its width, and
    // keeps the rows tall enough for it.
    void FitFont(const std::vector<ColumnTexts> &columns);

    // Current cell; row 1 is the first data row, 0 when there is none.
    int Col() const;
    int Row() const;
    // Moves the selection (which passes through onSelectCell like a click).
    void SetRow(int row);
    void SetCell(int col, int row);
    // Commits an open in-place editor into its cell.
    void CommitEditor();
    // Row 0 as a fixed header row (1) or as an ordinary row (0), which a click on
    // the header selects like any cell (onSelectCell with row 0).
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int n) { fixedRows_ = n > 0 ? 1 : 0; }
    // Closes an open in-place editor, its text dropped.
    void DiscardEditor();

    // Events, as the window handles them. Key codes are the Windows virtual keys
    // (13 Enter, 38 Up, 40 Down, 17 Ctrl, 48..57 digits).
    std::function<void(int col, int row)> onSelectCell;
    std::function<void(int key, Qt::KeyboardModifiers mods)> onKeyDown;
    std::function<void(int key, Qt::KeyboardModifiers mods)> onKeyUp;
    std::function<void()> onExit;
    // The current cell placed by the table itself, not moved by anyone: the first
    // cell when the table takes the focus without one, or the nearest cell when
    // rows or columns under it go. No cell is left by it.
    std::function<void(int col, int row)> onCellPlaced;

    // Key handling shared by the view and its editor; true when the key is used up.
    bool HandleKeyDown(QKeyEvent *e);
    bool HandleKeyUp(QKeyEvent *e);
    static int VirtualKey(const QKeyEvent *e);

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    StringGridModel *model_;
    std::vector<int> widths_;
    int rowHeight_ = 0;
    QPointer<QWidget> editorOpen_;
    int fixedRows_ = 1;
    bool focusAway_ = false; // the focus left for another window from the table
    bool moving_ = false;    // SetCell is moving the current cell
    friend class StringGridDelegate;
};

} // namespace elv
