// Loading a whole base into the product table, with the message pump between
// rows, against a bare read and decode of the same file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "BaseFile.h"
#include "Dialogs.h"
#include "Paired.h"
#include "State.h"
#include "TFSHK1.h"

using namespace elv;

namespace {

struct Folder {
    QTemporaryDir dir;
    // Base1.bsd of new records; Base2.bsd of named products, every record
    // unlike its counterpart in Base1.bsd.
    Folder()
    {
        QDir(dir.path()).mkdir("Base");
        CreateBaseFile(dir.path() + "/Base/Base1.bsd");
        CreateBaseFile(dir.path() + "/Base/Base2.bsd");
        RecordFile f(dir.path() + "/Base/Base2.bsd", RecordFile::Existing);
        for (int k = 1; k <= kBaseRecordCount; ++k)
            f.Write(TTovarRecord{{QString::fromUtf8("Товар %1").arg(k), QString::number(k) + ".50",
                                  QString::number(k % 10), QString::number(4600000000000 + k), "0.000",
                                  QString::number(k % 2), "0"}});
        f.Close();
    }
    QString Path() const { return dir.path() + '/'; }
};

bool ReadAndDecode(const Folder &folder, const QString &name = "Base1.bsd")
{
    RecordFile f(folder.Path() + "Base/" + name, RecordFile::ReadOnly);
    QByteArray bytes;
    const int n = f.ReadRaw(bytes, kBaseRecordCount);
    for (int i = 0; i < n; ++i)
        benchmark::DoNotOptimize(DecodeTovar(bytes.constData() + i * kTovarRecordSize));
    return n == kBaseRecordCount;
}

// The table load against the bare read and decode, in turn.
struct Shown {
    Folder folder;
    ScriptedDialogs dialogs;
    TFSHK1 window;
    Shown()
    {
        ExeDir = BaseDir = folder.Path();
        BaseFileName = "Base1.bsd";
        FirstActivationDone = 1;
        window.ComboBox1->setCurrentText(QString::fromUtf8("ЗВН 3+"));
        window.show();
        CurRecord = 1;
        LastRecord = kBaseRecordCount;
    }
};

void BM_ReadBaseIntoTable(benchmark::State &state)
{
    Shown shown;
    Folder &folder = shown.folder;
    TFSHK1 &window = shown.window;
    bench::Paired(
        state, 41, [&] { return ReadAndDecode(folder); },
        [&] {
            window.ReadBase();
            return window.StringGrid1->RowCount() == kBaseRecordCount + 1;
        });
}
BENCHMARK(BM_ReadBaseIntoTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same, with the two bases loaded in turn, so that every row the table
// shows changes at each load.
void BM_ReadOtherBaseIntoTable(benchmark::State &state)
{
    Shown shown;
    Folder &folder = shown.folder;
    TFSHK1 &window = shown.window;
    int reads = 0, loads = 0;
    bench::Paired(
        state, 41, [&] { return ReadAndDecode(folder, ++reads % 2 ? "Base2.bsd" : "Base1.bsd"); },
        [&] {
            BaseFileName = ++loads % 2 ? "Base2.bsd" : "Base1.bsd";
            window.ReadBase();
            return window.StringGrid1->RowCount() == kBaseRecordCount + 1;
        });
}
BENCHMARK(BM_ReadOtherBaseIntoTable)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
