/*
 * Turns typed bar codes into device scans. ParseScanOption splits a command-line "model=code".
 * ApplyScanLine splits an input line into words and hands each scan to ScanNamed. ScanNamed checks
 * the code with ValidScanCode and passes it to ScanAt of the model whose text matches exactly.
 * InputLines comes before ApplyScanLine: it cuts raw input bytes into lines and carries a partial
 * line over from one Feed call to the next.
 */
#include "ScanInput.h"

#include <sstream>

#include "Models.h"

namespace elv::sim {

bool ValidScanCode(const std::string &code)
{
    if (code.empty())
        return false;
    for (char c : code)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

bool ParseScanOption(const std::string &text, std::string &model, std::string &code)
{
    const size_t eq = text.find('=');
    // An '=' at position 0 means an empty model. Only the first '=' splits, so "a=b=c" gives model
    // "a" and code "b=c"; "a=" gives an empty code, which ValidScanCode refuses.
    if (eq == std::string::npos || eq == 0)
        return false;
    model = text.substr(0, eq);
    code = text.substr(eq + 1);
    return ValidScanCode(code);
}

bool ScanNamed(const std::vector<NamedModel> &models, const std::string &model,
               const std::string &code, std::string *error)
{
    auto fail = [error](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!ValidScanCode(code))
        return fail("not a bar code: \"" + code + "\"");
    for (const NamedModel &m : models)
        if (m.text == model)
            return ScanAt(*m.model, code) || fail("\"" + model + "\" keeps no bar code");
    return fail("no model \"" + model + "\"");
}

bool ApplyScanLine(const std::vector<NamedModel> &models, const std::string &line,
                   std::string *error)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return true;
    if (words[0] == "scan" && words.size() == 2) {
        // Models are scanned in turn and the first refusal stops the loop, so models before it
        // keep the new code and models after it keep their old one.
        for (const NamedModel &m : models)
            if (!ScanNamed(models, m.text, words[1], error))
                return false;
        return true;
    }
    if (words[0] == "scan" && words.size() == 3)
        return ScanNamed(models, words[1], words[2], error);
    if (error)
        *error = "expected \"scan CODE\" or \"scan MODEL CODE\"";
    return false;
}

std::vector<std::string> InputLines::Feed(const char *data, size_t size)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            // Once a line grows past kMaxLine, everything up to its LF is skipped and no line is
            // returned for it; the LF ends the dropping. A line of 1024 characters is kept, and
            // one of 1025 is dropped.
            if (!dropping_) {
                if (!partial_.empty() && partial_.back() == '\r')
                    partial_.pop_back();
                lines.push_back(partial_);
            }
            partial_.clear();
            dropping_ = false;
        } else if (!dropping_) {
            partial_ += c;
            if (partial_.size() > kMaxLine) {
                partial_.clear();
                dropping_ = true;
            }
        }
    }
    return lines;
}

} // namespace elv::sim
