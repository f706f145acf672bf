#pragma once
// The program's help window: the HTML help below the program folder, opened at a
// topic anchor. One window, made when the help is first asked for.
#include <QString>
#include <QTextBrowser>

namespace elv {

class THelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);
};

// Shows file at anchor; a missing file is reported in an error dialog.
void ShowHelp(const QString &file, const QString &anchor);
// The window, once made (nullptr before).
THelpWindow *HelpWindow();
void DestroyHelpWindow();

} // namespace elv
