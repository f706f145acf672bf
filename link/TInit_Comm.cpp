#include "TInit_Comm.h"

#include <QVBoxLayout>

#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Port.h"

namespace elv {

TInit_Comm *Init_Comm = nullptr;

namespace {

// A port radio as the dialog's group has it: checking one unchecks the others,
// the program may uncheck all of them (a settings file with every port off),
// and a click never unchecks.
class TPortRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override { setChecked(true); }
};

const char *const kSpeeds[] = {"9600", "19200", "38400", "57600", "115200"};

void OpenCheckedPort(const std::array<QRadioButton *, 8> &radios)
{
    for (int i = 0; i < 8; ++i) {
        if (!radios[i]->isChecked())
            continue;
        if (ComHandle != INVALID_HANDLE_VALUE)
            CloseHandle(ComHandle);
        ComHandle = CreateFileA(QString("COM%1").arg(i + 1).toLatin1().constData());
    }
}

void ConfigurePort(uint32_t queues)
{
    SetupComm(ComHandle, queues, queues);
    GetCommState(ComHandle, &ComDCB);
    SetOpeningLineSettings(ComDCB);
    SetCommState(ComHandle, &ComDCB);
    Init_Comm->Com_Timeouts();
    PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void ClosePort()
{
    if (ComHandle == INVALID_HANDLE_VALUE)
        return;
    PurgeComm(ComHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    CloseHandle(ComHandle);
    ComHandle = INVALID_HANDLE_VALUE;
}

} // namespace

TInit_Comm::TInit_Comm(QWidget *parent) : QDialog(parent)
{
    setObjectName("Init_Comm");
    setWindowTitle(QString::fromUtf8("Инициализация последовательного порта"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *l = new QVBoxLayout(this);
    l->setSizeConstraint(QLayout::SetFixedSize);
    for (int i = 0; i < 8; ++i) {
        RadioButton[i] = new TPortRadio(QString("COM%1").arg(i + 1), this);
        RadioButton[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
        RadioButton[i]->setAutoExclusive(false);
        l->addWidget(RadioButton[i]);
        connect(RadioButton[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            for (int j = 0; j < 8; ++j)
                if (j != i)
                    RadioButton[j]->setChecked(false);
        });
    }
    RadioButton[0]->setChecked(true);
    Label1 = new QLabel(QString::fromUtf8("Установка скорости обмена для ЗВН 3"), this);
    Label1->setObjectName("Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    for (const char *s : kSpeeds)
        ComboBox1->addItem(s);
    ComboBox1->setEditText("9600");
    Button1 = new QPushButton(QString::fromUtf8("Инициализация"), this);
    Button1->setObjectName("Button1");
    Button3 = new QPushButton(QString::fromUtf8("Закрыть"), this);
    Button3->setObjectName("Button3");
    l->addWidget(Label1);
    l->addWidget(ComboBox1);
    l->addWidget(Button1);
    l->addWidget(Button3);
    connect(Button1, &QPushButton::clicked, this, &TInit_Comm::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TInit_Comm::Button3Click);
    if (!Init_Comm)
        Init_Comm = this;
}

TInit_Comm::~TInit_Comm()
{
    if (Init_Comm == this)
        Init_Comm = nullptr;
}

void TInit_Comm::OpenAtStart()
{
    ClosePort(); // a second opening must not leak the first
    OpenCheckedPort(RadioButton);
    ConfigurePort(30000);
}

void TInit_Comm::set_p()
{
    ClosePort();
    OpenCheckedPort(RadioButton);
    if (ComHandle == INVALID_HANDLE_VALUE) {
        Dialogs().MessageDlg(QString::fromUtf8("Порт уже используется или недоступен !"),
                             MsgType::Information, mbOK);
        return;
    }
    Dialogs().MessageDlg(QString::fromUtf8("Порт проинициализирован !"), MsgType::Information, mbOK);
    ConfigurePort(1024);
}

void TInit_Comm::ResetPort() { ClosePort(); }

void TInit_Comm::Com_Timeouts()
{
    GetCommTimeouts(ComHandle, &ComTimeouts);
    ComTimeouts.ReadIntervalTimeout = 1;
    ComTimeouts.ReadTotalTimeoutMultiplier = 3;
    ComTimeouts.ReadTotalTimeoutConstant = 20;
    ComTimeouts.WriteTotalTimeoutMultiplier = 3;
    ComTimeouts.WriteTotalTimeoutConstant = 20;
    SetCommTimeouts(ComHandle, &ComTimeouts);
}

void TInit_Comm::Button1Click() { set_p(); }
void TInit_Comm::Button3Click() { close(); }

QString TInit_Comm::CheckedSpeed()
{
    const QString text = ComboBox1->currentText();
    for (const char *s : kSpeeds)
        if (text == QLatin1String(s))
            return text;
    ComboBox1->setEditText("9600");
    ComboBox1->setCurrentIndex(0);
    return QStringLiteral("9600");
}

void ApplyLineSettings(const QString &deviceType, bool afterPortDialog)
{
    const DeviceTypeInfo *type = FindDeviceType(deviceType);
    if (!type)
        return;
    if (type->kind == DeviceKind::Kkm) {
        ComDCB.BaudRate = 9600;
        if (afterPortDialog)
            ComDCB.Flags = fBinary;
    } else {
        ComDCB.BaudRate = type->baudRate
                              ? uint32_t(type->baudRate)
                              : (Init_Comm ? Init_Comm->CheckedSpeed().toUInt() : 9600u);
        ComDCB.Parity = NOPARITY;
    }
    SetCommState(ComHandle, &ComDCB);
    EscapeCommFunction(ComHandle, type->setDtr ? SETDTR : CLRDTR);
}

} // namespace elv
