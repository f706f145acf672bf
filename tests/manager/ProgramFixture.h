#pragma once
// The real windows of the program in a temporary program folder, with scripted
// dialogs; the program's end is counted instead of ending the test.
#include <QFile>
#include <gtest/gtest.h>

#include "Cp1251.h"
#include "Dialogs.h"
#include "Errors.h"
#include "Settings.h"
#include "StartUp.h"
#include "State.h"
#include "TFSHK1.h"
#include "TInit_Comm.h"
#include "TZvn_select.h"
#include "TestSupport.h"

namespace elv::test {

class ProgramFixture : public ::testing::Test {
protected:
    explicit ProgramFixture(bool withBase = true) : dir(withBase) {}

    void SetUp() override
    {
        ResetManagerState();
        CreateWindows();
        ExeDir = BaseDir = dir.Path();
        HelpFile = ExeDir + "Help/ELVBase.html";
        EndProgram = [this] { ++ended; };
        AutomationObjectCount = nullptr;
    }
    void TearDown() override
    {
        DestroyWindows();
        ResetManagerState();
        EndProgram = [] {};
        AutomationObjectCount = nullptr;
    }

    // The settings file from UTF-8 text, stored in windows-1251.
    void WriteIni(const char *utf8) const { dir.Write("ELVBase.ini", ToCp1251(QString::fromUtf8(utf8))); }
    QString IniText() const { return FromCp1251(dir.Read("ELVBase.ini")); }
    bool IniExists() const { return QFile::exists(dir.Path() + "ELVBase.ini"); }
    // The first activation of the main window, with its errors shown as the
    // window's activation shows them.
    void Start()
    {
        Guarded([] { FSHK1->FormActivate(); });
    }
    // Starts the program afresh in the same folder, as a second run does.
    void Restart()
    {
        DestroyWindows();
        ResetManagerState();
        CreateWindows();
        ExeDir = BaseDir = dir.Path();
        dialogs.Clear();
        Start();
    }

public:
    TZvn_select &Slots() const { return *Zvn_select; }
    // The slot whose radio button is ticked: 0 for none, -1 for more than one.
    int ActiveSlot() const
    {
        int active = 0;
        for (int n = 1; n <= kSlotCount; ++n)
            if (Zvn_select->RadioButton[n - 1]->isChecked())
                active = active ? -1 : n; // -1: more than one
        return active;
    }
    // The port radio ticked, as ActiveSlot.
    int CheckedPort() const
    {
        int port = 0;
        for (int i = 0; i < 8; ++i)
            if (Init_Comm->RadioButton[i]->isChecked())
                port = port ? -1 : i + 1;
        return port;
    }
protected:
    QStringList Texts(ScriptedDialogs::Kind kind) const
    {
        QStringList out;
        for (const auto &s : dialogs.shown)
            if (s.kind == kind)
                out << s.text;
        return out;
    }

    ProgramDir dir;
    ScriptedDialogs dialogs;
    int ended = 0;
};

} // namespace elv::test
