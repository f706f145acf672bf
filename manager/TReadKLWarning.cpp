#include "TReadKLWarning.h"

#include <QVBoxLayout>

namespace elv {

TReadKLWarning *ReadKLWarning = nullptr;

TReadKLWarning::TReadKLWarning(QWidget *parent) : QDialog(parent)
{
    setObjectName("ReadKLWarning");
    setWindowTitle(QStringLiteral("Внимание"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *v = new QVBoxLayout(this);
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
    for (QWidget *w : std::initializer_list<QWidget *>{RadioButton1, RadioButton2, RadioButton3, Button1})
        v->addWidget(w);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    if (!ReadKLWarning)
        ReadKLWarning = this;
}

QRadioButton *TReadKLWarning::Choice(int n) const
{
    return n == 3 ? RadioButton3 : n == 2 ? RadioButton2 : RadioButton1;
}

int TReadKLWarning::ChoiceNumber() const
{
    return RadioButton3->isChecked() ? 3 : RadioButton2->isChecked() ? 2 : 1;
}

} // namespace elv
