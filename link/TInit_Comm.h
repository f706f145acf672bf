#pragma once
// The serial-port dialog: the port choice, the speed of the ЗВН 3 family, and the
// opening of the one port.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <array>

namespace elv {

class TInit_Comm : public QDialog {
    Q_OBJECT
public:
    explicit TInit_Comm(QWidget *parent = nullptr);
    ~TInit_Comm() override;

    std::array<QRadioButton *, 8> RadioButton{}; // RadioButton1..RadioButton8 = [0]..[7]
    QLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Button1 = nullptr; // "Инициализация"
    QPushButton *Button3 = nullptr; // "Закрыть"

    // The port chosen: the last checked radio's number, 0 for none.
    int CheckedPort() const;
    // The opening at the first activation of the main window, after the port choice
    // and speed were read from the settings into the dialog.
    void OpenAtStart();
    void set_p();
    void ResetPort();
    void Com_Timeouts();
    void Button1Click();
    void Button3Click();

    // The speed of the ЗВН 3 family: a text that is not one of the five speeds
    // is first replaced by "9600" in the list itself.
    QString CheckedSpeed();
    // The line settings of a device type with the speed of this dialog's list.
    void LineSettings(const QString &deviceType, bool afterPortDialog);

protected:
    void showEvent(QShowEvent *e) override; // centred on the screen
};

extern TInit_Comm *Init_Comm;

// The room a title bar takes beside its caption: icon, buttons and margins.
constexpr int kTitleBarRoom = 120;
// The width at which a window manager shows caption whole in a title bar.
int TitleBarWidth(const QString &caption);

// The line settings of a device type through the port dialog's LineSettings
// (the speed of a ЗВН 3 family type from its list); afterPortDialog selects
// the cash register's flag word of the dialog column.
void ApplyLineSettings(const QString &deviceType, bool afterPortDialog);

} // namespace elv
