#pragma once
// The log window of the text import: one list of log lines; Esc in the list
// stops a running import.
#include <QListWidget>
#include <QWidget>

namespace elv {

class TImportForm : public QWidget {
    Q_OBJECT
public:
    explicit TImportForm(QWidget *parent = nullptr);
    ~TImportForm() override;

    QListWidget *ListBox1;

    void FormActivate();
    void ListBox1KeyPress(QChar key);

protected:
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
};

extern TImportForm *ImportForm;
// 0 when the log window is activated and at the start of every import, 1 after
// Esc in its list.
extern unsigned char ImportAborted;

} // namespace elv
