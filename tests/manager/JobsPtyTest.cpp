// The main window's device jobs on a real pseudo-terminal served by zvnsim, one
// device of each family: read a range, change rows, write them, read them back,
// and compare the memory image zvnsim saves when it stops with the table. Every
// wait is the protocol's own; a few records per family keep it short.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "BaseFile.h"
#include "DeviceTypes.h"
#include "Dialogs.h"
#include "MemoryFile.h"
#include "Models.h"
#include "Port.h"
#include "Records.h"
#include "State.h"
#include "TFSHK1.h"
#include "TInit_Comm.h"
#include "TestSupport.h"
#include "ZvnsimPort.h"

using namespace elv;
using namespace elv::test;

namespace {

struct Family {
    const char *model; // as zvnsim takes it
    const char *type;
    const char *zvn, *kkm;
    int records;     // the range 1..records
    int recordSize;  // bytes of a record in the image
};

const Family kFamilies[] = {
    {"zvn15v:0012", "ЗВН 1.5в", "0012", "00000001", 8, 32}, // two pages
    {"zvn20:0034", "ЗВН 2.0", "0034", "00000001", 2, 24},
    {"zvn3:0012", "ЗВН 3", "0012", "00000001", 2, 32},
    {"zvn200:0056", "ЗВН 200", "0056", "00000001", 2, 35},
    {"kkm:00000078", "ККМ ЭЛВ-200Ф", "0001", "00000078", 2, 32},
};

// Test names show the model, not the bytes of the parameter.
void PrintTo(const Family &f, std::ostream *os) { *os << f.model; }

// The table row that a device record decodes to, as the base read puts it.
ProductRow Decoded(DeviceKind kind, const uint8_t *rec)
{
    ProductRow row;
    switch (kind) {
    case DeviceKind::Zvn20: DecodeZvn20Record(*reinterpret_cast<const TZvn20ProductRecord *>(rec), row); break;
    case DeviceKind::Zvn200: DecodeZvn200Record(*reinterpret_cast<const TZvn200ProductRecord *>(rec), row); break;
    case DeviceKind::Kkm: DecodeKkmRecord(*reinterpret_cast<const TKkmProductRecord *>(rec), row); break;
    default: DecodeZvnRecord(*reinterpret_cast<const TZvnProductRecord *>(rec), kind, row); break;
    }
    return row;
}

class JobsOnPty : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        ResetManagerState();
        const Family &f = GetParam();
        image = dir.path() + "/memory.img";
        // A memory with names in it, so that the first read has something to read.
        auto model = sim::MakeModel(f.model);
        ASSERT_TRUE(model);
        const auto stores = sim::MemoryOf(*model);
        for (int i = 0; i < f.records; ++i) {
            ProductRow row;
            row[ColName] = QString("ITEM%1").arg(i + 1);
            row[ColPrice] = "1.00";
            row[ColSection] = "1";
            row[Col6] = row[Col7] = "0";
            uint8_t *at = stores[0]->At(i);
            switch (FindDeviceType(U(f.type))->kind) {
            case DeviceKind::Zvn20: EncodeZvn20Record(row, *reinterpret_cast<TZvn20ProductRecord *>(at)); break;
            case DeviceKind::Zvn200: EncodeZvn200Record(row, *reinterpret_cast<TZvn200ProductRecord *>(at)); break;
            case DeviceKind::Kkm: EncodeKkmRecord(row, *reinterpret_cast<TKkmProductRecord *>(at)); break;
            default:
                EncodeZvnRecord(row, FindDeviceType(U(f.type))->kind, *reinterpret_cast<TZvnProductRecord *>(at));
            }
        }
        ASSERT_TRUE(sim::SaveMemory(stores, image.toStdString()));
        const QString binding = QString("%1=%2").arg(f.model, image);
        ASSERT_FALSE(StartZvnsimAsCom1(zvnsim, ZVNSIM_PATH, {"--load", binding, "--save", binding, f.model}).isEmpty());
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
        comm->ComboBox1->setEditText("9600");
        window = std::make_unique<TFSHK1>();
        ExeDir = BaseDir = programDir.Path();
        FirstActivationDone = 1;
        CreateBaseFile(programDir.BasePath(1));
        window->ComboBox1->setCurrentText(U(f.type));
        window->Edit1->setText(f.zvn);
        window->Edit13->setText(f.kkm);
        ApplyLineSettings(U(f.type), false);
        window->Edit11->setText("1");
        window->Edit12->setText(QString::number(f.records));
        window->Button3Click();
    }
    void TearDown() override
    {
        window.reset();
        if (comm)
            comm->ResetPort();
        comm.reset();
        qputenv("ELVBASE_COM1", MissingPort(1));
        if (zvnsim.state() != QProcess::NotRunning) {
            zvnsim.terminate();
            zvnsim.waitForFinished(5000);
        }
        ResetManagerState();
    }
    // Stops zvnsim, which saves its memory, and reads the image back.
    std::vector<uint8_t> SavedRecords()
    {
        zvnsim.terminate();
        EXPECT_TRUE(zvnsim.waitForFinished(5000));
        EXPECT_EQ(zvnsim.exitCode(), 0) << zvnsim.readAllStandardError().toStdString();
        auto model = sim::MakeModel(GetParam().model);
        const auto stores = sim::MemoryOf(*model);
        EXPECT_TRUE(sim::LoadMemory(stores, image.toStdString()));
        return std::vector<uint8_t>(stores[0]->At(0), stores[0]->At(0) + size_t(GetParam().records) * stores[0]->Size());
    }
    // Runs a job as its button does; true when it ended without a failure message.
    // A model on a pseudo-terminal cannot see the ninth bit: when a process
    // scheduled late on a loaded machine misses the 20 ms echo wait of a record
    // write, the model takes the next address byte for a frame byte and stays out
    // of step until 100 ms of silence. The job is then run again after that
    // silence, at most three times; the simulated-line tests cover the attempts.
    bool Job(void (TFSHK1::*command)(), bool read)
    {
        for (int run = 0; run < 3; ++run) {
            dialogs.Clear();
            if (read)
                dialogs.Push(mrNo);
            (window.get()->*command)();
            if (dialogs.Texts().size() == 1)
                return true;
            QThread::msleep(150);
        }
        ADD_FAILURE() << dialogs.Texts().join("|").toStdString();
        return false;
    }
    bool Read() { return Job(&TFSHK1::SpeedButton1Click, true); }
    QString Cell(int c, int r) const { return window->StringGrid1->Cells(c, r); }

    QTemporaryDir dir;
    ProgramDir programDir;
    QString image;
    QProcess zvnsim;
    ScriptedDialogs dialogs;
    std::unique_ptr<TInit_Comm> comm;
    std::unique_ptr<TFSHK1> window;
};

} // namespace

TEST_P(JobsOnPty, ReadChangeWriteReadBackAndTheDeviceMemoryHoldsTheTable)
{
    const Family &f = GetParam();
    const DeviceKind kind = FindDeviceType(U(f.type))->kind;
    ASSERT_TRUE(Read());
    for (int r = 1; r <= f.records; ++r)
        EXPECT_EQ(Cell(1, r).trimmed(), QString("ITEM%1").arg(r));

    // Change every row, write, clear the names, read back.
    for (int r = 1; r <= f.records; ++r) {
        window->StringGrid1->SetCells(1, r, U("Сыр ") + QString::number(r));
        window->StringGrid1->SetCells(2, r, QString("%1.25").arg(10 + r));
        window->StringGrid1->SetCells(3, r, QString::number(r + 1));
        window->StringGrid1->SetCells(4, r, QString("46000%1").arg(r));
    }
    ASSERT_TRUE(Job(&TFSHK1::SpeedButton2Click, false));
    for (int r = 1; r <= f.records; ++r)
        window->StringGrid1->SetCells(1, r, "");
    ASSERT_TRUE(Read());
    EXPECT_EQ(OperationStatus, 2);

    const std::vector<uint8_t> saved = SavedRecords();
    for (int r = 1; r <= f.records; ++r) {
        SCOPED_TRACE(r);
        const ProductRow device = Decoded(kind, saved.data() + size_t(r - 1) * size_t(f.recordSize));
        for (int c : {ColName, ColPrice, ColSection, ColShCode})
            EXPECT_EQ(Cell(c, r), device[c]) << c;
        EXPECT_EQ(Cell(1, r).trimmed().toUpper(), (U("Сыр ") + QString::number(r)).toUpper());
        EXPECT_EQ(Cell(2, r), QString("%1.25").arg(10 + r));
        EXPECT_EQ(Cell(4, r), QString("46000%1").arg(r));
    }
}

// A device that goes away in the middle of a job: the read ends with its
// message, the window is idle, and the base file is not written.
TEST_P(JobsOnPty, ADeviceKilledDuringAReadEndsItWithTheMessage)
{
    const QByteArray before = programDir.Read("Base/Base1.bsd");
    QObject::connect(window->Gauge1, &QProgressBar::valueChanged, [this](int v) {
        if (v == 1 && zvnsim.state() != QProcess::NotRunning) {
            zvnsim.kill();
            zvnsim.waitForFinished(5000);
        }
    });
    dialogs.Push(mrNo);
    window->SpeedButton1Click();
    EXPECT_TRUE(dialogs.LastText().startsWith(U("Ошибка RS-232 или неверный номер"))) << dialogs.LastText().toStdString();
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_TRUE(window->ToolBar1->isEnabled());
    EXPECT_EQ(programDir.Read("Base/Base1.bsd"), before);
}

INSTANTIATE_TEST_SUITE_P(Families, JobsOnPty, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family> &i) {
                             const std::string m = i.param.model;
                             return m.substr(0, m.find(':'));
                         });
