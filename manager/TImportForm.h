#pragma once
// The log window of the text import: one list of log lines; Esc in the list
// stops a running import.
#include <QElapsedTimer>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

namespace elv {

class LogLineDelegate;

class TImportForm : public QWidget {
    Q_OBJECT
public:
    explicit TImportForm(QWidget *parent = nullptr);
    ~TImportForm() override;

    QListWidget *ListBox1;

    void FormActivate();
    void ListBox1KeyPress(QChar key);

    // The log of an import. Lines are gathered and put into the list together,
    // at most every few hundredths of a second and whenever ShowLogLines is
    // called: the list lays itself out anew after every insertion, and doing so
    // at every line of a long import would cost more than the import itself.
    void ClearLog();
    // select: the list selects (and so shows) this line once it is in.
    void AddLogLine(const QString &text, bool select = false);
    void ShowLogLines();

protected:
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override; // Esc closes it
    void showEvent(QShowEvent *e) override;    // centred over the main window
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    LogLineDelegate *delegate_;
    QStringList pending_;
    int selectRow_ = -1;
    QElapsedTimer sinceShown_;
};

extern TImportForm *ImportForm;
// 0 when the log window is activated and at the start of every import, 1 after
// Esc in its list.
extern unsigned char ImportAborted;

} // namespace elv
