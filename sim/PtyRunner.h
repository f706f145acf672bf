#pragma once
// Runs device models on a pseudo-terminal in real time. The PC side opens the
// slave like a serial port; parity and speed do not travel over a pty, so the
// models see every character with an unknown ninth bit and speed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace elv::sim {

class PtyRunner : public IDeviceLine {
public:
    PtyRunner() = default;
    ~PtyRunner() override;
    PtyRunner(const PtyRunner &) = delete;
    PtyRunner &operator=(const PtyRunner &) = delete;

    // Opens the pty; false on failure. SlavePath() is the device to give the PC.
    bool Open();
    const std::string &SlavePath() const { return slavePath_; }
    void Attach(DeviceModel &model) { models_.push_back(&model); }
    // While Run serves the line it also hands what arrives on fd to onInput, on
    // the same thread; at the end of that input (or an error) it stops watching.
    void WatchInput(int fd, std::function<void(const char *data, size_t size)> onInput)
    {
        inputFd_ = fd;
        onInput_ = std::move(onInput);
    }
    // Serves the line until stop becomes true (checked at least every 50 ms).
    void Run(const std::atomic<bool> &stop);

    void Send(const DeviceModel &from, const std::vector<uint8_t> &bytes, uint64_t atUs,
              uint32_t gapUs) override;

private:
    struct Pending {
        uint64_t atUs;
        uint8_t value;
    };
    static uint64_t NowUs();
    int master_ = -1;
    int slave_ = -1; // kept open so that the master never sees a hang-up
    std::string slavePath_;
    std::vector<DeviceModel *> models_;
    std::vector<Pending> pending_; // in time order
    uint64_t txFree_ = 0;
    int inputFd_ = -1;
    std::function<void(const char *, size_t)> onInput_;
    void ReadInput();
};

} // namespace elv::sim
