#pragma once
// The main window with its port on a simulated line in virtual time, a base file
// of its own and the scripted dialogs: device jobs run through the real window
// against the device models.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "BaseFile.h"
#include "Dialogs.h"
#include "Frames.h"
#include "Models.h"
#include "Port.h"
#include "SimLine.h"
#include "StartUp.h"
#include "State.h"
#include "TFSHK1.h"
#include "TInit_Comm.h"
#include "HookedModels.h"
#include "TestSupport.h"

namespace elv::test {

using Bytes = std::vector<uint8_t>;

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetManagerState();
        bench = std::make_unique<sim::SimBench>();
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        window = std::make_unique<TFSHK1>();
        ExeDir = BaseDir = dir.Path();
        BaseFileName = "Base1.bsd";
        FirstActivationDone = 1;
        EndProgram = [this] { ++ended; };
    }
    void TearDown() override
    {
        window.reset();
        comm->ResetPort();
        comm.reset();
        bench.reset();
        ResetManagerState();
        EndProgram = [] {};
    }

    // The device on the line, the active base of its type with these numbers, and
    // the range loaded from a new base file.
    void Use(sim::DeviceModel &dev, const char *type, const char *start, const char *end,
             const char *zvn = "0012", const char *kkm = "00000001")
    {
        bench->line.Attach(dev);
        CreateBaseFile(dir.BasePath(1));
        comm->ComboBox1->setEditText("9600");
        window->ComboBox1->setCurrentText(U(type));
        window->Edit1->setText(zvn);
        window->Edit13->setText(kkm);
        ApplyLineSettings(U(type), false);
        window->Edit11->setText(start);
        window->Edit12->setText(end);
        window->Button3Click();
        dialogs.Clear();
    }
    // Posts a click on "Стоп": it arrives when the job next serves its messages.
    void ClickStopSoon()
    {
        QTimer::singleShot(0, window->Button2, [this] { window->Button2->click(); });
    }
    // Table row r, columns 1 to 7.
    QStringList Row(int r) const
    {
        QStringList s;
        for (int c = 1; c <= 7; ++c)
            s << window->StringGrid1->Cells(c, r);
        return s;
    }
    void SetRow(int r, const QStringList &cells)
    {
        for (int c = 1; c <= cells.size(); ++c)
            window->StringGrid1->SetCells(c, r, cells[c - 1]);
    }
    TTovarRecord FileRecord(int k) const
    {
        const QByteArray r = dir.Read("Base/Base1.bsd").mid((k - 1) * kTovarRecordSize, kTovarRecordSize);
        return r.size() == kTovarRecordSize ? DecodeTovar(r.constData()) : TTovarRecord{};
    }
    QByteArray BaseFile() const { return dir.Read("Base/Base1.bsd"); }
    // The window is idle and usable again.
    void ExpectIdle() const
    {
        EXPECT_EQ(OperationStatus, 2);
        EXPECT_TRUE(window->ToolBar1->isEnabled());
        EXPECT_TRUE(window->ActionsMM->isEnabled());
        EXPECT_TRUE(window->Panel6->isEnabled());
        EXPECT_TRUE(window->Button1->isEnabled());
        EXPECT_TRUE(window->Gauge1->isHidden());
        EXPECT_TRUE(window->Button2->isHidden());
        EXPECT_EQ(CurRecord, window->Edit11->text().toInt());
        EXPECT_EQ(LastRecord, window->Edit12->text().toInt());
    }

    // Made afresh for every test (and every case of a table): models attach to it.
    std::unique_ptr<sim::SimBench> bench;
    ProgramDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TInit_Comm> comm;
    std::unique_ptr<TFSHK1> window;
    int ended = 0;
};

} // namespace elv::test
