#include "TImportForm.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace elv {

TImportForm *ImportForm = nullptr;
unsigned char ImportAborted = 0;

TImportForm::TImportForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("ImportForm");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    QFont bold = ListBox1->font();
    bold.setBold(true);
    ListBox1->setFont(bold);
    ListBox1->installEventFilter(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ListBox1);
    resize(560, 380);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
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

void TImportForm::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TImportForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == ListBox1 && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape)
            ListBox1KeyPress(QChar(27));
        else if (!k->text().isEmpty())
            ListBox1KeyPress(k->text().at(0));
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace elv
