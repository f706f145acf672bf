#pragma once
// A model's memory as a raw image file: its record stores one after the other,
// each as its records in index order, nothing else (no header). A file is
// loaded only when its size is exactly that of the model's stores.
#include <string>
#include <vector>

#include "Models.h"

namespace elv::sim {

// The stores of a model, in image order; empty for a model without one.
std::vector<RecordStore *> MemoryOf(DeviceModel &model);
// Size in bytes of the image of these stores.
size_t ImageSize(const std::vector<RecordStore *> &stores);

// False with a message in *error when the file cannot be read or written, or
// its size does not match; a failed load leaves the stores as they were.
bool LoadMemory(const std::vector<RecordStore *> &stores, const std::string &path,
                std::string *error = nullptr);
bool SaveMemory(const std::vector<RecordStore *> &stores, const std::string &path,
                std::string *error = nullptr);

// "model=file" of the zvnsim options --load and --save; model is the model's text
// as given on the command line (e.g. zvn15:0001).
struct MemoryBinding {
    std::string model;
    std::string path;
};
bool ParseMemoryBinding(const std::string &text, MemoryBinding &binding);

} // namespace elv::sim
