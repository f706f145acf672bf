#pragma once
// A subject measured against its yardstick in the same run: the two are timed in
// turn, round after round (the order swapped every round), so that a machine
// busy with other work slows both alike. Reports the median of each, their
// ratio and the machine's load average.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace elv::bench {

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// One timed run of a side in seconds; a side returns false when it failed.
inline bool TimeOnce(const std::function<bool()> &side, std::vector<double> &times)
{
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = side();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return ok;
}

// The machine's load average beside the figures, so that a run on a busy
// machine shows as one.
inline void RecordLoad(benchmark::State &state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load1"] = load[0];
}

// Counters in milliseconds (unit 1e3) or microseconds (1e6); per is the number
// of operations in one run of a side, so that the figures are per operation.
inline void Paired(benchmark::State &state, int rounds, const std::function<bool()> &yardstick,
                   const std::function<bool()> &subject, double unit = 1e3, double per = 1)
{
    std::vector<double> y, s;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            const bool ySide = r % 2 == 0;
            if (!TimeOnce(ySide ? yardstick : subject, ySide ? y : s) ||
                !TimeOnce(ySide ? subject : yardstick, ySide ? s : y)) {
                state.SkipWithError("a side failed");
                return;
            }
        }
    }
    const double my = Median(y), ms = Median(s);
    const char *u = unit == 1e6 ? "_us" : "_ms";
    state.counters[std::string("yardstick") + u] = my * unit / per;
    state.counters[std::string("subject") + u] = ms * unit / per;
    state.counters["ratio"] = my > 0 ? ms / my : 0;
    state.counters["pairs"] = double(y.size());
    RecordLoad(state);
}

} // namespace elv::bench
