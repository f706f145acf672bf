#include "TInit_Comm.h"

#include <QVBoxLayout>

namespace elv {

TInit_Comm *Init_Comm = nullptr;

TInit_Comm::TInit_Comm(QWidget *parent) : QDialog(parent)
{
    setObjectName("Init_Comm");
    setWindowTitle(QString::fromUtf8("Инициализация последовательного порта"));
    auto *l = new QVBoxLayout(this);
    for (int i = 0; i < 8; ++i) {
        RadioButton[i] = new QRadioButton(QString("COM%1").arg(i + 1), this);
        RadioButton[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
        l->addWidget(RadioButton[i]);
    }
    RadioButton[0]->setChecked(true);
    Label1 = new QLabel(QString::fromUtf8("Установка скорости обмена для ЗВН 3"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->addItems({"9600", "19200", "38400", "57600", "115200"});
    ComboBox1->setEditText("9600");
    Button1 = new QPushButton(QString::fromUtf8("Инициализация"), this);
    Button3 = new QPushButton(QString::fromUtf8("Закрыть"), this);
    l->addWidget(Label1);
    l->addWidget(ComboBox1);
    l->addWidget(Button1);
    l->addWidget(Button3);
    if (!Init_Comm)
        Init_Comm = this;
}

// Not built yet: the port layer fills these in.
void TInit_Comm::OpenAtStart() {}
void TInit_Comm::set_p() {}
void TInit_Comm::ResetPort() {}
void TInit_Comm::Com_Timeouts() {}
void TInit_Comm::Button1Click() { set_p(); }
void TInit_Comm::Button3Click() { close(); }

void ApplyLineSettings(const QString &, bool) {}

} // namespace elv
