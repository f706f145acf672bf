// Export and import of a full base of 12288 rows in each kind, through the main
// window's handlers with scripted file dialogs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "BaseFile.h"
#include "Cp1251.h"
#include "Dialogs.h"
#include "Paired.h"
#include "State.h"
#include "TFSHK1.h"
#include "TImportForm.h"

using namespace elv;

namespace {

struct Window {
    QTemporaryDir dir;
    ScriptedDialogs dlg;
    TFSHK1 *w;
    Window()
    {
        QDir(dir.path()).mkdir("Base");
        ResetManagerState();
        w = new TFSHK1;
        ExeDir = BaseDir = dir.path() + '/';
        CreateBaseFile(BaseFolder() + BaseFileName);
        if (!ImportForm)
            new TImportForm;
        // Shown, so that the table repaints as it would for the operator; the
        // first activation sets its own range, which is replaced below.
        w->show();
        QCoreApplication::processEvents();
        w->ComboBox1->setCurrentText(QString::fromUtf8("ЗВН 3+"));
        w->Edit11->setText("1");
        w->Edit12->setText("12288");
        w->Button3Click();
        for (int r = 1; r < w->StringGrid1->RowCount(); ++r) {
            w->StringGrid1->SetCells(1, r, QString::fromUtf8("Товар номер %1").arg(r));
            w->StringGrid1->SetCells(2, r, QString("%1.%2").arg(r).arg(r % 100, 2, 10, QChar('0')));
            w->StringGrid1->SetCells(3, r, QString::number(r % 7 + 1));
            w->StringGrid1->SetCells(4, r, QString::number(460000000000LL + r));
        }
        w->WriteBase();
    }
    ~Window() { delete w; }
    QString Path(const char *name) const { return dir.path() + '/' + name; }
};

Window &TheWindow()
{
    static Window *w = new Window;
    return *w;
}

void Export(benchmark::State &state, int kind, const char *name)
{
    Window &win = TheWindow();
    for (auto _ : state) {
        win.dlg.PushFile(win.Path(name), kind);
        win.w->SpeedButton6Click();
    }
}

void BM_ExportCsv(benchmark::State &s) { Export(s, 1, "bench"); }
void BM_ExportText(benchmark::State &s) { Export(s, 2, "bench"); }
void BM_ExportElvBase(benchmark::State &s) { Export(s, 3, "bench"); }
// No export kind writes the import's product lines, so the file is made here:
// 12288 lines, every one accepted, each saved to its record; against the
// ELV_Base import of the same rows, in turn.
void BM_ImportTextAgainstElvBase(benchmark::State &state)
{
    Window &win = TheWindow();
    QByteArray lines;
    for (int r = 1; r <= 12288; ++r)
        lines += ToCp1251(QString::fromUtf8("Товар номер %1;%2.%3;%4;%5\r\n")
                     .arg(r).arg(r % 100000).arg(r % 100, 2, 10, QChar('0')).arg(r % 7 + 1)
                     .arg(460000000000LL + r));
    QFile f(win.Path("lines.txt"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(lines);
    f.close();
    win.dlg.PushFile(win.Path("whole"), 3);
    win.w->SpeedButton6Click();
    bench::Paired(
        state, 15,
        [&] {
            win.dlg.PushFile(win.Path("whole.evb"), 2);
            win.w->SpeedButton7Click();
            return true;
        },
        [&] {
            win.dlg.PushFile(win.Path("lines.txt"), 1);
            win.w->SpeedButton7Click();
            return ImportForm->ListBox1->count() == 12288 + 3;
        });
    state.counters["log lines"] = ImportForm->ListBox1->count();
}

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportElvBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTextAgainstElvBase)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
