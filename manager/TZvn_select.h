#pragma once
// The base-slot dialog: sixteen slots, each a device (type, device number,
// cash-register number) with its base file "Base<N>.bsd"; at most one is active.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <array>

namespace elv {

class TIniFile;

// The pages' tabs in rows, all in sight: a tab bar cannot wrap. The row of the
// current tab lies next to the page, as multi-row tabs do.
class TSlotTabs : public QWidget {
    Q_OBJECT
public:
    TSlotTabs(QTabWidget *pages, int perRow, QWidget *parent = nullptr);
    QRect TabRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    int Rows() const;
    int TabHeight() const;
    QTabWidget *pages_;
    int perRow_;
};

constexpr int kSlotCount = 16;

// One slot as its controls hold it.
struct TBaseSlot {
    bool Disabled = false;
    bool Active = false;
    QString DeviceNumber;
    QString DeviceType;
    QString KkmNumber;
};

// Slot made active last by its radio button or by the automation; ResetRB keeps it.
extern int ActiveBaseNo;
// 1 once the dialog was activated; while 0, disabling a slot asks nothing.
extern int SelectDialogShown;

class TZvn_select : public QDialog {
    Q_OBJECT
public:
    explicit TZvn_select(QWidget *parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    TSlotTabs *TabRows = nullptr; // PageControl1's tabs
    QPushButton *Button1 = nullptr; // "Закрыть"
    // Index i is control i + 1: TabSheet1..16, CheckBox1..16, Edit1..32, Label1..48.
    std::array<QWidget *, kSlotCount> TabSheet{};
    std::array<QCheckBox *, kSlotCount> CheckBox{};
    std::array<QRadioButton *, kSlotCount> RadioButton{};
    std::array<QComboBox *, kSlotCount> ComboBox{};
    std::array<QLineEdit *, 2 * kSlotCount> Edit{};
    std::array<QLabel *, 3 * kSlotCount> Label{};

    // The controls of slot n (1..16).
    QLineEdit *ZvnEdit(int n) const { return Edit[2 * n - 2]; }
    QLineEdit *KkmEdit(int n) const { return Edit[2 * n - 1]; }
    QLabel *ZvnLabel(int n) const { return Label[3 * n - 3]; }
    QLabel *TypeLabel(int n) const { return Label[3 * n - 2]; }
    QLabel *KkmLabel(int n) const { return Label[3 * n - 1]; }
    TBaseSlot Slot(int n) const;
    bool SlotEnabled(int n) const { return !CheckBox[n - 1]->isChecked(); }

    // Handlers of slot n.
    void RadioButtonClick(int n);
    void CheckBoxClick(int n);
    void ComboBoxChange(int n);
    void FormActivate();
    void FormClose();
    void Button1Click();

    void ResetRB();
    int SetNext();
    void CreateBase(const QString &fileName);

    // The slots from the settings, at the first activation of the main window.
    void LoadSlots(const TIniFile &ini);
    // The sixteen slot sections, and the tab shown.
    void WriteSlots(TIniFile &ini) const;
    void WriteActivePage(TIniFile &ini) const;

protected:
    void done(int result) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void EnableStep(int n);
    void DisableStep(int n);
    void UntickBox(int n);
    void ShowSlot(int n, bool shown);
};

extern TZvn_select *Zvn_select;

// Section of slot n in the settings: "ЗВН <n> конт".
QString SlotSection(int n);

} // namespace elv
