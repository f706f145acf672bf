// Start-up to the end of the first activation: the nine windows created, the
// settings read, the slots loaded and a 4096-row base loaded into the table.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BaseFile.h"
#include "Dialogs.h"
#include "StartUp.h"
#include "State.h"
#include "TFSHK1.h"

namespace {

// A program folder with its base files and a settings file as a first run leaves
// it, so that every key is read from it.
void FirstRun(const QString &folder)
{
    QDir(folder).mkdir("Base");
    for (int n = 1; n <= 16; ++n)
        elv::CreateBaseFile(folder + QString("Base/Base%1.bsd").arg(n));
    elv::EndProgram = [] {};
    elv::ResetManagerState();
    elv::CreateWindows();
    elv::ExeDir = elv::BaseDir = folder;
    elv::FSHK1->FormActivate();
    elv::FSHK1->FormClose();
    elv::DestroyWindows();
}

void BM_StartUpToFirstActivation(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    elv::ScriptedDialogs dialogs;
    FirstRun(folder);
    for (auto _ : state) {
        elv::ResetManagerState();
        elv::CreateWindows();
        elv::ExeDir = elv::BaseDir = folder;
        elv::FSHK1->FormActivate();
        state.PauseTiming();
        if (elv::LastRecord != 4096 || elv::FSHK1->StringGrid1->RowCount() != 4097)
            state.SkipWithError("the base was not loaded");
        elv::DestroyWindows();
        dialogs.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstActivation)->Unit(benchmark::kMillisecond);

// A settings file of about 10 MB: the program's keys, then a large hand-added
// section, last changed a while ago.
void LargeSettings(const QString &folder)
{
    FirstRun(folder);
    QFile f(folder + "ELVBase.ini");
    f.open(QIODevice::Append);
    f.write("[notes]\r\n");
    for (int i = 0; f.size() < 10 * 1024 * 1024; ++i)
        f.write("line" + QByteArray::number(i) + "=" + QByteArray(60, 'x') + "\r\n");
    f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

// Every key is read at the start (the file parsed once), and at the close each of
// about a hundred keys rewrites the whole file.
void BM_LargeSettings(benchmark::State &state)
{
    const bool close = state.range(0) == 1;
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    elv::ScriptedDialogs dialogs;
    LargeSettings(folder);
    for (auto _ : state) {
        elv::ResetManagerState();
        elv::CreateWindows();
        elv::ExeDir = elv::BaseDir = folder;
        elv::FSHK1->FormActivate();
        if (close)
            elv::FSHK1->FormClose();
        state.PauseTiming();
        elv::DestroyWindows();
        dialogs.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
