// Loading a whole base into the product table, with the message pump after every
// row, against a bare read and decode of the same file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "BaseFile.h"
#include "Dialogs.h"
#include "State.h"
#include "TFSHK1.h"

using namespace elv;

namespace {

struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        QDir(dir.path()).mkdir("Base");
        CreateBaseFile(dir.path() + "/Base/Base1.bsd");
    }
    QString Path() const { return dir.path() + '/'; }
};

void BM_ReadBaseIntoTable(benchmark::State &state)
{
    Folder folder;
    ScriptedDialogs dialogs;
    TFSHK1 window;
    ExeDir = BaseDir = folder.Path();
    BaseFileName = "Base1.bsd";
    FirstActivationDone = 1;
    window.ComboBox1->setCurrentText(QString::fromUtf8("ЗВН 3+"));
    window.show();
    CurRecord = 1;
    LastRecord = kBaseRecordCount;
    for (auto _ : state)
        window.ReadBase();
    state.SetItemsProcessed(state.iterations() * kBaseRecordCount);
}
BENCHMARK(BM_ReadBaseIntoTable)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecodeFile(benchmark::State &state)
{
    Folder folder;
    for (auto _ : state) {
        RecordFile f(folder.Path() + "Base/Base1.bsd", RecordFile::ReadOnly);
        QByteArray bytes;
        const int n = f.ReadRaw(bytes, kBaseRecordCount);
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(DecodeTovar(bytes.constData() + i * kTovarRecordSize));
    }
    state.SetItemsProcessed(state.iterations() * kBaseRecordCount);
}
BENCHMARK(BM_ReadAndDecodeFile)->Unit(benchmark::kMillisecond);

} // namespace
