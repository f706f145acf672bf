#include "Dialogs.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace elv;
using elv::test::U;

TEST(ScriptedDialogs, RecordsAndAnswersInOrder)
{
    ScriptedDialogs d;
    EXPECT_EQ(&Dialogs(), &d);
    d.Push(mrNo);
    EXPECT_EQ(Dialogs().MessageDlg("q1", MsgType::Confirmation, mbYes | mbNo), mrNo);
    // With the script used up, Yes is the default answer.
    EXPECT_EQ(Dialogs().MessageDlg("q2", MsgType::Confirmation, mbYes | mbNo), mrYes);
    EXPECT_EQ(Dialogs().MessageDlg("i", MsgType::Information, mbOK), mrOk);
    Dialogs().ShowMessage("plain");
    ASSERT_EQ(d.shown.size(), 4u);
    EXPECT_EQ(d.shown[0].caption, U("Подтверждение"));
    EXPECT_EQ(d.shown[2].caption, U("Информация"));
    EXPECT_EQ(d.Texts(), (QStringList{"q1", "q2", "i", "plain"}));
}

TEST(ScriptedDialogs, FileDialogsTakeTheScriptedPathOrCancel)
{
    ScriptedDialogs d;
    FileDialogRequest r;
    r.title = "t";
    r.filter = "CSV|*.csv|Text|*.txt";
    EXPECT_FALSE(Dialogs().SaveFile(r));
    d.PushFile("/tmp/x.txt", 2);
    EXPECT_TRUE(Dialogs().SaveFile(r));
    EXPECT_EQ(r.fileName, "/tmp/x.txt");
    EXPECT_EQ(r.filterIndex, 2);
    EXPECT_EQ(d.lastFileRequest.filter, "CSV|*.csv|Text|*.txt");
}

TEST(ScriptedDialogs, OwnWindowsRunTheScriptedAction)
{
    ScriptedDialogs d;
    QDialog dlg;
    dlg.setObjectName("Probe");
    bool seen = false;
    d.PushModal([&](QDialog *w) { seen = w == &dlg; return int(mrCancel); });
    EXPECT_EQ(Dialogs().ExecModal(&dlg), mrCancel);
    EXPECT_TRUE(seen);
    EXPECT_EQ(d.shown.back().dialogName, "Probe");
}

// What runs while a message is open, and the program's end that comes meanwhile:
// the answer is then No (or Cancel), and every later dialog gets the end's answer
// without taking one of the script.
TEST(ScriptedDialogs, TheProgramsEndWhileAMessageIsOpenAnswersNo)
{
    ScriptedDialogs d;
    int ran = 0;
    d.PushDuring(mrYes, [&] { ++ran; });
    EXPECT_EQ(Dialogs().MessageDlg("q", MsgType::Confirmation, mbYes | mbNo), mrYes);
    EXPECT_EQ(ran, 1);
    struct Case {
        int buttons, answer;
    } const cases[] = {{mbYes | mbNo, mrNo}, {mbYes | mbNo | mbCancel, mrNo}, {mbOK | mbCancel, mrCancel}};
    for (const Case &c : cases) {
        ResetProgramEnd();
        d.PushDuring(mrYes, [] { BeginProgramEnd(); });
        d.Push(mrYes);
        EXPECT_EQ(Dialogs().MessageDlg("q", MsgType::Confirmation, c.buttons), c.answer);
        EXPECT_EQ(Dialogs().MessageBox("w", "c", c.buttons, mbYes), c.answer);
        EXPECT_EQ(d.answers.size(), 1u);
        d.answers.clear();
    }
    QDialog dlg;
    d.PushModal([](QDialog *) { return int(mrOk); });
    EXPECT_EQ(Dialogs().ExecModal(&dlg), mrCancel);
    FileDialogRequest r;
    d.PushFile("/tmp/x.txt");
    EXPECT_FALSE(Dialogs().OpenFile(r));
    ResetProgramEnd();
}

TEST(ScriptedDialogs, RestoresTheQtServiceWhenGone)
{
    IDialogService *before = &Dialogs();
    {
        ScriptedDialogs d;
    }
    EXPECT_EQ(&Dialogs(), before);
}

namespace {

QStringList ButtonTexts(const QMessageBox *box)
{
    QStringList out;
    for (QAbstractButton *b : box->buttons())
        out << b->text();
    out.sort();
    return out;
}

struct BoxSeen {
    QString caption, text, defaultButton, escapeButton;
    QStringList buttons;
};

// Shows a real box, looks at it, and answers it as act says.
int Answer(const std::function<int()> &show, const std::function<void(QMessageBox *)> &act, BoxSeen &seen)
{
    elv::test::WhenMessageBoxShown([&](QMessageBox *box) {
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.buttons = ButtonTexts(box);
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        act(box);
    });
    return show();
}

QAbstractButton *ButtonNamed(QMessageBox *box, const char *text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == U(text))
            return b;
    return nullptr;
}

} // namespace

TEST(QtDialogs, AYesNoQuestionGoesOnUnlessTheAnswerIsNo)
{
    struct Case {
        const char *name;
        std::function<void(QMessageBox *)> act;
        bool no; // answered No
    } const cases[] = {
        {"Yes", [](QMessageBox *b) { ButtonNamed(b, "&Да")->click(); }, false},
        {"No", [](QMessageBox *b) { ButtonNamed(b, "&Нет")->click(); }, true},
        {"Enter takes the default", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, false},
        {"Escape is No", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); }, true},
        {"the close box is no answer of No", [](QMessageBox *b) { b->close(); }, false},
        {"rejected", [](QMessageBox *b) { b->reject(); }, false},
    };
    QtDialogs real;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoxSeen seen;
        const int r = Answer([&] { return real.MessageDlg(U("Выйти из программы ?"), MsgType::Confirmation, mbYes | mbNo); },
                             c.act, seen);
        EXPECT_EQ(r == mrNo, c.no) << r;
        EXPECT_EQ(seen.caption, U("Подтверждение"));
        EXPECT_EQ(seen.text, U("Выйти из программы ?"));
        EXPECT_EQ(seen.buttons, (QStringList{U("&Да"), U("&Нет")}));
        EXPECT_EQ(seen.defaultButton, U("&Да"));
        EXPECT_EQ(seen.escapeButton, U("&Нет"));
    }
}

TEST(QtDialogs, InformationErrorAndTheWarningBoxOfTheCaller)
{
    QtDialogs real;
    BoxSeen seen;
    EXPECT_EQ(Answer([&] { return real.MessageDlg("i", MsgType::Information, mbOK); },
                     [](QMessageBox *b) { b->close(); }, seen),
              mrCancel);
    EXPECT_EQ(seen.caption, U("Информация"));
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.defaultButton, "OK");

    EXPECT_EQ(Answer([&] { return real.MessageDlg("e", MsgType::Error, mbOK); },
                     [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, seen),
              mrOk);
    EXPECT_EQ(seen.caption, U("Ошибка"));

    // A Yes/No box of the caller's with No as its default: its close box says No.
    for (const bool byCloseBox : {false, true}) {
        EXPECT_EQ(Answer([&] { return real.MessageBox("w", "COM Server Warning", mbYes | mbNo, mbNo); },
                         [byCloseBox](QMessageBox *b) {
                             if (byCloseBox)
                                 b->close();
                             else
                                 QTest::keyClick(b, Qt::Key_Return);
                         },
                         seen),
                  mrNo);
        EXPECT_EQ(seen.caption, "COM Server Warning");
        EXPECT_EQ(seen.defaultButton, U("&Нет"));
    }
}

TEST(QtDialogs, APlainMessageHasOnlyOk)
{
    QtDialogs real;
    BoxSeen seen;
    Answer([&] { real.ShowMessage(U("Неверный формат цены")); return 0; },
           [](QMessageBox *b) { b->close(); }, seen);
    EXPECT_EQ(seen.text, U("Неверный формат цены"));
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

// The program's end leaves every message loop, the box's too, without a button:
// that is no consent. A question asked after it is No at once.
TEST(QtDialogs, TheProgramsEndDuringAQuestionIsNo)
{
    QtDialogs real;
    for (const int buttons : {mbYes | mbNo, mbYes | mbNo | mbCancel}) {
        SCOPED_TRACE(buttons);
        bool shown = false;
        elv::test::WhenMessageBoxShown([&](QMessageBox *) {
            shown = true;
            BeginProgramEnd();
            QCoreApplication::exit(0);
        });
        EXPECT_EQ(real.MessageDlg(U("Хотите очистить блок КЛ ?"), MsgType::Confirmation, buttons), mrNo);
        EXPECT_TRUE(shown);
        EXPECT_EQ(real.MessageBox("w", "COM Server Warning", buttons, mbYes), mrNo);
        // The application runs again for what follows: a loop of its own takes
        // back what the end told every loop.
        ResetProgramEnd();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

// Inside an automation call nothing waits: messages are recorded as not waited
// for and stay open once per text, questions take the answer that lets nothing
// go ahead, and no answer of the script is used up. A modal wait entered on the
// service itself inside a call is counted.
TEST(ScriptedDialogs, NothingWaitsInsideAnAutomationCall)
{
    ScriptedDialogs d;
    d.PushDuring(mrYes, [] { ADD_FAILURE() << "a dialog inside the call was waited on"; });
    QDialog own;
    FileDialogRequest r;
    {
        AutomationCallScope call;
        EXPECT_TRUE(InAutomationCall());
        Dialogs().ShowMessage("m");
        Dialogs().ShowMessage("m");
        EXPECT_EQ(Dialogs().MessageDlg("i", MsgType::Information, mbOK), mrOk);
        EXPECT_EQ(Dialogs().MessageDlg("q", MsgType::Confirmation, mbYes | mbNo), mrNo);
        EXPECT_EQ(Dialogs().MessageDlg("r", MsgType::Confirmation, mbYes | mbNo | mbCancel), mrCancel);
        EXPECT_EQ(Dialogs().MessageBox("w", "c", mbYes | mbNo, mbYes), mrNo);
        Dialogs().ShowException("e");
        EXPECT_EQ(Dialogs().ExecModal(&own), mrCancel);
        EXPECT_FALSE(Dialogs().OpenFile(r));
        EXPECT_EQ(d.waitsInCalls, 0);
        EXPECT_EQ(d.answers.size(), 1u);
        d.answers.clear();
        InstalledDialogs().ShowMessage("direct");
        EXPECT_EQ(d.waitsInCalls, 1);
    }
    EXPECT_FALSE(InAutomationCall());
    EXPECT_EQ(d.Texts(), (QStringList{"m", "m", "i", "q", "r", "w", "e", "", "", "direct"}));
    for (size_t i = 0; i + 1 < d.shown.size(); ++i)
        EXPECT_FALSE(d.shown[i].waited) << i;
    EXPECT_EQ(d.shown[3].caption, U("Подтверждение"));
    EXPECT_EQ(d.notices, (QStringList{"m", "i", "e"}));
}

// Once through Qt's own box: a message inside an automation call is shown and
// not exec'd, the call goes on while it is open, the same message is not shown
// twice, and a question gets no box at all.
TEST(QtDialogs, AMessageInsideAnAutomationCallIsShownWithoutWaiting)
{
    ASSERT_EQ(&InstalledDialogs(), &Dialogs());
    // A modal box would hold this test: it is closed, and the test fails.
    elv::test::ModalGuard guard;
    auto open = elv::test::VisibleMessageBoxes;
    const QString text = U("Неверный номер ЗВН !!!");
    {
        AutomationCallScope call;
        Dialogs().ShowMessage(text);
        Dialogs().ShowMessage(text);
        EXPECT_EQ(Dialogs().MessageDlg(U("Не удалось открыть файл Base1.bsd"), MsgType::Information, mbOK), mrOk);
        EXPECT_EQ(Dialogs().MessageDlg(U("Выйти из программы ?"), MsgType::Confirmation, mbYes | mbNo), mrNo);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(open(text).size(), 1);
    QMessageBox *box = open(text).first();
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ButtonTexts(box), QStringList{"OK"});
    ASSERT_EQ(open(U("Не удалось открыть файл Base1.bsd")).size(), 1);
    EXPECT_EQ(open(U("Не удалось открыть файл Base1.bsd")).first()->windowTitle(), U("Информация"));
    EXPECT_EQ(open(U("Выйти из программы ?")).size(), 0);
    // Once the operator has closed it, the message can come again.
    box->buttons().first()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(open(text).size(), 0);
    {
        AutomationCallScope call;
        Dialogs().ShowMessage(text);
    }
    EXPECT_EQ(open(text).size(), 1);
    for (const QString &t : {text, U("Не удалось открыть файл Base1.bsd")})
        for (QMessageBox *b : open(t))
            b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard.Seen());
}
