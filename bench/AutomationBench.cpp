// The automation interface against bare D-Bus round trips on the same private
// bus in the same run: one late-bound call, and a walk of a ЗВН 3+ table of
// 12288 products (SetTop, then GetNextTovar and the 8 property reads each). The
// server is the real program, started by the operator's way in a folder of its own.
// The yardstick is Ping to the same server, answered on its main thread by its
// own sd-bus connection without reaching the objects; a second one, a call of the
// same shape to a bare Qt program that answers it from its main thread through
// QtDBus, is what a server on QtDBus pays for its hand-over to the main thread
// (counters main_us and ratio_main).
#include <benchmark/benchmark.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "ComClient.h"
#include "Cp1251.h"
#include "Paired.h"
#include "PrivateBus.h"

#include <csignal>
#include <sys/prctl.h>

using namespace elv;

namespace {

constexpr int kProducts = 12288;
const char *const kProperties[] = {"Number", "Name", "Price", "Section", "Sh_Code", "Uchet", "TovGr", "PrVes"};

// The walk's calls; errors end the benchmark run with their message.
template <class F> bool Guard(benchmark::State &state, F f)
{
    try {
        f();
        return true;
    } catch (const com::ComError &e) {
        state.SkipWithError((e.Name() + ": " + e.Message()).toStdString().c_str());
        return false;
    }
}

const char *const kBareName = "Bench.BareServer";

struct Setup {
    test::PrivateBus bus;
    QProcess program;
    QProcess bare;
    QDBusConnection client{QString()};
    std::unique_ptr<com::OleObject> object;
    QString owner;
    QString bareOwner;

    Setup()
    {
        const QString dir = bus.Dir() + "/program/";
        QDir().mkpath(dir + "Base");
        QFile::copy(ELVBASE_EXE, dir + "ELVBase");
        QFile ini(dir + "ELVBase.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write(ToCp1251(QString::fromUtf8("[ЗВН 1 конт]\r\nSet=0\r\nSelect=1\r\nВерс=ЗВН 3+\r\n"
                                             "[Активный ЗВН]\r\nВерс=ЗВН 3+\r\n[Диапазон базы]\r\nbegin=1\r\nend=12288\r\n")));
        ini.close();
        qputenv("ELVBASE_REGISTRY", bus.RegistryFile().toLocal8Bit());
        qputenv("XDG_DATA_HOME", bus.DataHome().toLocal8Bit());
        program.setProcessEnvironment(bus.Environment());
        program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program.start(dir + "ELVBase", {});
        QElapsedTimer t;
        t.start();
        while (!bus.HasOwner("Zvn.Server") && t.elapsed() < 60000)
            program.waitForFinished(50);
        // The first activation creates the base files, then loads the active base.
        while (!QFile::exists(dir + "Base/Base16.bsd") && t.elapsed() < 60000)
            program.waitForFinished(50);
        client = bus.Connect("bench-client");
        object = std::make_unique<com::OleObject>(com::OleObject::Create("Zvn.Server", client));
        while ((object->Get("BaseStatus").toInt() != 2 || object->Call("SetRange", {1, kProducts}).toInt() != 1) &&
               t.elapsed() < 60000)
            program.waitForFinished(50);
        owner = object->Service();
        bare.setProcessEnvironment(bus.Environment());
        bare.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        bare.start(BARE_BUS_SERVER_EXE, {kBareName});
        while (!bus.HasOwner(kBareName) && t.elapsed() < 60000)
            bare.waitForFinished(50);
        // Called by its unique name, as the client library calls the object's process.
        const QDBusReply<QString> unique = client.interface()->serviceOwner(kBareName);
        bareOwner = unique.isValid() ? unique.value() : QString(kBareName);
    }
    ~Setup()
    {
        object.reset();
        program.kill();
        program.waitForFinished(5000);
        bare.kill();
        bare.waitForFinished(5000);
    }
    void Ping()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(owner, "/", "org.freedesktop.DBus.Peer", "Ping");
        const QDBusMessage r = client.call(m, QDBus::Block, 25000);
        if (r.type() != QDBusMessage::ReplyMessage)
            std::abort();
    }
    // Invoke of a member without arguments, as the client library sends it, to
    // the bare program.
    void BareCall()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(bareOwner, "/Bare/1", "Zvn.IDispatch", "Invoke");
        m.setArguments({1, 1u, QVariant::fromValue(QVariantList{})});
        const QDBusMessage r = client.call(m, QDBus::Block, 25000);
        if (r.type() != QDBusMessage::ReplyMessage)
            std::abort();
    }
};

// Paired with a second yardstick: the three sides in turn, the order rotated
// every round.
void Rotated(benchmark::State &state, int rounds, const std::function<bool()> &yardstick,
             const std::function<bool()> &mainThread, const std::function<bool()> &subject, double unit,
             double per)
{
    std::vector<double> times[3];
    const std::function<bool()> *sides[3] = {&yardstick, &mainThread, &subject};
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 3; ++k) {
                const int side = (r + k) % 3;
                if (!bench::TimeOnce(*sides[side], times[side])) {
                    state.SkipWithError("a side failed");
                    return;
                }
            }
        }
    }
    const double y = bench::Median(times[0]), m = bench::Median(times[1]), s = bench::Median(times[2]);
    const char *u = unit == 1e6 ? "_us" : "_ms";
    state.counters[std::string("yardstick") + u] = y * unit / per;
    state.counters[std::string("main") + u] = m * unit / per;
    state.counters[std::string("subject") + u] = s * unit / per;
    state.counters["ratio"] = y > 0 ? s / y : 0;
    state.counters["ratio_main"] = m > 0 ? s / m : 0;
    state.counters["rounds"] = double(times[0].size());
    bench::RecordLoad(state);
}

Setup &S()
{
    static Setup s;
    return s;
}

void BM_BareRoundTrip(benchmark::State &state)
{
    Setup &s = S();
    for (auto _ : state)
        s.Ping();
}
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A late-bound call as a client without a cache makes it: the name, then Invoke.
void BM_LateBoundCall(benchmark::State &state)
{
    Setup &s = S();
    QDBusConnection c = s.client;
    for (auto _ : state) {
        QDBusMessage ids = QDBusMessage::createMethodCall(s.owner, s.object->Path(), "Zvn.IDispatch", "GetIDsOfNames");
        ids << QStringList{"GetBaseError"};
        const QDBusMessage r = c.call(ids, QDBus::Block, 25000);
        QDBusMessage inv = QDBusMessage::createMethodCall(s.owner, s.object->Path(), "Zvn.IDispatch", "Invoke");
        const QList<int> id = qdbus_cast<QList<int>>(r.arguments().value(0));
        inv.setArguments({id.value(0), 1u, QVariant::fromValue(QVariantList{})});
        benchmark::DoNotOptimize(c.call(inv, QDBus::Block, 25000));
    }
}
BENCHMARK(BM_LateBoundCall)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same call with the DISPID known (the client library looks each name up
// once), against as many bare round trips, in turn.
void BM_InvokeKnownDispId(benchmark::State &state)
{
    Setup &s = S();
    constexpr int kCalls = 500;
    Rotated(
        state, 21,
        [&] {
            for (int i = 0; i < kCalls; ++i)
                s.Ping();
            return true;
        },
        [&] {
            for (int i = 0; i < kCalls; ++i)
                s.BareCall();
            return true;
        },
        [&] {
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(s.object->Call("GetBaseError"));
            return true;
        },
        1e6, kCalls);
}
BENCHMARK(BM_InvokeKnownDispId)->Unit(benchmark::kMillisecond)->Iterations(1);

bool Walk(benchmark::State &state, Setup &s);

// The walk against as many bare round trips, in turn.
void BM_Walk12288(benchmark::State &state)
{
    Setup &s = S();
    Rotated(
        state, 2,
        [&] {
            for (int i = 0; i < 1 + kProducts * 9; ++i)
                s.Ping();
            return true;
        },
        [&] {
            for (int i = 0; i < 1 + kProducts * 9; ++i)
                s.BareCall();
            return true;
        },
        [&] {
            bool ok = false;
            return Guard(state, [&] { ok = Walk(state, s); }) && ok;
        },
        1e3, 1);
    state.counters["calls"] = 1 + kProducts * 9;
}
BENCHMARK(BM_Walk12288)->Unit(benchmark::kMillisecond)->Iterations(1);

bool Walk(benchmark::State &state, Setup &s)
{
    s.object->Call("SetTop", {0});
    for (int i = 0; i < kProducts; ++i) {
        if (s.object->Call("GetNextTovar").toInt() != 1) {
            const QString why = QString("GetNextTovar refused at %1 with code %2")
                                    .arg(i)
                                    .arg(s.object->Call("GetBaseError").toInt());
            state.SkipWithError(why.toStdString().c_str());
            return false;
        }
        for (const char *p : kProperties)
            benchmark::DoNotOptimize(s.object->Get(p));
    }
    return true;
}

} // namespace
