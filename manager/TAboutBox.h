#pragma once
// The about box.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace elv {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr; // "ELVBase"
    QLabel *Version = nullptr;
    QPushButton *OKButton = nullptr; // "OK", the default button

    void OKButtonClick();

protected:
    void showEvent(QShowEvent *e) override; // centred on the screen
};

extern TAboutBox *AboutBox;

} // namespace elv
