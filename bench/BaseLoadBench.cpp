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
    Folder()
    {
        QDir(dir.path()).mkdir("Base");
        CreateBaseFile(dir.path() + "/Base/Base1.bsd");
    }
    QString Path() const { return dir.path() + '/'; }
};

bool ReadAndDecode(const Folder &folder)
{
    RecordFile f(folder.Path() + "Base/Base1.bsd", RecordFile::ReadOnly);
    QByteArray bytes;
    const int n = f.ReadRaw(bytes, kBaseRecordCount);
    for (int i = 0; i < n; ++i)
        benchmark::DoNotOptimize(DecodeTovar(bytes.constData() + i * kTovarRecordSize));
    return n == kBaseRecordCount;
}

// The table load against the bare read and decode, in turn.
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
    bench::Paired(
        state, 41, [&] { return ReadAndDecode(folder); },
        [&] {
            window.ReadBase();
            return window.StringGrid1->RowCount() == kBaseRecordCount + 1;
        });
}
BENCHMARK(BM_ReadBaseIntoTable)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
