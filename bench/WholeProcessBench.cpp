// The whole program from its start to the end of its first activation and its
// close-down, as a process, against a bare Qt program that shows a main window
// and ends on its activation; in turn, on a private bus.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "Cp1251.h"
#include "Paired.h"
#include "PrivateBus.h"

namespace {

bool Run(const QString &exe, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(exe, {});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_WholeProcessStartAndClose(benchmark::State &state)
{
    elv::test::PrivateBus bus;
    // A program folder as a first run leaves it, so that no question waits.
    const QString dir = bus.Dir() + "/program/";
    QDir().mkpath(dir + "Base");
    QFile::copy(CLOSE_AFTER_START_EXE, dir + "ELVBase");
    QProcessEnvironment env = bus.Environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ELVBASE_COM1", dir + "no-such-port");
    QFile ini(dir + "ELVBase.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write(elv::ToCp1251(QString::fromUtf8("[Общие]\r\nBlockKKM=0\r\n")));
    ini.close();
    if (!Run(dir + "ELVBase", env) || !QFile::exists(dir + "Base/Base16.bsd")) {
        state.SkipWithError("the program did not start and close");
        return;
    }
    elv::bench::Paired(
        state, 15, [&] { return Run(BARE_WINDOW_EXE, env); }, [&] { return Run(dir + "ELVBase", env); });
}
BENCHMARK(BM_WholeProcessStartAndClose)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
