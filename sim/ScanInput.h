#pragma once
// zvnsim's bar codes: "--scan model=code" on its command line and "scan" lines on
// its standard input, so that an operator can try the bar-code window by hand.
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace elv::sim {

// A model as zvnsim knows it: its text on the command line (zvn3:0001) and itself.
struct NamedModel {
    std::string text;
    DeviceModel *model;
};

// A bar code as typed: printable ASCII, no blanks, at least one character.
bool ValidScanCode(const std::string &code);

// "model=code"; false when either is missing or the code is not valid.
bool ParseScanOption(const std::string &text, std::string &model, std::string &code);

// Sets the code scanned last at the model given by its text; false with a message
// in *error when there is no such model or the code is not valid.
bool ScanNamed(const std::vector<NamedModel> &models, const std::string &model,
               const std::string &code, std::string *error);

// One input line: "scan CODE" for every device, "scan MODEL CODE" for one. Blank
// lines are ignored; anything else is refused with a message in *error.
bool ApplyScanLine(const std::vector<NamedModel> &models, const std::string &line,
                   std::string *error);

// Splits bytes as they come into lines (LF or CR LF). A line longer than
// kMaxLine is dropped whole, so input without line ends cannot grow it.
class InputLines {
public:
    static constexpr size_t kMaxLine = 1024;
    std::vector<std::string> Feed(const char *data, size_t size);

private:
    std::string partial_;
    bool dropping_ = false;
};

} // namespace elv::sim
