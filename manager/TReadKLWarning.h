#pragma once
// The reminder shown before a control tape is read; its three choices are kept in
// the settings ("Напоминание 3").
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace elv {

class TReadKLWarning : public QDialog {
    Q_OBJECT
public:
    explicit TReadKLWarning(QWidget *parent = nullptr);

    QRadioButton *RadioButton1 = nullptr; // "всегда напоминать об этом"
    QRadioButton *RadioButton2 = nullptr; // "больше не напоминать об этом "
    QRadioButton *RadioButton3 = nullptr; // "запускать чтение базы без напоминания"
    QPushButton *Button1 = nullptr;       // "Ok"

    // Radio button 1..3.
    QRadioButton *Choice(int n) const;
    // 3 if the third is ticked, else 2 if the second is, else 1.
    int ChoiceNumber() const;
};

extern TReadKLWarning *ReadKLWarning;

} // namespace elv
