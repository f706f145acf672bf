#include "Dialogs.h"
#include "TestSupport.h"

#include <QDialog>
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

TEST(ScriptedDialogs, RestoresTheQtServiceWhenGone)
{
    IDialogService *before = &Dialogs();
    {
        ScriptedDialogs d;
    }
    EXPECT_EQ(&Dialogs(), before);
}
