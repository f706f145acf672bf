#pragma once
// The question asked before a base slot is disabled.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace elv {

// The answer of the last showing: 1 for "Отключить", 0 otherwise.
extern unsigned char DisableConfirmed;

class TWarningBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TWarningBaseForm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QCheckBox *CheckBox1 = nullptr; // "Больше не предупреждать об этом"
    QPushButton *Button1 = nullptr; // "Отключить"
    QPushButton *Button2 = nullptr; // "Отмена"

    void Button1Click();
    void Button2Click();
    // Shows the question modally and returns DisableConfirmed.
    int Ask();

protected:
    void done(int result) override;
};

extern TWarningBaseForm *WarningBaseForm;

} // namespace elv
