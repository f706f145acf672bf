// Automation calls with arguments of any kind a client can send in Invoke's
// array of variants: every basic D-Bus type, nested variants, arrays, NaN and
// infinities, huge and negative numbers, long texts. They go through the
// argument conversion into the members on the real windows, with scripted
// dialogs. Whatever comes, a call ends with a result or an error, the error
// code stays a code, and what reaches the table fits the fields of the file.
#include <QApplication>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <limits>

#include "ComServer.h"
#include "Cp1251.h"
#include "Dialogs.h"
#include "Errors.h"
#include "FuzzSupport.h"
#include "Server.h"
#include "StartUp.h"
#include "State.h"
#include "TFSHK1.h"
#include "TZvn_select.h"
#include "TovarRecord.h"
#include "TypeLibrary.h"

using namespace elv;

namespace {

// The input read from the front; past its end every read is 0.
class Reader {
public:
    Reader(const uint8_t *d, size_t n) : d_(d), n_(n) {}
    bool More() const { return i_ < n_; }
    uint8_t Byte() { return i_ < n_ ? d_[i_++] : 0; }
    template <typename T> T Value()
    {
        unsigned char b[sizeof(T)] = {};
        for (auto &c : b)
            c = Byte();
        T v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }

private:
    const uint8_t *d_;
    size_t n_;
    size_t i_ = 0;
};

const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           1e300, -1e300, 2147483647.5, -2147483648.5, 2.5, -0.0, 4.9e-324, 16.5, 0.5};
const char *const kTexts[] = {"1", "2", "16", "-1", "1.5", "2,5", "1e400", "-1e400", "inf", "nan", "1.2.3",
                              "9999999.99", "999999.99", "10000000", " 7 ", "", "0x10", "$10", "00000003",
                              "1e-400", "-0", "abc"};

QVariant Arg(Reader &in, int depth)
{
    switch (in.Byte() % 16) {
    case 0: return in.Value<qint32>();
    case 1: return in.Value<quint32>();
    case 2: return QVariant::fromValue(in.Value<qint64>());
    case 3: return QVariant::fromValue(in.Value<quint64>());
    case 4: return QVariant::fromValue(in.Value<qint16>());
    case 5: return QVariant::fromValue(in.Value<quint16>());
    case 6: return QVariant::fromValue(uchar(in.Byte()));
    case 7: return in.Value<double>();
    case 8: return kSpecial[in.Byte() % std::size(kSpecial)];
    case 9: return bool(in.Byte() & 1);
    case 10: {
        // A text from the input, repeated up to a megabyte.
        const int len = in.Byte() % 24;
        QByteArray bytes;
        for (int i = 0; i < len; ++i)
            bytes += char(in.Byte());
        const int times = 1 << (in.Byte() % 16);
        return FromCp1251(bytes).repeated(bytes.isEmpty() ? 0 : std::min(times, (1 << 20) / int(bytes.size())));
    }
    case 11: return QString::fromLatin1(kTexts[in.Byte() % std::size(kTexts)]);
    case 12: return depth < 4 ? QVariant::fromValue(QDBusVariant(Arg(in, depth + 1))) : QVariant(1);
    case 13: return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Server/1")));
    case 14: return QVariant::fromValue(QDBusSignature(QStringLiteral("av")));
    default: return in.Byte() & 1 ? QVariant(QByteArray(int(in.Byte()), 'x')) : QVariant(QStringList{"1", "2"});
    }
}

// Members that start a device exchange need a device; every other member is called.
bool Callable(int dispid)
{
    switch (dispid) {
    case dispid::WriteBase:
    case dispid::ReadBase:
    case dispid::ReadUchet:
    case dispid::ClearUchet:
    case dispid::ReadBlockKL:
        return false;
    default:
        return true;
    }
}

struct World {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TServer server;
    std::vector<const com::TypeMember *> members;
};

World *TheWorld = nullptr;

void StartWindows(World &w)
{
    QDir(w.dir.path()).mkdir(QStringLiteral("Base"));
    QFile ini(w.dir.path() + QStringLiteral("/ELVBase.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        std::abort();
    ini.write(ToCp1251(QString::fromUtf8("[ЗВН 1 конт]\r\nSet=0\r\nSelect=1\r\nВерс=ЗВН 3\r\n"
                                         "[ЗВН 2 конт]\r\nSet=0\r\nSelect=0\r\nВерс=ККМ ЭЛВ-200Ф\r\n"
                                         "[ЗВН 3 конт]\r\nSet=0\r\nSelect=0\r\nВерс=ЗВН 1.5в\r\n"
                                         "[ЗВН 4 конт]\r\nSet=1\r\nSelect=0\r\n"
                                         "[Диапазон базы]\r\nbegin=1\r\nend=16\r\n")));
    ini.close();
    ResetManagerState();
    ResetServerState();
    CreateWindows();
    ExeDir = BaseDir = w.dir.path() + QLatin1Char('/');
    HelpFile = ExeDir + QStringLiteral("Help/ELVBase.html");
    EndProgram = [] {};
    AutomationObjectCount = nullptr;
    Guarded([] { FSHK1->FormActivate(); });
    for (const com::TypeMember &m : ZvnTypeLibrary().members)
        if (Callable(m.dispid))
            w.members.push_back(&m);
}

// A large range makes every later load slow; the fuzzer learns nothing from it.
void KeepTheRangeSmall()
{
    int start = 0, end = 0;
    if (TryStrToInt(FSHK1->Edit11->text(), start) && TryStrToInt(FSHK1->Edit12->text(), end) &&
        end - start < 64)
        return;
    FSHK1->Edit11->setText(QStringLiteral("1"));
    FSHK1->Edit12->setText(QStringLiteral("16"));
    Guarded([] { FSHK1->Button3Click(); });
}

void CheckTheTable()
{
    FUZZ_ASSERT(BaseError >= 0 && BaseError <= 16);
    FUZZ_ASSERT(TovarCursor >= 1);
    FUZZ_ASSERT(ActiveBaseNo >= 0 && ActiveBaseNo <= 16); // 0 until a slot is chosen
    const TStringGrid *g = FSHK1->StringGrid1;
    for (int r = 1; r < g->RowCount(); ++r) {
        FUZZ_ASSERT(g->Cells(1, r).size() <= kTovarFieldCapacity[0]);
        FUZZ_ASSERT(g->Cells(2, r).size() <= kTovarFieldCapacity[1]);
        FUZZ_ASSERT(g->Cells(4, r).size() <= kTovarFieldCapacity[3]);
        double price = 0;
        FUZZ_ASSERT(com::ParseNumberText(g->Cells(2, r), price) == com::Coercion::Ok && price >= 0);
    }
}

} // namespace

// The font library keeps caches for good once the table paints a new text.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives to the end of the process: the windows are never torn down.
    new QApplication(*argc, *argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TheWorld = new World;
    StartWindows(*TheWorld);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = *TheWorld;
    Reader in(data, size);
    KeepTheRangeSmall();
    // A few calls per input, each a member with arguments of any kind.
    for (int call = 0; call < 4 && in.More(); ++call) {
        const com::TypeMember &m = *w.members[in.Byte() % w.members.size()];
        QVariantList args;
        for (size_t i = 0; i < m.params.size(); ++i)
            args << Arg(in, 0);
        try {
            QVariantList converted;
            for (size_t i = 0; i < m.params.size(); ++i)
                converted << com::ComServer::ConvertArgument(args[int(i)], m.params[i].type);
            w.server.Invoke(m, converted);
        } catch (const com::ComError &) {
        } catch (const ElvError &) {
        }
        CheckTheTable();
    }
    w.dialogs.Clear();
    return 0;
}
