#pragma once
// Device models that tell a test when they answer a frame, so that a fault can
// be switched on in the middle of a job.
#include <functional>
#include <vector>

#include "Models.h"

namespace elv::test {

// A family model that calls a hook with every frame it answers (n counts from 1).
template <typename Model>
class Hooked : public Model {
public:
    using Model::Model;
    std::function<void(int n)> hook;
    int frames = 0;

protected:
    sim::Reply Command(const std::vector<uint8_t> &frame) override
    {
        ++frames;
        if (hook)
            hook(frames);
        return Model::Command(frame);
    }
};

// The same for ЗВН 1.5: every marker frame; onData may change a data phase's reply.
class HookedZvn15 : public sim::Zvn15Model {
public:
    using Zvn15Model::Zvn15Model;
    std::function<void(int n)> hook;
    std::function<void(sim::Reply &)> onData;
    int frames = 0;

protected:
    sim::Reply Command(uint8_t cmd, uint16_t b, uint16_t c) override
    {
        ++frames;
        if (hook)
            hook(frames);
        return Zvn15Model::Command(cmd, b, c);
    }
    sim::Reply OnData(const std::vector<uint8_t> &data) override
    {
        sim::Reply r = Zvn15Model::OnData(data);
        if (onData)
            onData(r);
        return r;
    }
};

} // namespace elv::test
