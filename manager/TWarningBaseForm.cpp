/*
 * Asks whether a base slot may be disabled and reports the answer through the global
 * DisableConfirmed rather than the dialog's result code. Ask clears the flag, runs the dialog
 * modally and returns the flag. "Отключить" sets it to 1 and accepts, "Отмена" clears it and
 * rejects, and done clears it for any other ending that is not an accept. CheckBox1 is not read
 * here: the caller consults it to decide whether to ask at all.
 */
#include "TWarningBaseForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Dialogs.h"

namespace elv {

unsigned char DisableConfirmed = 0;
TWarningBaseForm *WarningBaseForm = nullptr;

TWarningBaseForm::TWarningBaseForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("WarningBaseForm");
    setWindowTitle(QStringLiteral("Предупреждение"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Label1 = new QLabel(
        QStringLiteral("Отключение удаленной базы товаров приведет к потере информации об этой базе."), this);
    Label1->setWordWrap(true);
    CheckBox1 = new QCheckBox(QStringLiteral("Больше не предупреждать об этом"), this);
    CheckBox1->setObjectName("CheckBox1");
    Button1 = new QPushButton(QStringLiteral("Отключить"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName("Button2");
    auto *v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(CheckBox1);
    auto *h = new QHBoxLayout();
    h->addStretch(1);
    h->addWidget(Button1);
    h->addWidget(Button2);
    v->addLayout(h);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    DisableConfirmed = 0;
    // The first form constructed becomes the global one; later instances leave it as it is.
    if (!WarningBaseForm)
        WarningBaseForm = this;
}

void TWarningBaseForm::Button1Click()
{
    DisableConfirmed = 1;
    accept();
}

void TWarningBaseForm::Button2Click()
{
    DisableConfirmed = 0;
    reject();
}

void TWarningBaseForm::done(int result)
{
    // Closed by its close box or Escape: not confirmed.
    if (result != QDialog::Accepted)
        DisableConfirmed = 0;
    QDialog::done(result);
}

int TWarningBaseForm::Ask()
{
    // An earlier showing's answer does not count for this one.
    DisableConfirmed = 0;
    Dialogs().ExecModal(this);
    // Yields whatever the buttons or done left: 1 only after "Отключить", 0 for every other way
    // the dialog ends.
    return DisableConfirmed;
}

} // namespace elv
