/*
 * Builds the small product-number window: a tool window that stays on top and shows without taking
 * focus. It holds one read-only line edit that cannot take focus, so typing stays with the table.
 * The window is 121 pixels wide and as tall as the edit. The first instance registers as
 * TovarNumberForm.
 */
#include "TTovarNumberForm.h"

#include <QVBoxLayout>

namespace elv {

TTovarNumberForm *TovarNumberForm = nullptr;

TTovarNumberForm::TTovarNumberForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName("TovarNumberForm");
    setWindowTitle(QString::fromUtf8("Номер товара"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Edit1);
    setFixedSize(121, Edit1->sizeHint().height());
    if (!TovarNumberForm)
        TovarNumberForm = this;
}

TTovarNumberForm::~TTovarNumberForm()
{
    if (TovarNumberForm == this)
        TovarNumberForm = nullptr;
}

} // namespace elv
