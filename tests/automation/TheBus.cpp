#include "PrivateBus.h"

#include <gtest/gtest.h>

namespace elv::test {

namespace {

PrivateBus *g_bus = nullptr;

class BusEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete g_bus;
        g_bus = nullptr;
    }
};
const auto *const kBusEnvironment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

} // namespace

PrivateBus &TheBus()
{
    if (!g_bus) {
        g_bus = new PrivateBus();
        // The clients in this program read the registry the servers write.
        qputenv("ELVBASE_REGISTRY", g_bus->RegistryFile().toLocal8Bit());
        qputenv("XDG_DATA_HOME", g_bus->DataHome().toLocal8Bit());
    }
    return *g_bus;
}

} // namespace elv::test
