/*
 * Builds the reminder dialog: a warning icon, the text lines, three choices with the first ticked,
 * and an Ok button. KLWarningOk is reset to 0 on every show and activation, and only Ok sets it to
 * 1 and accepts, so a 0 after the dialog closes means it was left another way. Choice and
 * ChoiceNumber convert between the numbers 1..3 and the radios for the saved setting. The first
 * instance registers as ReadKLWarning.
 */
#include "TReadKLWarning.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace elv {

TReadKLWarning *ReadKLWarning = nullptr;
int KLWarningOk = 0;

TReadKLWarning::TReadKLWarning(QWidget *parent) : QDialog(parent)
{
    setObjectName("ReadKLWarning");
    setWindowTitle(QStringLiteral("Внимание"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *top = new QHBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    top->addWidget(Image1, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout();
    top->addLayout(v);
    for (const char *line : {"Перед  чтением контрольной ленты необходимо убедиться в том,",
                             "что   содержимое  базы  товаров   в   приборе   ЗВН 3  идентично ",
                             "содержимому  в таблице базы товаров  программы.", "Для этого:"})
        v->addWidget(new QLabel(QString::fromUtf8(line), this));
    RadioButton1 = new QRadioButton(QStringLiteral("всегда напоминать об этом"), this);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton2 = new QRadioButton(QStringLiteral("больше не напоминать об этом "), this);
    RadioButton2->setObjectName("RadioButton2");
    RadioButton3 = new QRadioButton(QStringLiteral("запускать чтение базы без напоминания"), this);
    RadioButton3->setObjectName("RadioButton3");
    RadioButton1->setChecked(true);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName("Button1");
    for (QWidget *w : std::initializer_list<QWidget *>{RadioButton1, RadioButton2, RadioButton3})
        v->addWidget(w);
    v->addWidget(Button1, 0, Qt::AlignHCenter);
    connect(Button1, &QPushButton::clicked, this, &TReadKLWarning::Button1Click);
    if (!ReadKLWarning)
        ReadKLWarning = this;
}

TReadKLWarning::~TReadKLWarning()
{
    if (ReadKLWarning == this)
        ReadKLWarning = nullptr;
}

QRadioButton *TReadKLWarning::Choice(int n) const
{
    // Any number other than 2 or 3, including 0 or one out of range, gives the first choice.
    return n == 3 ? RadioButton3 : n == 2 ? RadioButton2 : RadioButton1;
}

int TReadKLWarning::ChoiceNumber() const
{
    // The third choice is checked first; when neither the third nor the second is ticked, the
    // result is 1.
    return RadioButton3->isChecked() ? 3 : RadioButton2->isChecked() ? 2 : 1;
}

void TReadKLWarning::FormActivate() { KLWarningOk = 0; }

void TReadKLWarning::Button1Click()
{
    KLWarningOk = 1;
    accept();
}

void TReadKLWarning::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Runs after the base show, so every showing starts with KLWarningOk at 0.
    FormActivate();
}

void TReadKLWarning::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Regaining activation also clears the flag, so only an Ok pressed after the last activation
    // counts.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

} // namespace elv
