#pragma once
// What zvnsim serves when it is started without naming models: one device of
// each family, each with a few products, accounting, control tapes where the
// device keeps them, and a last scanned code, so that a first try shows data.
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace elv::sim {

// The model texts zvnsim runs without arguments.
const std::vector<std::string> &DefaultModelTexts();

// The sample products of every default device, in record order from record 1.
struct SampleProduct {
    const char *name;
    const char *price;
    int section;
    const char *code; // 12 digits; empty for the weight good, whose code is its label's weight form
    bool weight;
    int uchetThousandths;
};
const std::vector<SampleProduct> &SampleProducts();
// The weight label scanned last at every default device, of the weight good.
extern const char kSampleLastCode[];

// Fills a model's memory with the sample; false for a model it has none for.
bool FillSample(DeviceModel &model);

} // namespace elv::sim
