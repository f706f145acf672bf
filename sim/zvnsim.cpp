// zvnsim: device models on a pseudo-terminal, for running ELVBase without a
// device. Prints the pty's path alone on the first line, then serves it until
// it is stopped (SIGINT, SIGTERM).
//
//   zvnsim [model ...]      model: zvn15:NNNN zvn15v:NNNN zvn20:NNNN zvn3:NNNN[:baud]
//                                  zvn3plus:NNNN zvn200:NNNN kkm:NNNNNNNN
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Models.h"
#include "PtyRunner.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }
} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> specs(argv + 1, argv + argc);
    if (specs.empty())
        specs = {"zvn3:0001", "zvn15:0001", "zvn20:0002", "zvn200:0003", "kkm:00000001"};
    std::vector<std::unique_ptr<elv::sim::DeviceModel>> models;
    std::vector<std::string> names;
    for (const std::string &s : specs) {
        std::string name;
        auto m = elv::sim::MakeModel(s, &name);
        if (!m) {
            std::fprintf(stderr, "zvnsim: unknown model \"%s\"\n", s.c_str());
            return 2;
        }
        models.push_back(std::move(m));
        names.push_back(name);
    }
    elv::sim::PtyRunner runner;
    if (!runner.Open()) {
        std::perror("zvnsim: pseudo-terminal");
        return 1;
    }
    for (auto &m : models)
        runner.Attach(*m);
    std::printf("%s\n", runner.SlavePath().c_str());
    std::fflush(stdout);
    for (const std::string &n : names)
        std::fprintf(stderr, "zvnsim: %s\n", n.c_str());
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    runner.Run(g_stop);
    return 0;
}
