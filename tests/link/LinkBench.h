#pragma once
// A port opened at start on a simulated line in virtual time, with scripted
// dialogs; the device models are attached by each test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Dialogs.h"
#include "Frames.h"
#include "Port.h"
#include "SimLine.h"
#include "TInit_Comm.h"

namespace elv::test {

class LinkBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
    }
    void TearDown() override
    {
        comm->ResetPort();
        comm.reset();
    }
    // Puts a device on the line and makes it the active base's: its numbers give the
    // addresses and its type the line settings.
    void Connect(sim::DeviceModel &dev, const char *zvn, const char *kkm, const char *type)
    {
        sim.line.Attach(dev);
        SetDeviceAddresses(zvn, kkm);
        ApplyLineSettings(QString::fromUtf8(type), false);
    }
    // Virtual milliseconds since a moment taken with NowUs().
    double MsSince(uint64_t startUs) const { return double(sim.clock.NowUs() - startUs) / 1000.0; }
    std::vector<uint8_t> Sent() const { return sim.line.SentBytes(); }
    // The characters sent, from index from on, as (value, ninth bit).
    std::vector<std::pair<uint8_t, sim::NinthBit>> SentWithBits(size_t from = 0) const
    {
        std::vector<std::pair<uint8_t, sim::NinthBit>> v;
        for (size_t i = from; i < sim.line.sent.size(); ++i)
            v.emplace_back(sim.line.sent[i].value, sim.line.sent[i].bit);
        return v;
    }

    sim::SimBench sim;
    ScriptedDialogs dialogs;
    std::unique_ptr<TInit_Comm> comm;
};

using Bytes = std::vector<uint8_t>;

} // namespace elv::test
