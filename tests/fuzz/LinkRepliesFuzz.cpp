// Every link command against arbitrary reply bytes through the serial backend,
// in virtual time: no read past a buffer, every command ends within its waits,
// a silent line fails every command that waits for an answer, and a reply
// taken as right has its checksum.
#include <QApplication>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Frames.h"
#include "FuzzSupport.h"
#include "KkmCommands.h"
#include "Port.h"
#include "SerialPort.h"
#include "TInit_Comm.h"
#include "VirtualClock.h"
#include "Zvn15Commands.h"
#include "Zvn20Commands.h"
#include "Zvn3Commands.h"

using namespace elv;

namespace {

// The device side: each write of the PC lets the next chunk of the input come
// back, its length in the chunk's first byte.
struct Script {
    // The input after the three header bytes, with the position of the next unread byte.
    const uint8_t *data = nullptr;
    size_t size = 0, at = 0;
    // Bytes already released to the PC side but not yet read by the port.
    std::deque<uint8_t> input;
    void Release()
    {
        // Reads one length byte, then up to that many bytes, clipped to what is left. For example,
        // with data {3, A, B}: length is 3 and n = min(3, 2) = 2, so A and B come back and at ends
        // at 3.
        if (at >= size)
            return;
        const size_t length = data[at++];
        const size_t n = std::min(length, size - at);
        input.insert(input.end(), data + at, data + at + n);
        at += n;
    }
};

// Shared by the backend and the test; g_script is replaced per input, while the clock keeps
// running across inputs.
Script g_script;
sim::VirtualClock g_clock;

// The backend the factory hands out for COM1; every setup call reports success, so only the reply
// bytes vary.
class ScriptBackend : public ISerialBackend {
public:
    DCB Initial() override { return DCB{}; }
    bool Setup(uint32_t, uint32_t) override { return true; }
    bool Apply(const DCB &) override { return true; }
    bool Purge(uint32_t flags) override
    {
        // A receive purge drops released bytes not yet read, so a command that purges before
        // writing never sees a stale chunk.
        if (flags & (PURGE_RXABORT | PURGE_RXCLEAR))
            g_script.input.clear();
        return true;
    }
    int InQueue() override
    {
        // A loop that only polls the queue still spends a millisecond of virtual time per poll, so
        // it reaches its timeout instead of spinning forever.
        g_clock.Advance(1000); // nothing more comes until the next write
        return int(g_script.input.size());
    }
    int ReadAvailable(uint8_t *buffer, int max) override
    {
        int n = 0;
        // Copies at most max bytes, fewer once the queue runs dry, and returns how many were
        // copied.
        for (; n < max && !g_script.input.empty(); ++n) {
            buffer[n] = g_script.input.front();
            g_script.input.pop_front();
        }
        return n;
    }
    // A wait costs exactly the time asked for, in virtual microseconds, with no real sleep.
    void WaitInput(uint32_t ms) override { g_clock.Advance(uint64_t(ms) * 1000); }
    int Write(const uint8_t *, int size, uint32_t) override
    {
        // Each write lets the next scripted chunk come back, and the whole buffer counts as
        // written.
        g_script.Release();
        return size;
    }
    bool ModemLine(uint32_t) override { return true; }
};

struct Command {
    const char *type; // UTF-8 device type
    std::function<bool(int a, int b)> run;
    // A command with this set is exempt from the check that a silent line must fail.
    bool answersSilence = false; // succeeds without any reply byte
    // Whether a reply taken as right carries its checksum; the default accepts every reply.
    std::function<bool()> replyChecked = [] { return true; };
};

// Set by the accounting-read command before it runs, so UchetChecksum checks the same count.
int g_count = 1;
bool PageChecksum() { return Checksum16Follows(FrameBuffer, 129); }
// For g_count 3, the length passed is 4 * 3 + 1 = 13.
bool UchetChecksum() { return Checksum16Follows(UchetBuffer, size_t(4 * g_count + 1)); }

const std::vector<Command> &Commands()
{
    // Built once; the first input byte picks an entry modulo the list size.
    static const std::vector<Command> list = {
        {"ЗВН 1.5", [](int a, int) { return Zvn15ReadPage(a); }, false, PageChecksum},
        {"ЗВН 1.5", [](int a, int) { return Zvn15WritePage(a); }},
        {"ЗВН 1.5", [](int a, int b) { return Zvn15ReadUchet(a, g_count = 1 + b % 4); }, false,
         UchetChecksum},
        {"ЗВН 1.5", [](int a, int) { return Zvn15ResetUchet(a, 1); }},
        {"ЗВН 1.5", [](int, int) { return Zvn15ShkRequest(); }},
        {"ЗВН 1.5", [](int, int) { return KkmLock(); }},
        {"ЗВН 1.5", [](int, int) { return KkmUnlock(); }},
        {"ЗВН 2.0", [](int a, int) { return Zvn20ReadRecord(a); }},
        {"ЗВН 2.0", [](int a, int) { return Zvn20WriteRecord(a); }},
        {"ЗВН 2.0", [](int a, int) { return Zvn20ReadUchet(a); }},
        {"ЗВН 2.0", [](int a, int) { return Zvn20ResetUchet(a); }},
        {"ЗВН 2.0", [](int, int) { return Zvn20KkmLock(); }},
        {"ЗВН 2.0", [](int, int) { return Zvn20KkmUnlock(); }},
        {"ЗВН 2.0", [](int, int) { return Zvn20ShkRequest(); }},
        {"ЗВН 3", [](int a, int) { return Zvn3ReadRecord(a); }},
        {"ЗВН 3", [](int a, int) { return Zvn3WriteRecord(a); }},
        {"ЗВН 3", [](int a, int) { return Zvn3ReadUchet(a); }},
        {"ЗВН 3", [](int a, int) { return Zvn3ResetUchet(a); }},
        {"ЗВН 3", [](int, int) { return Zvn3RequestBarcode(); }, true},
        {"ЗВН 3", [](int a, int) { return Zvn3ReadKLInfo(a); }},
        {"ЗВН 3", [](int a, int b) {
             // The outputs are discarded; only the command's result is checked.
             uint16_t code = 0;
             QString quantity;
             return Zvn3ReadKLRecord(a, b, code, quantity);
         }},
        {"ЗВН 3", [](int, int) { return Zvn3ClearKL(); }},
        {"ЗВН 200", [](int a, int) { return Zvn200ReadRecord(a); }},
        {"ЗВН 200", [](int a, int) { return Zvn200WriteRecord(a); }},
        {"ЗВН 200", [](int a, int) { return Zvn200ReadUchet(a); }},
        {"ЗВН 200", [](int a, int) { return Zvn200ResetUchet(a); }},
        {"ККМ ЭЛВ-200Ф", [](int a, int) { return KkmReadRecord(a); }},
        {"ККМ ЭЛВ-200Ф", [](int a, int) { return KkmWriteRecord(a); }},
        {"ККМ ЭЛВ-200Ф", [](int a, int) { return KkmReadUchet(a); }},
        {"ККМ ЭЛВ-200Ф", [](int a, int) { return KkmResetUchet(a); }},
        {"ККМ ЭЛВ-200Ф", [](int, int) { return KkmReadLastBarcode(); }},
    };
    return list;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so it lives for the whole process.
    static QApplication app(*argc, *argv);
    SetClock(&g_clock);
    // Only the name COM1 gets a backend; any other port name gets none.
    SetSerialFactory([](const std::string &name) -> std::unique_ptr<ISerialBackend> {
        if (name != "COM1")
            return nullptr;
        return std::make_unique<ScriptBackend>();
    });
    static TInit_Comm comm;
    // If the port cannot be opened, every input would test nothing, so the run stops.
    comm.OpenAtStart();
    if (ComHandle == INVALID_HANDLE_VALUE)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first three bytes are the command index and its two arguments a and b.
    if (size < 3)
        return 0;
    const auto &commands = Commands();
    const Command &c = commands[data[0] % commands.size()];
    const int a = data[1], b = data[2];
    g_script = Script{data + 3, size - 3, 0, {}};
    SetDeviceAddresses(QStringLiteral("0012"), QStringLiteral("00000001"));
    ApplyLineSettings(QString::fromUtf8(c.type), false);
    // The record buffer as a caller leaves it before a write.
    for (size_t i = 0; i < kFrameBufferSize; ++i)
        FrameBuffer[i] = uint8_t(i);
    // The clock is never reset between inputs, so the time a command takes is measured from here.
    const uint64_t start = g_clock.NowUs();
    const bool ok = c.run(a, b);
    // The longest waits: five marker frames, or the echo loop's re-sends, plus a reply.
    FUZZ_ASSERT(g_clock.NowUs() - start < 30'000'000);
    // With no bytes after the header, the line is silent for the whole command.
    if (size == 3 && !c.answersSilence)
        FUZZ_ASSERT(!ok);
    if (ok)
        FUZZ_ASSERT(c.replyChecked());
    return 0;
}
