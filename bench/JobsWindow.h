#pragma once
// The main window of the job benchmarks: a program folder with a new base file,
// the window on the open port, the active base a ЗВН 3 at 0012 at 115200 baud.
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "BaseFile.h"
#include "Dialogs.h"
#include "Port.h"
#include "State.h"
#include "TFSHK1.h"
#include "TInit_Comm.h"

namespace elv {

constexpr uint32_t kBaud = 115200;

struct Window {
    explicit Window(int records)
    {
        ResetManagerState();
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        comm->ComboBox1->setEditText(QString::number(kBaud));
        window = std::make_unique<TFSHK1>(); // its creation takes the program's own folder
        QDir(dir.path()).mkdir("Base");
        ExeDir = BaseDir = dir.path() + '/';
        FirstActivationDone = 1;
        CreateBaseFile(BaseFolder() + "Base1.bsd");
        window->ComboBox1->setCurrentText(QString::fromUtf8("ЗВН 3"));
        window->Edit1->setText("0012");
        ApplyLineSettings(QString::fromUtf8("ЗВН 3"), false);
        window->Edit11->setText("1");
        window->Edit12->setText(QString::number(records));
        window->Button3Click();
    }
    ~Window()
    {
        window.reset();
        comm->ResetPort();
        ResetManagerState();
    }
    // The read without the accounting; false when it failed.
    bool Read()
    {
        dialogs.Push(mrNo);
        const size_t shown = dialogs.shown.size();
        window->SpeedButton1Click();
        return dialogs.shown.size() == shown + 1;
    }
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TInit_Comm> comm;
    std::unique_ptr<TFSHK1> window;
};


} // namespace elv
