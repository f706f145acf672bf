/*
 * Builds the serial-port dialog and turns its choices into calls on the port functions. The eight
 * port radios act as one group through the toggled handler rather than auto-exclusivity, so the
 * program can clear them all while a click can only check one. OpenAtStart and set_p open the
 * checked port and set it up, and set_p refuses while an exchange holds the port. LineSettings and
 * ApplyLineSettings pass a device type's line settings on, with the ЗВН 3 speed taken from the
 * editable list. Init_Comm points at the first dialog built and is cleared when that one is
 * destroyed, so ApplyLineSettings works with or without a dialog.
 */
#include "TInit_Comm.h"

#include <QFontDatabase>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Port.h"

namespace elv {

TInit_Comm *Init_Comm = nullptr;

int TitleBarWidth(const QString &caption)
{
    // Bold title font width of the caption plus kTitleBarRoom for icon, buttons and margins.
    QFont f = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    f.setBold(true); // as most window managers draw it
    return QFontMetrics(f).horizontalAdvance(caption) + kTitleBarRoom;
}

namespace {

// A port radio as the dialog's group has it: checking one unchecks the others,
// the program may uncheck all of them (a settings file with every port off),
// and a click never unchecks.
class TPortRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // A click on a checked radio keeps it checked instead of toggling it off.
    void nextCheckState() override { setChecked(true); }
};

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
        // Auto-exclusive radios would not let the program uncheck all of them; the handler below
        // does the exclusion instead.
        RadioButton[i]->setAutoExclusive(false);
        l->addWidget(RadioButton[i]);
        connect(RadioButton[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // Only a check acts, unchecking the other seven; an uncheck returns at once, so the
            // unchecks it causes start no further work.
            if (!on)
                return;
            for (int j = 0; j < 8; ++j)
                if (j != i)
                    RadioButton[j]->setChecked(false);
        });
    }
    // COM1 until the settings choose otherwise.
    RadioButton[0]->setChecked(true);
    Label1 = new QLabel(QString::fromUtf8("Установка скорости обмена для ЗВН 3"), this);
    Label1->setObjectName("Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    // Editable, so any text can be typed; CheckedSpeed puts 9600 back when the text is not in the
    // list.
    ComboBox1->setEditable(true);
    for (const char *s : kZvn3Speeds)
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
    // One size for every device type: the speed list keeps its room while
    // hidden, its caption the room of the widest one, and the dialog is wide
    // enough for its own caption in a title bar.
    int widest = 0;
    for (const DeviceTypeInfo &t : DeviceTypes())
        if (t.speedCaption)
            widest = std::max(widest, Label1->fontMetrics().horizontalAdvance(QString::fromUtf8(t.speedCaption)));
    // Wide enough for the widest speed caption of any device type, so switching types never
    // resizes the dialog.
    Label1->setMinimumWidth(widest);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, ComboBox1}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
    // A fixed spacer as wide as the caption needs in a title bar.
    l->addItem(new QSpacerItem(TitleBarWidth(windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    connect(Button1, &QPushButton::clicked, this, &TInit_Comm::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TInit_Comm::Button3Click);
    // Only the first dialog built becomes Init_Comm.
    if (!Init_Comm)
        Init_Comm = this;
}

TInit_Comm::~TInit_Comm()
{
    if (Init_Comm == this)
        Init_Comm = nullptr;
}

void TInit_Comm::showEvent(QShowEvent *e)
{
    CentreOnScreen(this);
    QDialog::showEvent(e);
}

int TInit_Comm::CheckedPort() const
{
    int index = 0;
    // The last checked radio wins; with none checked the result is 0, which OpenPort treats as no
    // port.
    for (int i = 0; i < 8; ++i)
        if (RadioButton[i]->isChecked())
            index = i + 1;
    return index;
}

void TInit_Comm::OpenAtStart()
{
    // Opens with 30000-byte queues, unlike the 1024 that set_p sets up.
    if (OpenPort(CheckedPort()))
        SetUpPort(30000, kPortTimeouts);
}

void TInit_Comm::set_p()
{
    // No reopening while an exchange waits in the message loop.
    if (PortBusy())
        return;
    if (!OpenPort(CheckedPort())) {
        Dialogs().MessageDlg(QString::fromUtf8("Порт уже используется или недоступен !"),
                             MsgType::Information, mbOK);
        return;
    }
    Dialogs().MessageDlg(QString::fromUtf8("Порт проинициализирован !"), MsgType::Information, mbOK);
    SetUpPort(1024, kPortTimeouts);
}

void TInit_Comm::ResetPort() { ClosePort(); }

void TInit_Comm::Com_Timeouts() { SetPortTimeouts(kPortTimeouts); }

void TInit_Comm::Button1Click() { set_p(); }
void TInit_Comm::Button3Click() { close(); }

QString TInit_Comm::CheckedSpeed()
{
    const QString text = ComboBox1->currentText();
    // Zvn3FamilySpeed is 0 for any text not exactly in the list, so "9600 " fails too.
    if (Zvn3FamilySpeed(text))
        return text;
    ComboBox1->setEditText("9600");
    // Index 0 is "9600", the first of kZvn3Speeds.
    ComboBox1->setCurrentIndex(0);
    return QStringLiteral("9600");
}

void TInit_Comm::LineSettings(const QString &deviceType, bool afterPortDialog)
{
    // Only a type whose speed comes from the list puts its text right.
    const DeviceTypeInfo *type = FindDeviceType(deviceType);
    // Types with a fixed baudRate, unknown types and a busy port pass an empty text, and
    // CheckedSpeed, which may rewrite the list, is not called.
    const bool fromList = type && type->baudRate == 0 && !PortBusy();
    SetLineSettings(deviceType, afterPortDialog, fromList ? CheckedSpeed() : QString());
}

void ApplyLineSettings(const QString &deviceType, bool afterPortDialog)
{
    if (Init_Comm)
        Init_Comm->LineSettings(deviceType, afterPortDialog);
    else
        SetLineSettings(deviceType, afterPortDialog, QString());
}

} // namespace elv
