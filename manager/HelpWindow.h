#pragma once
// The program's help window: the HTML help below the program folder, opened at a
// topic anchor. One window, made when the help is first asked for.
#include <QPushButton>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

namespace elv {

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);

    QTextBrowser *Browser = nullptr;
    QPushButton *CloseButton = nullptr; // "Закрыть"

    void setSource(const QUrl &url) { Browser->setSource(url); }
    QUrl source() const { return Browser->source(); }

protected:
    void keyPressEvent(QKeyEvent *e) override; // Esc closes it
    void showEvent(QShowEvent *e) override;    // centred over the main window
};

// Shows file at anchor; a missing file is reported in an error dialog.
void ShowHelp(const QString &file, const QString &anchor);
// The window, once made (nullptr before).
THelpWindow *HelpWindow();
void DestroyHelpWindow();

} // namespace elv
