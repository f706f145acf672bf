#pragma once
// One model per device family, with the memory a device keeps. The framing and
// the faults are the base classes'; a device command is added by answering its
// frame in Command.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel.h"
#include "ZvnReplies.h"

namespace elv::sim {

// Fixed-size records, by 0-based index.
class RecordStore {
public:
    RecordStore(int count, int size) : count_(count), size_(size), bytes_(size_t(count) * size) {}
    int Count() const { return count_; }
    int Size() const { return size_; }
    uint8_t *At(int index) { return bytes_.data() + size_t(index) * size_; }
    const uint8_t *At(int index) const { return bytes_.data() + size_t(index) * size_; }
    bool Has(int index) const { return index >= 0 && index < count_; }

private:
    int count_, size_;
    std::vector<uint8_t> bytes_;
};

// The sales of all control-tape blocks, one store of TKLSaleRecord: block 1's
// first, then block 2's and so on, each block owning as many as its purchase
// count says (up to the end marker). A sale beyond the store is not held.
constexpr int kKLSaleCapacity = 2048;
// Block k (0-based) as a TKLBlockInfo, and its sales put where the store keeps
// them; the blocks before it must be set already.
void SetKLBlock(RecordStore &blocks, RecordStore &sales, int k, uint16_t tape, uint8_t day,
                uint8_t month, uint8_t year, const std::vector<std::array<uint8_t, 5>> &blockSales);
// The first sale of block k in the store, or -1 when the block lies behind the
// end marker.
int KLFirstSale(const RecordStore &blocks, int k);

// ЗВН 1.5 and ЗВН 1.5в (weightFlag): 10416 baud, marker frames.
class Zvn15Model : public MarkerDevice {
public:
    explicit Zvn15Model(const std::string &number, bool weightFlag = false)
        : MarkerDevice(Bcd4(number)), weightFlag(weightFlag)
    {
    }
    bool weightFlag;
    RecordStore records{4096, 32};
    RecordStore uchet{4096, 4};     // little-endian BCD
    std::array<uint8_t, 16> lastBarcode = ShkReply16(""); // a TShkReply16, no code yet
    void Scan(const std::string &code); // sets lastBarcode (Zvn15Model.cpp)

protected:
    Reply Command(uint8_t cmd, uint16_t b, uint16_t c) override;
    Reply OnData(const std::vector<uint8_t> &data) override;

private:
    int writeIndex_ = -1; // first record of the page whose data phase is awaited
};

// ЗВН 2.0: 19200 baud.
class Zvn20Model : public ParityDevice {
public:
    explicit Zvn20Model(const std::string &number) : ParityDevice(uint8_t(Bcd4(number)), 19200) {}
    RecordStore records{4096, 24};
    RecordStore uchet{4096, 4}; // big-endian thousandths
    std::array<uint8_t, 16> lastBarcode = ShkReply16("");
    bool kkmLocked = false;
    bool damaged = false; // record reads answer status 2
    void Scan(const std::string &code); // sets lastBarcode (Zvn20Model.cpp)

protected:
    Reply Command(const std::vector<uint8_t> &frame) override;
};

// ЗВН 3 and ЗВН 3+ (plus): the speed chosen on the device.
class Zvn3Model : public ParityDevice {
public:
    Zvn3Model(const std::string &number, bool plus = false, uint32_t baud = 9600)
        : ParityDevice(uint8_t(Bcd4(number)), baud), plus(plus), records(plus ? 12288 : 4096, 32),
          uchet(plus ? 12288 : 4096, 4), klBlocks(plus ? 8 : 18, 7), klSales(kKLSaleCapacity, 5)
    {
        ClearKL();
    }
    bool plus;
    RecordStore records;
    RecordStore uchet;    // big-endian BCD
    RecordStore klBlocks; // TKLBlockInfo by block
    RecordStore klSales;  // TKLSaleRecord, see kKLSaleCapacity
    bool klMemory = true; // without it the clear command is not acknowledged
    // The 12 characters of the TShkReply13, "0"-padded; the reply adds the checksum.
    std::array<uint8_t, 12> lastBarcode = PaddedCode12("");
    void Scan(const std::string &code) { lastBarcode = PaddedCode12(code); }
    // An open tape without sales, the end marker behind it (Zvn3Family.cpp).
    void ClearKL();

protected:
    Reply Command(const std::vector<uint8_t> &frame) override;
};

// ЗВН 200: echoes 00h while it is busy (Faults::echoZeros).
class Zvn200Model : public ParityDevice {
public:
    explicit Zvn200Model(const std::string &number, uint32_t baud = 9600)
        : ParityDevice(uint8_t(Bcd4(number)), baud)
    {
        ClearKL();
    }
    RecordStore records{11234, 35};
    RecordStore uchet{11234, 4};
    RecordStore klBlocks{8, 7};
    RecordStore klSales{kKLSaleCapacity, 5};
    std::array<uint8_t, 12> lastBarcode = PaddedCode12(""); // as Zvn3Model's
    void Scan(const std::string &code) { lastBarcode = PaddedCode12(code); }
    void ClearKL();

protected:
    Reply Command(const std::vector<uint8_t> &frame) override;
};

// The cash register ЭЛВ-200Ф: 9600 baud, address 255 minus the BCD of digits 7-8.
class KkmModel : public ParityDevice {
public:
    explicit KkmModel(const std::string &number8)
        : ParityDevice(uint8_t(255 - (Bcd4(number8.size() >= 8 ? number8.substr(4, 4) : "0001") & 0xFF)),
                       9600)
    {
        Scan("");
    }
    RecordStore records{4000, 32};
    RecordStore uchet{4000, 4};
    static constexpr size_t kLastBarcodeAt = 0x2AD9;
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000); // last bar code at 2AD9h
    // The 12 characters at kLastBarcodeAt, "0"-padded as the ЗВН models keep them.
    void Scan(const std::string &code);

protected:
    Reply Command(const std::vector<uint8_t> &frame) override; // KkmModel.cpp
};

// The code scanned last at a model's device, as Scan of its model keeps it;
// false for a model that keeps none.
bool ScanAt(DeviceModel &model, const std::string &code);

// Builds a model from a text such as "zvn3:0012", "zvn3plus:0012:19200",
// "zvn200:0001", "zvn20:0003", "zvn15:0004", "zvn15v:0005", "kkm:00000001".
// nullptr for a text it does not know.
std::unique_ptr<DeviceModel> MakeModel(const std::string &text, std::string *description = nullptr);

} // namespace elv::sim
