// Start-up to the end of the first activation: the nine windows created, the
// settings read, the slots loaded and a 4096-row base loaded into the table.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "BaseFile.h"
#include "Dialogs.h"
#include "Paired.h"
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

// The start with the large file: every key is read (the file parsed once).
void BM_LargeSettingsStart(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    elv::ScriptedDialogs dialogs;
    LargeSettings(folder);
    for (auto _ : state) {
        elv::ResetManagerState();
        elv::CreateWindows();
        elv::ExeDir = elv::BaseDir = folder;
        elv::FSHK1->FormActivate();
        state.PauseTiming();
        elv::DestroyWindows();
        dialogs.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeSettingsStart)->Unit(benchmark::kMillisecond)->Iterations(3);

// What any writer of a changed key must do at least: the file read, written
// whole beside itself, synced and renamed over.
bool ReplaceWhole(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();
    in.close();
    QFile out(path + ".new");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() || !out.flush() ||
        ::fsync(out.handle()) != 0)
        return false;
    out.close();
    return ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0;
}

// The close-down with the large file against one whole replacement of it:
// argument 0 closes with every value as the file holds it, 1 with one changed.
void BM_LargeSettingsClose(benchmark::State &state)
{
    const bool change = state.range(0) == 1;
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    elv::ScriptedDialogs dialogs;
    LargeSettings(folder);
    elv::ResetManagerState();
    elv::CreateWindows();
    elv::ExeDir = elv::BaseDir = folder;
    elv::FSHK1->FormActivate();
    dialogs.Clear();
    elv::bench::Paired(
        state, 5, [&] { return ReplaceWhole(folder + "ELVBase.ini"); },
        [&] {
            if (change)
                elv::FSHK1->CheckBox1->setChecked(!elv::FSHK1->CheckBox1->isChecked());
            elv::FSHK1->FormClose();
            return dialogs.shown.empty();
        });
    elv::DestroyWindows();
}
BENCHMARK(BM_LargeSettingsClose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
