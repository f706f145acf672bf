#include "Dialogs.h"
#include "TestSupport.h"

#include <QAbstractButton>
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
