#include "StringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <cstring>

namespace elv {

StringGridModel::StringGridModel(int storedColumns, QObject *parent)
    : QAbstractTableModel(parent), stored_(storedColumns), shown_(storedColumns),
      header_(storedColumns)
{
}

void StringGridModel::SetGridRowCount(int gridRows)
{
    const int n = std::max(0, gridRows - 1);
    if (n == rows_)
        return;
    if (!sourceRecord_.empty()) {
        sourceRecord_.resize(n, 0);
        sourceWritten_.resize(n, 0);
        sourceBytes_.resize(size_t(n) * sourceSize_);
    }
    const bool wasReshaping = reshaping_;
    reshaping_ = true;
    if (n > rows_) {
        beginInsertRows({}, rows_, n - 1);
        cells_.resize(size_t(n) * stored_);
        rows_ = n;
        endInsertRows();
    } else {
        beginRemoveRows({}, n, rows_ - 1);
        cells_.resize(size_t(n) * stored_);
        rows_ = n;
        endRemoveRows();
    }
    reshaping_ = wasReshaping;
}

void StringGridModel::SetShownColumns(int n)
{
    n = std::max(1, std::min(n, stored_));
    if (n == shown_)
        return;
    const bool wasReshaping = reshaping_;
    reshaping_ = true;
    if (n > shown_) {
        beginInsertColumns({}, shown_, n - 1);
        shown_ = n;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, n, shown_ - 1);
        shown_ = n;
        endRemoveColumns();
    }
    reshaping_ = wasReshaping;
}

QString StringGridModel::Cell(int col, int row) const
{
    if (col < 0 || col >= stored_ || row < 0 || row > rows_)
        return QString();
    if (row == 0)
        return header_[col];
    if (FromSource(col, row))
        return sourceText_(col, sourceRecord_[row - 1], &sourceBytes_[size_t(row - 1) * sourceSize_]);
    return cells_[size_t(row - 1) * stored_ + col];
}

bool StringGridModel::FromSource(int col, int row) const
{
    const size_t r = size_t(row - 1);
    return r < sourceRecord_.size() && sourceRecord_[r] != 0 && !(sourceWritten_[r] >> col & 1);
}

QString &StringGridModel::OwnCell(int col, int row)
{
    if (size_t(row - 1) < sourceWritten_.size())
        sourceWritten_[row - 1] |= 1u << col;
    return cells_[size_t(row - 1) * stored_ + col];
}

void StringGridModel::SetCell(int col, int row, const QString &text)
{
    if (col < 0 || col >= stored_ || row < 0 || row > rows_)
        return;
    if (row == 0) {
        header_[col] = text;
        if (col < shown_)
            emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const bool same = Cell(col, row) == text;
    OwnCell(col, row) = text;
    if (same)
        return;
    if (col < shown_) {
        const QModelIndex i = index(row - 1, col);
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    }
}

void StringGridModel::SetRowCells(int row, int first, const QString *values, int n, bool notify)
{
    if (row < 1 || row > rows_ || first < 0 || first + n > stored_)
        return;
    for (int i = 0; i < n; ++i)
        OwnCell(first + i, row) = values[i];
    if (!notify)
        return;
    const int last = std::min(first + n, shown_) - 1;
    if (first <= last)
        emit dataChanged(index(row - 1, first), index(row - 1, last),
                         {Qt::DisplayRole, Qt::EditRole});
}

void StringGridModel::NotifyRows(int firstRow, int lastRow)
{
    firstRow = std::max(firstRow, 1);
    lastRow = std::min(lastRow, rows_);
    if (firstRow <= lastRow)
        emit dataChanged(index(firstRow - 1, 0), index(lastRow - 1, shown_ - 1),
                         {Qt::DisplayRole, Qt::EditRole});
}

void StringGridModel::OwnAllCells()
{
    for (int row = 1; size_t(row - 1) < sourceRecord_.size(); ++row)
        for (int col = 0; col < stored_; ++col)
            if (FromSource(col, row))
                cells_[size_t(row - 1) * stored_ + col] = Cell(col, row);
    sourceRecord_.clear();
    sourceWritten_.clear();
    sourceBytes_.clear();
}

void StringGridModel::SetSourceText(SourceText decode, int size)
{
    if (decode == sourceText_ && size == sourceSize_)
        return;
    OwnAllCells();
    sourceText_ = decode;
    sourceSize_ = std::max(size, 0);
}

void StringGridModel::SetRowSource(int row, int record, const char *bytes)
{
    // The written cells are kept as bits of one word.
    if (row < 1 || row > rows_ || record == 0 || !sourceText_ || sourceSize_ == 0 || stored_ > 32)
        return;
    if (sourceRecord_.empty()) {
        sourceRecord_.assign(rows_, 0);
        sourceWritten_.assign(rows_, 0);
        sourceBytes_.assign(size_t(rows_) * sourceSize_, 0);
    }
    const size_t r = size_t(row - 1);
    // The texts the row held are shown no more.
    QString *cell = &cells_[r * stored_];
    for (int col = 0; col < stored_; ++col)
        if (!cell[col].isNull())
            cell[col] = QString();
    sourceRecord_[r] = record;
    sourceWritten_[r] = 0;
    std::memcpy(&sourceBytes_[r * sourceSize_], bytes, sourceSize_);
}

bool StringGridModel::RowSourceIs(int row, int record, const char *bytes) const
{
    const size_t r = size_t(row - 1);
    return r < sourceRecord_.size() && record != 0 && sourceRecord_[r] == record && sourceWritten_[r] == 0 &&
           std::memcmp(&sourceBytes_[r * sourceSize_], bytes, sourceSize_) == 0;
}

int StringGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int StringGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

QVariant StringGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Cell(index.column(), index.row() + 1);
    if (role == Qt::BackgroundRole && index.column() == 0)
        return QApplication::palette().button();
    return {};
}

bool StringGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    SetCell(index.column(), index.row() + 1, value.toString());
    return true;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < stored_)
        return header_[section];
    if (o == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Column 0 is the fixed column.
    if (editable_ && index.column() > 0 && (!columnEditable || columnEditable(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

// The in-place editor passes the keys that the window handles to the grid, after
// committing its text so that the handler sees what was typed.
class StringGridDelegate : public QStyledItemDelegate {
public:
    explicit StringGridDelegate(TStringGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        // Held weakly: the editor may outlive the table's own part while the
        // table is destroyed.
        grid_->editorOpen_ = w;
        return w;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(event);
            const int vk = TStringGrid::VirtualKey(ke);
            if (vk == 13) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                grid_->HandleKeyDown(ke);
                return true;
            }
            if (vk == 38 || vk == 40) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // The grid reports the key down itself before it moves.
                QApplication::sendEvent(grid_, ke);
                return true;
            }
            if ((ke->modifiers() & Qt::ControlModifier) && grid_->HandleKeyDown(ke))
                return true;
            // Tab leaves the table from its editor too, the text kept.
            if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                QApplication::sendEvent(grid_, ke);
                return true;
            }
        } else if (editor && event->type() == QEvent::KeyRelease) {
            if (grid_->HandleKeyUp(static_cast<QKeyEvent *>(event)))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TStringGrid *grid_;
};

namespace {

// The headers carry a leading blank of their own, so the sections need no margin
// to be read apart.
class HeaderStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption *o, const QWidget *w) const override
    {
        return m == PM_HeaderMargin ? 0 : QProxyStyle::pixelMetric(m, o, w);
    }
};

} // namespace

TStringGrid::TStringGrid(int storedColumns, QWidget *parent)
    : QTableView(parent), model_(new StringGridModel(storedColumns, this))
{
    setModel(model_);
    setItemDelegate(new StringGridDelegate(this));
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    // Tab goes on to the next control, as from every other control of the window.
    setTabKeyNavigation(false);
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, [this](int col) {
        if (fixedRows_ == 0 && onSelectCell)
            onSelectCell(col, 0);
    });
    // Widths survive column count changes.
    connect(model_, &QAbstractItemModel::columnsInserted, this, [this](auto, int first, int last) {
        for (int c = first; c <= last; ++c)
            setColumnWidth(c, ColWidth(c));
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        auto inside = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
        // The table stays its window's focused control while the focus is in
        // another window (a message box, another program); it is left only when
        // another control of its own window takes the focus.
        if (inside(now)) {
            focusAway_ = false;
            return;
        }
        if (!inside(old) && !focusAway_)
            return;
        // A table that is disabled (by a range change or while its window is
        // disabled) loses the focus without the operator leaving it: that is no
        // exit, and nothing is checked or saved.
        if (!isEnabled()) {
            focusAway_ = false;
            return;
        }
        if (!now || now->window() != window()) {
            focusAway_ = true;
            return;
        }
        focusAway_ = false;
        CommitEditor();
        if (onExit)
            onExit();
    });
}

void TStringGrid::SetColWidth(int col, int width)
{
    if (col >= int(widths_.size()))
        widths_.resize(col + 1, 64);
    widths_[col] = width;
    setColumnWidth(col, width);
}

void TStringGrid::SetDefaultRowHeight(int h)
{
    rowHeight_ = h;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(std::max(h, fontMetrics().height() + 4));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void TStringGrid::FitFont(const std::vector<ColumnTexts> &columns)
{
    if (!dynamic_cast<const HeaderStyle *>(horizontalHeader()->style())) {
        auto *headerStyle = new HeaderStyle;
        headerStyle->setParent(this);
        horizontalHeader()->setStyle(headerStyle);
    }
    const int cellRoom = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int headerRoom = 2 * horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr,
                                                                        horizontalHeader());
    auto fits = [&](const QFont &f) {
        const QFontMetrics fm(f);
        auto within = [&fm](const QStringList &texts, int room) {
            for (const QString &t : texts)
                if (fm.horizontalAdvance(t) > room)
                    return false;
            return true;
        };
        for (size_t c = 0; c < columns.size(); ++c)
            if (!within(columns[c].headers, ColWidth(int(c)) - headerRoom) ||
                !within(columns[c].values, ColWidth(int(c)) - cellRoom))
                return false;
        return true;
    };
    // The widths were made for a small narrow font: the narrowest family at
    // hand, at the largest size up to 8 points at which nothing is cut.
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char *f : {"Liberation Sans Narrow", "Arial Narrow", "DejaVu Sans Condensed"})
        if (installed.contains(QString::fromLatin1(f)))
            families << QString::fromLatin1(f);
    families << font().family();
    QFont chosen = font();
    chosen.setFamily(families.first());
    chosen.setPointSizeF(6); // nothing fits: the smallest, cut
    bool found = false;
    for (int i = 0; i < families.size() && !found; ++i)
        for (int tenths = 80; tenths >= 60 && !found; tenths -= 5) {
            QFont f = font();
            f.setFamily(families[i]);
            f.setPointSizeF(tenths / 10.0);
            if ((found = fits(f)))
                chosen = f;
        }
    setFont(chosen);
    horizontalHeader()->setFont(chosen); // the header keeps a font of its own otherwise
    if (rowHeight_ > 0)
        SetDefaultRowHeight(rowHeight_);
}

int TStringGrid::Col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

int TStringGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void TStringGrid::SetRow(int row) { SetCell(Col() > 0 ? Col() : 1, row); }

void TStringGrid::SetCell(int col, int row)
{
    const QModelIndex i = model_->index(row - 1, col);
    if (!i.isValid())
        return;
    // Moved on purpose: a selection like a click, also when no cell was current.
    const bool was = moving_;
    moving_ = true;
    setCurrentIndex(i);
    moving_ = was;
}

TStringGrid::~TStringGrid()
{
    disconnect(qApp, nullptr, this, nullptr);
    // An editor still open must not report to a table that is going away.
    if (editorOpen_)
        editorOpen_->removeEventFilter(itemDelegate());
}

void TStringGrid::CommitEditor()
{
    if (editorOpen_ && state() == QAbstractItemView::EditingState) {
        QWidget *w = editorOpen_;
        commitData(w);
        closeEditor(w, QAbstractItemDelegate::NoHint);
    }
}

void TStringGrid::DiscardEditor()
{
    if (editorOpen_ && state() == QAbstractItemView::EditingState)
        closeEditor(editorOpen_, QAbstractItemDelegate::NoHint);
}

int TStringGrid::VirtualKey(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Up: return 38;
    case Qt::Key_Down: return 40;
    case Qt::Key_Control: return 17;
    default: break;
    }
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9 && !(e->modifiers() & Qt::KeypadModifier))
        return '0' + (e->key() - Qt::Key_0);
    return 0;
}

bool TStringGrid::HandleKeyDown(QKeyEvent *e)
{
    const int vk = VirtualKey(e);
    if (!onKeyDown || vk == 0)
        return false;
    onKeyDown(vk, e->modifiers() & ~Qt::KeypadModifier);
    // Ctrl with a digit is the number jump, not text for the cell.
    return vk == 13 || (vk >= '0' && vk <= '9' && (e->modifiers() & Qt::ControlModifier));
}

bool TStringGrid::HandleKeyUp(QKeyEvent *e)
{
    const int vk = VirtualKey(e);
    if (onKeyUp && vk != 0)
        onKeyUp(vk, e->modifiers());
    return false;
}

bool TStringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A click on the current cell opens its editor at once. The view would wait
    // for a possible double click, and the keys typed meanwhile would be lost.
    if (trigger == SelectedClicked)
        trigger = EditKeyPressed;
    return QTableView::edit(index, trigger, event);
}

void TStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    if ((!previous.isValid() && !moving_) || model_->Reshaping()) {
        if (onCellPlaced)
            onCellPlaced(current.column(), current.row() + 1);
        return;
    }
    if (onSelectCell)
        onSelectCell(current.column(), current.row() + 1);
}

void TStringGrid::focusInEvent(QFocusEvent *e)
{
    // The first cell of the data, as a grid with a fixed column has it, rather
    // than the number column the view would take.
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 1)
        setCurrentIndex(model_->index(0, 1));
    QTableView::focusInEvent(e);
}

void TStringGrid::keyPressEvent(QKeyEvent *e)
{
    if (HandleKeyDown(e))
        return;
    QTableView::keyPressEvent(e);
}

void TStringGrid::keyReleaseEvent(QKeyEvent *e)
{
    HandleKeyUp(e);
    QTableView::keyReleaseEvent(e);
}

} // namespace elv
