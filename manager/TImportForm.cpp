/*
 * Builds the import log window: a bold list whose lines all share one size, plus an event filter
 * that passes every key typed in the list to ListBox1KeyPress. AddLogLine queues lines, and
 * ShowLogLines moves the queue into the list. ClearLog empties both the queue and the list.
 * ImportAborted goes back to 0 each time the window becomes active and is set to 1 by Esc in the
 * list. The first instance built becomes ImportForm.
 */
#include "TImportForm.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "WindowPlaces.h"

namespace elv {

TImportForm *ImportForm = nullptr;
unsigned char ImportAborted = 0;

// All lines share one size, so that the list places a line without measuring
// every line before it; the width follows the longest line, estimated from its
// length, so that long lines are not cut to the width of the first.
class LogLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int widestLine = 0; // characters

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The width is at least two characters more than the longest line: for a 50-character line
        // and an average character width of 7 pixels, that is 52 × 7 = 364 pixels.
        s.setWidth(std::max(s.width(), (widestLine + 2) * option.fontMetrics.averageCharWidth()));
        return s;
    }
};

TImportForm::TImportForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("ImportForm");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setUniformItemSizes(true);
    delegate_ = new LogLineDelegate(ListBox1);
    ListBox1->setItemDelegate(delegate_);
    QFont bold = ListBox1->font();
    bold.setBold(true);
    ListBox1->setFont(bold);
    ListBox1->installEventFilter(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ListBox1);
    resize(560, 380);
    // Only the first instance registers itself, and the destructor clears the global only for that
    // same instance.
    if (!ImportForm)
        ImportForm = this;
}

TImportForm::~TImportForm()
{
    if (ImportForm == this)
        ImportForm = nullptr;
}

void TImportForm::FormActivate() { ImportAborted = 0; }

void TImportForm::ListBox1KeyPress(QChar key)
{
    if (key.unicode() == 27)
        ImportAborted = 1;
}

void TImportForm::ClearLog()
{
    pending_.clear();
    selectRow_ = -1;
    sinceShown_.invalidate();
    delegate_->widestLine = 0;
    ListBox1->clear();
}

void TImportForm::AddLogLine(const QString &text, bool select)
{
    pending_ << text;
    // The row this line will have once the queue is in the list: with 10 lines shown and this as
    // the third queued line, 10 + 3 − 1 = 12.
    if (select)
        selectRow_ = ListBox1->count() + pending_.size() - 1;
    // The first line after ClearLog is shown at once, because the timer is invalid. Later lines
    // wait in the queue until 40 ms have passed since the last showing, or until ShowLogLines is
    // called directly.
    if (!sinceShown_.isValid() || sinceShown_.elapsed() >= 40)
        ShowLogLines();
}

void TImportForm::ShowLogLines()
{
    if (!pending_.isEmpty()) {
        // The width is raised before the lines go in, so the new items are laid out with the wider
        // size.
        for (const QString &line : pending_)
            delegate_->widestLine = std::max<int>(delegate_->widestLine, line.size());
        ListBox1->addItems(pending_);
        pending_.clear();
    }
    if (selectRow_ >= 0)
        ListBox1->setCurrentRow(selectRow_);
    selectRow_ = -1;
    sinceShown_.start();
}

void TImportForm::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TImportForm::showEvent(QShowEvent *e)
{
    // Only a show asked for by the program centres the window, not one the window system sends,
    // such as a restore.
    if (!e->spontaneous())
        CentreOverMainWindow(this);
    QWidget::showEvent(e);
}

void TImportForm::keyPressEvent(QKeyEvent *e)
{
    // Esc, which stops a running import, closes the log once it has ended.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TImportForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == ListBox1 && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        // Esc is passed as character 27 because its key text may be empty; other keys pass their
        // first character, and keys with no text are not passed at all.
        if (k->key() == Qt::Key_Escape)
            ListBox1KeyPress(QChar(27));
        else if (!k->text().isEmpty())
            ListBox1KeyPress(k->text().at(0));
    }
    // The filter never consumes the event, so the list still handles every key itself.
    return QWidget::eventFilter(watched, e);
}

} // namespace elv
