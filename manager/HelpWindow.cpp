/*
 * Keeps one help window, made on the first request and reached through a file-local pointer.
 * ShowHelp first checks that the file exists and reports a missing one. It then points the
 * window's browser at the file, with the anchor as the URL fragment, and brings the window to the
 * front. DestroyHelpWindow deletes the window and clears the pointer, so a later ShowHelp builds a
 * new one.
 */
#include "HelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QUrl>

#include "Dialogs.h"
#include "WindowPlaces.h"

namespace elv {

namespace {
THelpWindow *g_help = nullptr;
} // namespace

THelpWindow::THelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("HelpWindow");
    setWindowTitle(QStringLiteral("Справка ELVBase"));
    Browser = new QTextBrowser(this);
    Browser->setObjectName("Browser");
    Browser->setOpenExternalLinks(true);
    // Without a window manager there is no close box: the window has its own.
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseButton->setObjectName("CloseButton");
    // close() only hides the window, since no delete-on-close attribute is set here, so g_help
    // stays valid for the next ShowHelp.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    auto *l = new QVBoxLayout(this);
    l->addWidget(Browser, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(CloseButton);
    l->addLayout(row);
    resize(720, 600);
}

void THelpWindow::keyPressEvent(QKeyEvent *e)
{
    // Esc with any modifier held goes on to the base class.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void THelpWindow::showEvent(QShowEvent *e)
{
    // Only a show the program asks for is recentred. A spontaneous show from the window system,
    // such as a restore, keeps the place the operator left it at.
    if (!e->spontaneous())
        CentreOverMainWindow(this);
    QWidget::showEvent(e);
}

void ShowHelp(const QString &file, const QString &anchor)
{
    if (!QFileInfo(file).isFile()) {
        Dialogs().MessageDlg(QStringLiteral("Не удалось открыть файл справки ") + file, MsgType::Error, mbOK);
        return;
    }
    // Made without a parent, so it is a top-level window owned through g_help alone.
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
