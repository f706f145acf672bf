/*
 * Sends every dialog through one process-wide service pointer. While an AutomationCallScope is
 * open, Dialogs() returns a wrapper that passes each dialog as a DialogNotice to the installed
 * service's ShowNotice and answers at once. QtDialogs shows real Qt boxes and file dialogs, and
 * ScriptedDialogs records them and answers from a queue. The program-end flag is checked before
 * and after each wait, so a message loop the end leaves gives EndAnswer instead of a button. This
 * code also installs Qt's translations with a small catalogue of file-type names.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace elv {
namespace {

QtDialogs g_qt;
// SetDialogs never stores nullptr here, so this pointer always points to a service.
IDialogService *g_service = &g_qt;
bool g_ending = false;
// Counts nested AutomationCallScope objects; any value above zero means a call is running.
int g_calls = 0;

QMessageBox::Icon IconOf(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Confirmation: return QMessageBox::Question;
    case MsgType::Information: break;
    }
    return QMessageBox::Information;
}

// Any of Yes, No or Cancel makes a dialog a question that needs an answer; OK alone does not.
bool Asks(int buttons) { return (buttons & (mbYes | mbNo | mbCancel)) != 0; }

// What every dialog becomes inside an automation call: a notice to the
// installed service and an answer at once.
class CallDialogs : public IDialogService {
public:
    void ShowMessage(const QString &text) override
    {
        Notice({DialogKind::Message, MsgType::Information, QString(), text, mbOK, {}});
    }
    int MessageDlg(const QString &text, MsgType type, int buttons) override
    {
        return Notice({DialogKind::MessageDlg, type, MsgCaption(type), text, buttons, {}});
    }
    int MessageBox(const QString &text, const QString &caption, int buttons, int) override
    {
        return Notice({DialogKind::MessageBox, MsgType::Warning, caption, text, buttons, {}});
    }
    void ShowException(const QString &text) override
    {
        Notice({DialogKind::Exception, MsgType::Error, QString(), text, mbOK, {}});
    }
    // Inside a call a file dialog always counts as cancelled, and an own window always returns
    // mrCancel.
    bool OpenFile(FileDialogRequest &r) override
    {
        Notice({DialogKind::OpenFile, MsgType::Information, r.title, r.fileName, mbOK | mbCancel, {}});
        return false;
    }
    bool SaveFile(FileDialogRequest &r) override
    {
        Notice({DialogKind::SaveFile, MsgType::Information, r.title, r.fileName, mbOK | mbCancel, {}});
        return false;
    }
    int ExecModal(QDialog *dialog) override
    {
        Notice({DialogKind::Modal, MsgType::Information, dialog->windowTitle(), QString(), mbOK | mbCancel,
                dialog->objectName()});
        return mrCancel;
    }
    // Passes the notice straight to the installed service, never back into this wrapper.
    void ShowNotice(const DialogNotice &n) override { g_service->ShowNotice(n); }

private:
    // The notice goes out first and the answer follows. For example, Yes|No gives mrNo either way;
    // OK alone gives mrOk, or mrNone once the end has begun.
    int Notice(const DialogNotice &n)
    {
        g_service->ShowNotice(n);
        return ProgramEnding() ? EndAnswer(n.buttons) : UnaskedAnswer(n.buttons);
    }
};

CallDialogs g_inCall;

// Checks Yes, then OK, then No, then Cancel, and falls back to mrCancel; Yes|No gives mrYes.
// ScriptedDialogs uses this when its queue is empty.
int DefaultAnswer(int buttons)
{
    if (buttons & mbYes)
        return mrYes;
    if (buttons & mbOK)
        return mrOk;
    if (buttons & mbNo)
        return mrNo;
    return mrCancel;
}

// Tells a close by the close box from the escape button, which Qt reports alike.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // Set only by closeEvent, so it stays false after a button or Escape ends the box.
    bool closedByBox = false;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        closedByBox = true;
        QMessageBox::closeEvent(e);
    }
};

// closeAnswer: the result of a close by the close box; mrNone keeps Qt's (the
// escape button's).
int RunBox(QMessageBox::Icon icon, const QString &caption, const QString &text, int buttons,
           int defaultButton, int closeAnswer = mrNone)
{
    Box box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    struct B { int flag; int result; const char *label; QMessageBox::ButtonRole role; };
    // Buttons are always added in this order, whatever order the flags come in.
    static const B kButtons[] = {
        {mbYes, mrYes, "&Да", QMessageBox::YesRole},
        {mbNo, mrNo, "&Нет", QMessageBox::NoRole},
        {mbOK, mrOk, "OK", QMessageBox::AcceptRole},
        {mbCancel, mrCancel, "Отмена", QMessageBox::RejectRole},
    };
    // A box with no flags still gets an OK button, so the operator can close it.
    if (buttons == 0)
        buttons = mbOK;
    QAbstractButton *escape = nullptr;
    std::vector<std::pair<QAbstractButton *, int>> made;
    for (const B &b : kButtons) {
        if (!(buttons & b.flag))
            continue;
        QPushButton *pb = box.addButton(QString::fromUtf8(b.label), b.role);
        made.emplace_back(pb, b.result);
        if (b.flag == defaultButton)
            box.setDefaultButton(pb);
        // Escape goes to Cancel if it is offered, otherwise to No; with OK alone no escape button
        // is set.
        if (b.flag == mbCancel || (b.flag == mbNo && !(buttons & mbCancel)))
            escape = pb;
    }
    if (escape)
        box.setEscapeButton(escape);
    // Once the end has begun, the box is never shown.
    if (ProgramEnding())
        return EndAnswer(buttons);
    box.exec();
    // The end leaves every message loop, this box's too, without a button.
    if (ProgramEnding())
        return EndAnswer(buttons);
    if (box.closedByBox && closeAnswer != mrNone)
        return closeAnswer;
    // Maps the clicked button back to the ModalResult it was built for.
    for (auto &m : made)
        if (box.clickedButton() == m.first)
            return m.second;
    // Rejected without a button: the operator did not say No.
    return (buttons & mbCancel) ? mrCancel : mrNone;
}

// "Text|*.txt;*.csv|All|*.*" becomes "Text (*.txt *.csv);;All (*.*)". An odd last part without a
// pattern is dropped.
QString QtFilter(const QString &filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

// The kind the operator chose, by its place in the list: the dialog gives back a
// filter as it shows it (blanks run together, patterns hidden), not as it was set.
int ChosenFilterIndex(const QFileDialog &dlg)
{
    // The combo index is 0-based, so 1 is added. In the fallback, a filter not found gives indexOf
    // -1, that is 0, which RunFileDialog replaces with 1.
    if (const auto *types = dlg.findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        return types->currentIndex() + 1;
    return dlg.nameFilters().indexOf(dlg.selectedNameFilter()) + 1;
}

bool RunFileDialog(FileDialogRequest &r, QFileDialog::AcceptMode mode)
{
    if (ProgramEnding())
        return false;
    QFileDialog dlg(QApplication::activeWindow(), r.title, r.initialDir);
    // Qt's own dialog on every desktop, so that it speaks the program's language
    // and lets a missing import file reach the program's own check.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The kinds read as their descriptions, which already name the extension.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = QtFilter(r.filter).split(";;");
    dlg.setNameFilters(filters);
    // An index outside the list leaves the dialog on its own first filter.
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
        dlg.selectNameFilter(dlg.nameFilters().value(r.filterIndex - 1));
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    // Even an accepted dialog yields false if the end began while it was open.
    if (dlg.exec() != QDialog::Accepted || ProgramEnding() || dlg.selectedFiles().isEmpty())
        return false;
    r.fileName = dlg.selectedFiles().first();
    const int index = ChosenFilterIndex(dlg);
    // Writes the chosen kind back as a 1-based index, clamped to 1 when it lies outside the list.
    r.filterIndex = index >= 1 && index <= filters.size() ? index : 1;
    return true;
}

} // namespace

QString MsgCaption(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QStringLiteral("Внимание");
    case MsgType::Error: return QStringLiteral("Ошибка");
    case MsgType::Information: return QStringLiteral("Информация");
    case MsgType::Confirmation: return QStringLiteral("Подтверждение");
    }
    return {};
}

namespace {

// Qt's Russian catalogue lacks the file dialog's type names of the icon provider,
// so a folder would show "Folder" beside Russian texts.
class FileTypeNames : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No catalogue is loaded here, so the base class would report the translator as empty;
    // returning false makes it count as one with content.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // An empty string for any other context or source makes Qt go on to the qtbase catalogue.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char *source, *text;
        } names[] = {{"Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"}, {"Unknown", "Неизвестный"}};
        for (const auto &n : names)
            if (qstrcmp(source, n.source) == 0)
                return QString::fromUtf8(n.text);
        return {};
    }
};

} // namespace

bool InstallQtTranslations(const QLocale &locale)
{
    // Keeps the catalogue of the previous call so that a second call can replace it.
    static QTranslator *installed = nullptr;
    if (installed) {
        // The type-name translator is a child of the catalogue, so it must leave the application's
        // list before deleting the parent removes it too.
        for (QTranslator *names : installed->findChildren<QTranslator *>())
            QCoreApplication::removeTranslator(names);
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The old catalogue is already gone here, so a failed load leaves no Qt catalogue
        // installed.
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    if (locale.language() == QLocale::Russian) {
        // Installed last, asked first; found nothing, Qt asks the catalogue.
        auto *names = new FileTypeNames(t);
        QCoreApplication::installTranslator(names);
    }
    return true;
}

void CentreOnScreen(QWidget *window)
{
    // With no primary screen the window stays where it is; the frame, title bar included, is what
    // gets centred.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

// Code that shows a dialog gets the call wrapper for as long as any scope is open, however deeply
// nested.
IDialogService &Dialogs() { return g_calls > 0 ? static_cast<IDialogService &>(g_inCall) : *g_service; }
IDialogService &InstalledDialogs() { return *g_service; }
void SetDialogs(IDialogService *service) { g_service = service ? service : &g_qt; }

AutomationCallScope::AutomationCallScope() { ++g_calls; }
AutomationCallScope::~AutomationCallScope() { --g_calls; }
bool InAutomationCall() { return g_calls > 0; }

// Cancel comes before No here, while EndAnswer puts No first. For example, Yes|No|Cancel gives
// mrCancel here but mrNo at the end.
int UnaskedAnswer(int buttons)
{
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    return mrOk;
}

void BeginProgramEnd() { g_ending = true; }
bool ProgramEnding() { return g_ending; }
void ResetProgramEnd() { g_ending = false; }

// Yes|No gives mrNo, OK|Cancel gives mrCancel, and OK alone gives mrNone.
int EndAnswer(int buttons)
{
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbCancel)
        return mrCancel;
    return mrNone;
}

void QtDialogs::ShowMessage(const QString &text)
{
    RunBox(QMessageBox::NoIcon, QApplication::applicationName(), text, mbOK, mbOK);
}

int QtDialogs::MessageDlg(const QString &text, MsgType type, int buttons)
{
    const QMessageBox::Icon icon = IconOf(type);
    // Yes is the default if offered, else OK; otherwise 0, which matches no flag, so no default
    // button is set.
    const int def = (buttons & mbYes) ? mbYes : (buttons & mbOK) ? mbOK : 0;
    // Escape answers No (or Cancel), but closing the dialog by its close box is
    // no answer of No: the question's action goes on.
    return RunBox(icon, MsgCaption(type), text, buttons, def, mrCancel);
}

int QtDialogs::MessageBox(const QString &text, const QString &caption, int buttons,
                          int defaultButton)
{
    // Always uses the warning icon; a close by the close box keeps Qt's own result.
    return RunBox(QMessageBox::Warning, caption, text, buttons, defaultButton);
}

void QtDialogs::ShowException(const QString &text)
{
    RunBox(QMessageBox::Critical, QApplication::applicationName(), text, mbOK, mbOK);
}

bool QtDialogs::OpenFile(FileDialogRequest &r) { return RunFileDialog(r, QFileDialog::AcceptOpen); }
bool QtDialogs::SaveFile(FileDialogRequest &r) { return RunFileDialog(r, QFileDialog::AcceptSave); }

void QtDialogs::ShowNotice(const DialogNotice &n)
{
    // Only a message can be shown without waiting; a question, a file dialog
    // or an own window wants an answer the call cannot wait for.
    const bool message = n.kind == DialogKind::Message || n.kind == DialogKind::MessageDlg ||
                         n.kind == DialogKind::MessageBox || n.kind == DialogKind::Exception;
    if (ProgramEnding() || !message || Asks(n.buttons))
        return;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption = n.caption;
    switch (n.kind) {
    case DialogKind::MessageDlg: icon = IconOf(n.type); break;
    case DialogKind::MessageBox: icon = QMessageBox::Warning; break;
    case DialogKind::Exception: icon = QMessageBox::Critical; break;
    default: break;
    }
    // A Message or Exception gets the application name as its caption, like ShowMessage and
    // ShowException do.
    if (n.kind == DialogKind::Message || n.kind == DialogKind::Exception)
        caption = QApplication::applicationName();
    // A client that calls again gets the same message: it is on screen already.
    static std::vector<QPointer<QMessageBox>> open;
    open.erase(std::remove_if(open.begin(), open.end(), [](const QPointer<QMessageBox> &b) { return !b; }),
               open.end());
    for (const QPointer<QMessageBox> &b : open)
        if (b->isVisible() && b->windowTitle() == caption && b->text() == n.text) {
            b->raise();
            return;
        }
    // The box is parented to the active window and freed on close or when finished, so nothing
    // keeps it past that.
    auto *box = new QMessageBox(icon, caption, n.text, QMessageBox::NoButton, QApplication::activeWindow());
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    open.emplace_back(box);
    box->show();
}

int QtDialogs::ExecModal(QDialog *dialog)
{
    if (ProgramEnding())
        return mrCancel;
    const int r = dialog->exec();
    if (ProgramEnding())
        return mrCancel;
    // Accepted maps to mrOk and Rejected to mrCancel; any other done() code passes through
    // unchanged.
    return r == QDialog::Accepted ? mrOk : r == QDialog::Rejected ? mrCancel : r;
}

// Remembers the service installed before it so that the destructor can put it back.
ScriptedDialogs::ScriptedDialogs() : previous_(&InstalledDialogs()) { SetDialogs(this); }
// If the remembered service was this object, nullptr restores the Qt service instead.
ScriptedDialogs::~ScriptedDialogs() { SetDialogs(previous_ == this ? nullptr : previous_); }

// Only waits entered while a call scope is open are counted.
void ScriptedDialogs::CountWait()
{
    if (InAutomationCall())
        ++waitsInCalls;
}

// Each notice is recorded with waited false. Only messages without question buttons enter notices,
// once per text, and none after the end has begun.
void ScriptedDialogs::ShowNotice(const DialogNotice &n)
{
    shown.push_back({n.kind, n.caption, n.text, n.buttons, n.dialogName, false});
    const bool message = n.kind != DialogKind::OpenFile && n.kind != DialogKind::SaveFile &&
                         n.kind != DialogKind::Modal && !Asks(n.buttons);
    if (message && !ProgramEnding() && !notices.contains(n.text))
        notices << n.text;
}

QStringList ScriptedDialogs::Texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

// Answers are taken first in, first out.
bool ScriptedDialogs::NextAnswer(Answer &a)
{
    if (answers.empty())
        return false;
    a = std::move(answers.front());
    answers.pop_front();
    return true;
}

// Once the end has begun, no scripted answer is used up. An end that begins inside during also
// overrides the scripted result.
int ScriptedDialogs::MessageAnswer(int buttons, int fallback)
{
    CountWait();
    if (ProgramEnding())
        return EndAnswer(buttons);
    Answer a;
    if (!NextAnswer(a))
        return fallback;
    if (a.during)
        a.during();
    return ProgramEnding() ? EndAnswer(buttons) : a.result;
}

void ScriptedDialogs::ShowMessage(const QString &text)
{
    shown.push_back({Kind::Message, QString(), text, mbOK, {}});
    // The result is discarded, but a queued answer is still used up.
    MessageAnswer(mbOK, mrOk);
}

int ScriptedDialogs::MessageDlg(const QString &text, MsgType type, int buttons)
{
    shown.push_back({Kind::MessageDlg, MsgCaption(type), text, buttons, {}});
    return MessageAnswer(buttons, DefaultAnswer(buttons));
}

int ScriptedDialogs::MessageBox(const QString &text, const QString &caption, int buttons,
                                int defaultButton)
{
    shown.push_back({Kind::MessageBox, caption, text, buttons, {}});
    // The default button picks the fallback: Yes|No with default No gives mrNo when the queue is
    // empty.
    return MessageAnswer(buttons, DefaultAnswer(defaultButton ? defaultButton : buttons));
}

void ScriptedDialogs::ShowException(const QString &text)
{
    shown.push_back({Kind::Exception, QString(), text, mbOK, {}});
    // An error box never takes an answer from the queue.
    CountWait();
}

bool ScriptedDialogs::FileAnswer(Kind kind, FileDialogRequest &request)
{
    // Records the title and the initial file name; the button field stays 0.
    shown.push_back({kind, request.title, request.fileName, 0, {}});
    lastFileRequest = request;
    CountWait();
    Answer a;
    // An answer with mrCancel or an empty path is used up and counts as a cancel; so does a plain
    // Push(mrOk).
    if (ProgramEnding() || !NextAnswer(a) || a.result == mrCancel || a.fileName.isEmpty())
        return false;
    request.fileName = a.fileName;
    // A filterIndex of 0 leaves the caller's index as it was.
    if (a.filterIndex > 0)
        request.filterIndex = a.filterIndex;
    return true;
}

bool ScriptedDialogs::OpenFile(FileDialogRequest &r) { return FileAnswer(Kind::OpenFile, r); }
bool ScriptedDialogs::SaveFile(FileDialogRequest &r) { return FileAnswer(Kind::SaveFile, r); }

int ScriptedDialogs::ExecModal(QDialog *dialog)
{
    shown.push_back({Kind::Modal, dialog->windowTitle(), QString(), 0, dialog->objectName()});
    CountWait();
    Answer a;
    if (ProgramEnding())
        return mrCancel;
    // With an empty queue the window is not shown and gets mrOk.
    if (!NextAnswer(a))
        return mrOk;
    // A modal function acts on the window itself and its return value becomes the result; without
    // one, the queued result is used.
    const int r = a.modal ? a.modal(dialog) : a.result;
    return ProgramEnding() ? mrCancel : r;
}

} // namespace elv
