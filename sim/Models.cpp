/*
 * Builds device models from their command-line text and passes a scanned code on to the family
 * model behind a DeviceModel. MakeModel splits "kind:number[:baud]", checks the digits, then picks
 * the family class and the name used in the description. ScanAt reaches each family's own Scan
 * through dynamic_cast, since DeviceModel has none.
 */
#include "Models.h"

#include <cctype>

namespace elv::sim {
namespace {

// True only when s has exactly n characters and each is a decimal digit; the unsigned char cast
// keeps isdigit defined for bytes above 127.
bool Digits(const std::string &s, size_t n)
{
    if (s.size() != n)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

// A model outside the five families tested is left untouched and gives false.
bool ScanAt(DeviceModel &model, const std::string &code)
{
    if (auto *m = dynamic_cast<Zvn15Model *>(&model))
        m->Scan(code);
    else if (auto *m = dynamic_cast<Zvn20Model *>(&model))
        m->Scan(code);
    else if (auto *m = dynamic_cast<Zvn3Model *>(&model))
        m->Scan(code);
    else if (auto *m = dynamic_cast<Zvn200Model *>(&model))
        m->Scan(code);
    else if (auto *m = dynamic_cast<KkmModel *>(&model))
        m->Scan(code);
    else
        return false;
    return true;
}

std::unique_ptr<DeviceModel> MakeModel(const std::string &text, std::string *description)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return nullptr;
    const std::string kind = text.substr(0, colon);
    std::string number = text.substr(colon + 1);
    // Only ЗВН 3, 3+ and 200 are built with this speed; the other kinds use their own fixed speed,
    // whatever the text gives.
    uint32_t baud = 9600;
    // A second colon brings a speed: "zvn3plus:0012:19200" leaves the number "0012" and baud
    // 19200. At most six digits are taken, so stoul cannot overflow, and "zvn3:0012:" gives
    // nullptr.
    if (const size_t c2 = number.find(':'); c2 != std::string::npos) {
        const std::string b = number.substr(c2 + 1);
        number.resize(c2);
        if (b.empty() || b.size() > 6 || !Digits(b, b.size()))
            return nullptr;
        baud = uint32_t(std::stoul(b));
    }
    std::unique_ptr<DeviceModel> m;
    std::string name;
    // The cash register needs eight digits and every other kind four; an unknown kind gives
    // nullptr only once its number has passed the four-digit check.
    if (kind == "kkm") {
        if (!Digits(number, 8))
            return nullptr;
        m = std::make_unique<KkmModel>(number);
        name = "ККМ ЭЛВ-200Ф";
    } else {
        if (!Digits(number, 4))
            return nullptr;
        if (kind == "zvn15") {
            m = std::make_unique<Zvn15Model>(number, false);
            name = "ЗВН 1.5";
        } else if (kind == "zvn15v") {
            m = std::make_unique<Zvn15Model>(number, true);
            name = "ЗВН 1.5в";
        } else if (kind == "zvn20") {
            m = std::make_unique<Zvn20Model>(number);
            name = "ЗВН 2.0";
        } else if (kind == "zvn3") {
            m = std::make_unique<Zvn3Model>(number, false, baud);
            name = "ЗВН 3";
        } else if (kind == "zvn3plus") {
            m = std::make_unique<Zvn3Model>(number, true, baud);
            name = "ЗВН 3+";
        } else if (kind == "zvn200") {
            m = std::make_unique<Zvn200Model>(number, baud);
            name = "ЗВН 200";
        } else {
            return nullptr;
        }
    }
    if (description)
        *description = name + " " + number;
    return m;
}

} // namespace elv::sim
