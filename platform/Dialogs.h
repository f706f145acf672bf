#pragma once
// The one way the program shows message boxes, file dialogs and its own modal
// windows. Real windows use the Qt service; tests install ScriptedDialogs, which
// answers from a script and records every text shown.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QLocale;
class QWidget;

namespace elv {

enum class MsgType { Warning, Error, Information, Confirmation };

// Buttons (may be or-ed) and modal results, with the values the window code expects.
enum MsgButton { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Captions of the message dialogs by type.
QString MsgCaption(MsgType type);

// The kinds of dialog the service shows.
enum class DialogKind { Message, MessageDlg, MessageBox, Exception, OpenFile, SaveFile, Modal };

// A dialog met while an automation call runs. Nothing there may wait for the
// operator: the client would get no reply until somebody clicked. A message is
// shown without waiting for it (once while the same one is open); a question,
// a file dialog or an own window is not put to anyone.
struct DialogNotice {
    DialogKind kind = DialogKind::Message;
    MsgType type = MsgType::Information; // of a MessageDlg
    QString caption;
    QString text;
    int buttons = mbOK;
    QString dialogName; // object name of an own window
};

struct FileDialogRequest {
    QString title;
    QString filter;      // "Description|*.ext|Description|*.ext", one pair per kind
    int filterIndex = 1; // 1-based, in and out
    QString fileName;    // initial name in, chosen path out
    QString initialDir;
};

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // Plain message with an OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // Message dialog with the caption of its type; returns a ModalResult.
    virtual int MessageDlg(const QString &text, MsgType type, int buttons) = 0;
    // Message box with a caption of the caller's; returns a ModalResult.
    virtual int MessageBox(const QString &text, const QString &caption, int buttons,
                           int defaultButton) = 0;
    // The application's error box for an error no handler caught.
    virtual void ShowException(const QString &text) = 0;
    // File dialogs; false when the operator cancelled.
    virtual bool OpenFile(FileDialogRequest &request) = 0;
    virtual bool SaveFile(FileDialogRequest &request) = 0;
    // One of the program's own windows shown modally; returns its ModalResult.
    virtual int ExecModal(QDialog *dialog) = 0;
    // What an automation call met instead of one of the above; must not wait.
    virtual void ShowNotice(const DialogNotice &notice) = 0;
};

// Qt's own texts (file dialogs, edit menus) in the language of locale, from
// Qt's translations; replaces an earlier one. False when Qt has none for it,
// and Qt then speaks English.
bool InstallQtTranslations(const QLocale &locale);

// Moves a window so that its frame is centred on the primary screen. Called when
// it is shown, once its layout has given it its size.
void CentreOnScreen(QWidget *window);

// The service to show dialogs with. While an automation call runs it is one that
// hands everything to the installed service's ShowNotice and answers at once.
IDialogService &Dialogs();
// The installed service itself.
IDialogService &InstalledDialogs();
// Installs a service (nullptr restores the Qt one); the caller keeps ownership.
void SetDialogs(IDialogService *service);

// Marks the time an automation member runs, calls made meanwhile from the
// message loops it runs included: whatever waits there holds its reply.
class AutomationCallScope {
public:
    AutomationCallScope();
    ~AutomationCallScope();
    AutomationCallScope(const AutomationCallScope &) = delete;
    AutomationCallScope &operator=(const AutomationCallScope &) = delete;
};
bool InAutomationCall();
// The answer of a question nobody was asked inside an automation call: the
// answer that lets nothing go ahead (Cancel, else No), OK for a message. The
// members ask nothing themselves; a question there comes from an operator's
// command served by a message loop the call runs, and an answer nobody gave
// is no consent.
int UnaskedAnswer(int buttons);

// The program's end has begun (the last release of an automation start, the
// close-down): a question that the end closes, and every one asked after it, is
// answered No (Cancel where it has no No) without the operator, so that no
// command takes the end for consent. Only tests take it back.
void BeginProgramEnd();
bool ProgramEnding();
void ResetProgramEnd();
// The answer of a question the program's end closed.
int EndAnswer(int buttons);

// Qt's dialogs, for the operator.
class QtDialogs : public IDialogService {
public:
    void ShowMessage(const QString &text) override;
    int MessageDlg(const QString &text, MsgType type, int buttons) override;
    int MessageBox(const QString &text, const QString &caption, int buttons,
                   int defaultButton) override;
    void ShowException(const QString &text) override;
    bool OpenFile(FileDialogRequest &request) override;
    bool SaveFile(FileDialogRequest &request) override;
    int ExecModal(QDialog *dialog) override;
    // A message box that is shown and not waited for; one with the same caption
    // and text still open is raised instead of another.
    void ShowNotice(const DialogNotice &notice) override;
};

// The test answerer. Every dialog is recorded; answers are taken from the queue in
// order, and when it is empty a default is used (Yes, else OK; file dialogs cancel;
// own windows return mrOk without being shown). Once the program's end has begun
// every dialog gets the end's answer, as the real ones do. What an automation
// call meets is recorded the same way, marked as not waited for, and takes no
// answer of the script; its messages stay open until CloseNotices.
class ScriptedDialogs : public IDialogService {
public:
    using Kind = DialogKind;
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
        int buttons = 0;
        QString dialogName; // object name of an own window
        bool waited = true; // false: met inside an automation call
    };
    struct Answer {
        int result = mrOk;
        QString fileName;                    // for file dialogs
        int filterIndex = 0;                 // for file dialogs; 0 keeps the caller's
        std::function<int(QDialog *)> modal; // for own windows: acts on the window
        std::function<void()> during;        // for messages: runs while it is open
    };

    ScriptedDialogs();  // installs itself
    ~ScriptedDialogs() override; // restores the Qt service

    void Push(int result) { answers.push_back(Answer{result, {}, 0, {}, {}}); }
    void PushFile(const QString &path, int filterIndex = 0)
    {
        answers.push_back(Answer{mrOk, path, filterIndex, {}, {}});
    }
    void PushModal(std::function<int(QDialog *)> f)
    {
        answers.push_back(Answer{mrOk, {}, 0, std::move(f), {}});
    }
    // The next message stays open while f runs (as the message loop of a real
    // one serves clicks, calls and the program's end), then gets the result.
    void PushDuring(int result, std::function<void()> f)
    {
        answers.push_back(Answer{result, {}, 0, {}, std::move(f)});
    }

    // The texts of everything shown, in order.
    QStringList Texts() const;
    QString LastText() const { return shown.empty() ? QString() : shown.back().text; }
    void Clear() { shown.clear(); }
    // The messages shown without waiting that are still open, one per text.
    QStringList notices;
    void CloseNotices() { notices.clear(); }
    // Modal waits entered while an automation call ran: each one held a reply.
    // Tests expect none.
    int waitsInCalls = 0;

    std::vector<Shown> shown;
    std::deque<Answer> answers;
    // Last file dialog request seen, so that tests can check titles and filters.
    FileDialogRequest lastFileRequest;

    void ShowMessage(const QString &text) override;
    int MessageDlg(const QString &text, MsgType type, int buttons) override;
    int MessageBox(const QString &text, const QString &caption, int buttons,
                   int defaultButton) override;
    void ShowException(const QString &text) override;
    bool OpenFile(FileDialogRequest &request) override;
    bool SaveFile(FileDialogRequest &request) override;
    int ExecModal(QDialog *dialog) override;
    void ShowNotice(const DialogNotice &notice) override;

private:
    bool NextAnswer(Answer &a);
    void CountWait();
    // The scripted or default answer of a message, or the end's.
    int MessageAnswer(int buttons, int fallback);
    bool FileAnswer(Kind kind, FileDialogRequest &request);
    IDialogService *previous_ = nullptr;
};

} // namespace elv
