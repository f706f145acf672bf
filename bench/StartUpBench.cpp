// Start-up to the end of the first activation: the nine windows created, the
// settings read, the slots loaded and a 4096-row base loaded into the table.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BaseFile.h"
#include "Dialogs.h"
#include "StartUp.h"
#include "State.h"
#include "TFSHK1.h"

namespace {

void BM_StartUpToFirstActivation(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QDir(folder).mkdir("Base");
    for (int n = 1; n <= 16; ++n)
        elv::CreateBaseFile(folder + QString("Base/Base%1.bsd").arg(n));
    elv::ScriptedDialogs dialogs;
    // A settings file as a first run leaves it, so that every key is read from it.
    elv::EndProgram = [] {};
    elv::ResetManagerState();
    elv::CreateWindows();
    elv::ExeDir = elv::BaseDir = folder;
    elv::FSHK1->FormActivate();
    elv::FSHK1->FormClose();
    elv::DestroyWindows();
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

} // namespace
