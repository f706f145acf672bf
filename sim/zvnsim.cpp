// zvnsim: device models on a pseudo-terminal, for running ELVBase without a
// device. Prints the pty's path alone on the first line, then serves it until
// it is stopped (SIGINT, SIGTERM). `zvnsim --help` prints how it is called.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MemoryFile.h"
#include "Models.h"
#include "PtyRunner.h"
#include "SampleData.h"
#include "ScanInput.h"

namespace {
// Set by OnSignal on SIGINT or SIGTERM and passed to runner.Run as its stop flag.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

// A --load or --save matched to a served model: the option as given and the stores MemoryOf
// returns for that model.
struct Binding {
    elv::sim::MemoryBinding where;
    std::vector<elv::sim::RecordStore *> stores;
};

const char kUsage[] =
    "usage: zvnsim [--load model=file] [--save model=file] [--scan model=code] [model ...]\n"
    "\n"
    "Runs device models on a pseudo-terminal: prints its path alone on the first line,\n"
    "lists the devices on standard error and serves the line until SIGINT or SIGTERM.\n"
    "\n"
    "  model              zvn15:NNNN  zvn15v:NNNN  zvn20:NNNN  kkm:NNNNNNNN\n"
    "                     zvn3:NNNN[:baud]  zvn3plus:NNNN[:baud]  zvn200:NNNN[:baud]\n"
    "                     NNNN is the device number, four digits (0001); NNNNNNNN the\n"
    "                     cash register's number, eight digits; baud 9600 by default.\n"
    "                     A model named here starts with an empty memory. Without\n"
    "                     models: zvn3:0001 zvn15:0001 zvn20:0002 zvn200:0003\n"
    "                     kkm:00000001 with sample products, accounting and tapes.\n"
    "  --load model=file  fills the model's memory from a raw image before serving;\n"
    "                     a file of another size is refused\n"
    "  --save model=file  writes the model's memory to the file when zvnsim is stopped\n"
    "                     (an image for --load: zvnsim --save zvn3:0001=base.img, Ctrl-C)\n"
    "  --scan model=code  sets the bar code scanned last at the model's device\n"
    "  --help             prints this text\n"
    "\n"
    "While it serves, a line \"scan CODE\" on standard input sets the last scanned code\n"
    "at every device, \"scan MODEL CODE\" at one.\n";

// A bad argument: what was wrong, then how zvnsim is called.
int Usage(const std::string &why)
{
    // Exit code 2 marks a wrong call, apart from 1 for failures while loading, opening the pty or
    // saving.
    std::fprintf(stderr, "zvnsim: %s\n%s", why.c_str(), kUsage);
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> specs;
    std::vector<elv::sim::MemoryBinding> loads, saves;
    std::vector<std::pair<std::string, std::string>> scans; // model, code
    for (int i = 1; i < argc; ++i) {
        // Arguments are taken left to right, so a bad option before --help returns first; --help
        // reached first prints the usage and exits 0.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--scan") == 0) {
            std::string model, code;
            // ++i takes the next argument as the value, so a --scan at the end of the command line
            // is refused.
            if (i + 1 >= argc || !elv::sim::ParseScanOption(argv[++i], model, code))
                return Usage("--scan takes model=code");
            scans.emplace_back(model, code);
            continue;
        }
        const bool load = std::strcmp(argv[i], "--load") == 0;
        if (load || std::strcmp(argv[i], "--save") == 0) {
            elv::sim::MemoryBinding b;
            if (i + 1 >= argc || !elv::sim::ParseMemoryBinding(argv[++i], b))
                return Usage("--load and --save take model=file");
            (load ? loads : saves).push_back(b);
        } else if (argv[i][0] == '-') {
            // Any other word starting with '-' is refused; everything else is a model text,
            // checked by MakeModel below.
            return Usage(std::string("unknown option \"") + argv[i] + "\"");
        } else {
            specs.emplace_back(argv[i]);
        }
    }
    // Without models named, one of each family with sample data in its memory.
    const bool sample = specs.empty();
    if (sample)
        specs = elv::sim::DefaultModelTexts();
    std::vector<std::unique_ptr<elv::sim::DeviceModel>> models;
    std::vector<std::string> names;
    for (const std::string &s : specs) {
        std::string name;
        auto m = elv::sim::MakeModel(s, &name);
        if (!m)
            return Usage("unknown model \"" + s + "\": a type, \":\" and the device number of "
                         "four digits (zvn3:0001), of eight for kkm (kkm:00000001)");
        // The sample goes in only when no models were named, and FillSample's false, for a model
        // it has no sample for, is ignored.
        if (sample)
            elv::sim::FillSample(*m);
        models.push_back(std::move(m));
        names.push_back(name);
    }
    std::vector<elv::sim::NamedModel> named;
    for (size_t i = 0; i < specs.size(); ++i)
        named.push_back({specs[i], models[i].get()});
    for (const auto &[model, code] : scans) {
        std::string error;
        // Command-line scans come after FillSample, so they replace the sample's last code.
        if (!elv::sim::ScanNamed(named, model, code, &error))
            return Usage(error);
    }
    // The stores each --load or --save names.
    auto bind = [&](const elv::sim::MemoryBinding &b, Binding &out) {
        // The first model whose text matches decides, and a model whose MemoryOf is empty counts
        // as not found.
        for (size_t i = 0; i < specs.size(); ++i)
            if (specs[i] == b.model) {
                out = {b, elv::sim::MemoryOf(*models[i])};
                return !out.stores.empty();
            }
        return false;
    };
    std::vector<Binding> toSave;
    // Loads and then saves are matched before the pty opens, so an unknown model in either is
    // refused before anything is served.
    for (const auto &list : {&loads, &saves})
        for (const elv::sim::MemoryBinding &b : *list) {
            Binding bound;
            if (!bind(b, bound))
                return Usage("no model \"" + b.model + "\" with a memory among those served");
            std::string error;
            if (list == &saves)
                toSave.push_back(bound);
            else if (!elv::sim::LoadMemory(bound.stores, b.path, &error)) {
                std::fprintf(stderr, "zvnsim: %s\n", error.c_str());
                return 1;
            }
        }
    elv::sim::PtyRunner runner;
    if (!runner.Open()) {
        std::perror("zvnsim: pseudo-terminal");
        return 1;
    }
    for (auto &m : models)
        runner.Attach(*m);
    // Started in the background of a terminal, a read of it would stop zvnsim
    // (SIGTTIN); ignored, the read fails and the input is no longer watched.
    std::signal(SIGTTIN, SIG_IGN);
    elv::sim::InputLines lines;
    // Input on descriptor 0 can arrive in any pieces; lines keeps a partial line between
    // callbacks, and a bad line is only reported, never fatal.
    runner.WatchInput(0, [&](const char *data, size_t size) {
        for (const std::string &line : lines.Feed(data, size)) {
            std::string error;
            if (!elv::sim::ApplyScanLine(named, line, &error))
                std::fprintf(stderr, "zvnsim: %s\n", error.c_str());
        }
    });
    // The path goes alone to stdout and is flushed at once, so a script reading the first line can
    // open the pty while zvnsim serves; device names go to stderr.
    std::printf("%s\n", runner.SlavePath().c_str());
    std::fflush(stdout);
    for (const std::string &n : names)
        std::fprintf(stderr, "zvnsim: %s\n", n.c_str());
    // A signal that comes before these handlers are set ends zvnsim the default way, without
    // saving.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    runner.Run(g_stop);
    int rc = 0;
    // Each --save is written in order after Run returns; one failure is reported but does not stop
    // the others, and only the exit code becomes 1.
    for (const Binding &b : toSave) {
        std::string error;
        if (!elv::sim::SaveMemory(b.stores, b.where.path, &error)) {
            std::fprintf(stderr, "zvnsim: %s\n", error.c_str());
            rc = 1;
        }
    }
    return rc;
}
