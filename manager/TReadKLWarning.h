#pragma once
// The reminder shown before a control tape is read; its three choices are kept in
// the settings ("Напоминание 3").
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace elv {

// 1 when the reminder was last closed with "Ok", 0 when it was closed any other
// way (it is set to 0 whenever the reminder is activated).
extern int KLWarningOk;

class TReadKLWarning : public QDialog {
    Q_OBJECT
public:
    explicit TReadKLWarning(QWidget *parent = nullptr);
    ~TReadKLWarning() override;

    QLabel *Image1 = nullptr;
    QRadioButton *RadioButton1 = nullptr; // "всегда напоминать об этом"
    QRadioButton *RadioButton2 = nullptr; // "больше не напоминать об этом "
    QRadioButton *RadioButton3 = nullptr; // "запускать чтение базы без напоминания"
    QPushButton *Button1 = nullptr;       // "Ok"

    // Radio button 1..3.
    QRadioButton *Choice(int n) const;
    // 3 if the third is ticked, else 2 if the second is, else 1.
    int ChoiceNumber() const;

    void FormActivate();
    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
};

extern TReadKLWarning *ReadKLWarning;

} // namespace elv
