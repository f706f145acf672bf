#include "HelpWindow.h"

#include <QFileInfo>
#include <QUrl>

#include "Dialogs.h"

namespace elv {

namespace {
THelpWindow *g_help = nullptr;
} // namespace

THelpWindow::THelpWindow(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName("HelpWindow");
    setWindowTitle(QStringLiteral("Справка ELVBase"));
    setOpenExternalLinks(true);
    resize(720, 600);
}

void ShowHelp(const QString &file, const QString &anchor)
{
    if (!QFileInfo(file).isFile()) {
        Dialogs().MessageDlg(QStringLiteral("Не удалось открыть файл справки ") + file, MsgType::Error, mbOK);
        return;
    }
    if (!g_help)
        g_help = new THelpWindow();
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(anchor);
    g_help->setSource(url);
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
}

THelpWindow *HelpWindow() { return g_help; }

void DestroyHelpWindow()
{
    delete g_help;
    g_help = nullptr;
}

} // namespace elv
