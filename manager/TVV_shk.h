#pragma once
// The bar-code capture window: polls the active device for the code scanned
// last, tells whether the product table holds it, and assigns it to a product
// as a piece or a weight good.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdint>

namespace elv {

// An in-store weight label: exactly 12 characters beginning with "20".
bool WeightCode(const QString &code);
// The form in which a weight label's code is kept in the table, by device type:
// ЗВН 1.5 and 1.5в characters 3 to 7 without any "0", every other type
// characters 1 to 7 and "00000".
QString WeightForm(const QString &code, const QString &deviceType);

class TVV_shk : public QDialog {
    Q_OBJECT
public:
    explicit TVV_shk(QWidget *parent = nullptr);
    ~TVV_shk() override;

    QLabel *Label2 = nullptr; // "Текущий штриховой код:"
    QLabel *Label1 = nullptr; // the current code
    QLabel *Label3 = nullptr; // the search result
    QLabel *Label5 = nullptr; // heading of the two assignment buttons
    QPushButton *BitBtn2 = nullptr; // as a piece good
    QPushButton *Button1 = nullptr; // as a weight good
    QPushButton *BitBtn1 = nullptr; // ends the capture
    QTimer *Timer1 = nullptr;

    // The poll: opens the window when requested, then asks the active device for
    // its last code on every tick.
    void Timer1Timer();
    // Request, reply read and check, then show and search; per device family
    // (ЗВН 1.5/1.5в, ЗВН 3/3+/200, ЗВН 2.0, cash register).
    void obr_strih();
    void obr_strih16();
    void obr_strih2();
    void obr_strih200();

    void BitBtn2Click();
    void Button1Click();
    void BitBtn1Click();

    // Opens beside the product table's bar-code column, not over its cells.
    void PlaceClearOfCodes();

protected:
    // Only "Завершить ввод ш.кодов" closes the window: Escape and the window
    // manager's close would leave the poll running behind a hidden window.
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // The reply, 20 ms after the request, by one read with the port's time-outs.
    void ReadAfterRequest(uint32_t size);
    // Shows and searches the code of the TShkReply16 in the buffer when its
    // checksum is right.
    void ShowReply16();
    // Label1 := code, and the table searched for it.
    void ShowAndSearch(const QString &code);
    void SetResult(const QString &text, Qt::GlobalColor colour);

    // The last reply; bytes that do not arrive keep the previous ones.
    uint8_t Reply_[16] = {};
};

extern TVV_shk *VV_shk;

} // namespace elv
