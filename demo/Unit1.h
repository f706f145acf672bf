#pragma once
// The demo client's one window: its buttons call the members of the ELVBase
// automation interface one at a time, by name, and list what comes back.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "AutomationObject.h"

namespace demo {

// The texts of the error codes 0 to 16 of the automation interface.
extern const char *const BaseErrorText[17];
// "code - text"; a code the interface does not have shows as its number.
QString CodeLineText(int code);

struct ValueLine {
    const char *label;
    const char *member;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    using ServerFactory = std::function<std::unique_ptr<AutomationObject>()>;
    // The factory creates the object by its ProgID; it raises on failure.
    explicit TForm1(ServerFactory factory, QWidget *parent = nullptr);
    ~TForm1() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
           *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr,
           *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr,
              *Edit9 = nullptr, *Edit11 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QFrame *Panel1 = nullptr, *Panel2 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *Button5 = nullptr, *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr,
                *Button9 = nullptr, *Button10 = nullptr, *Button11 = nullptr,
                *Button12 = nullptr, *Button13 = nullptr, *Button14 = nullptr,
                *Button15 = nullptr, *Button16 = nullptr, *Button17 = nullptr,
                *Button18 = nullptr, *Button19 = nullptr, *Button20 = nullptr,
                *Button21 = nullptr, *Button22 = nullptr, *Button23 = nullptr,
                *Button24 = nullptr, *Button25 = nullptr;

    // Held from the window's creation to the program's end; empty when the
    // creation failed.
    std::unique_ptr<AutomationObject> BaseServer;

    void FormCreate();
    // Releases BaseServer (after the message loop).
    void ReleaseServer();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();
    void Button24Click();
    void Button25Click();

    // The file Button21 writes, in the current folder.
    static const char *const KLFileName;

private:
    void BuildWindow();
    QPushButton *AddButton(QWidget *parent, const char *name, const char *caption,
                           int x, int y, int w, int h, void (TForm1::*handler)());

    // Late-bound calls.
    QVariant Invoke(const char *member, const QVariantList &args, int flags);
    void Method(const char *member, const QVariantList &args = {});
    int MethodValue(const char *member, const QVariantList &args = {});
    QString Property(const char *member);
    int PropertyInt(const char *member);

    // Calls member; a result of 0 lists the code line and counts as refused.
    bool Refused(const char *member, const QVariantList &args = {});
    // One value line per property: its label and the property's text.
    void ValueLines(const ValueLine *lines, int n, const std::function<void(const QString &)> &out);

    // Lines of ListBox1. Add selects the new line unless told not to.
    void Add(const QString &line, bool select = true);
    void AddCodeLine(bool select = true);
    // Job buttons: the code line, the wait, the code line again.
    void JobButton(const char *member);
    // Lets the message loop run until the server is free.
    void WaitWhileBusy();
    void WaitForJobEnd();
    // The tapes of Button21, each line into toFile.
    void ReadAllTapes(const std::function<void(const QString &)> &toFile);

    ServerFactory factory_;
};

} // namespace demo
