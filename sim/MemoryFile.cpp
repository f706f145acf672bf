/*
 * Maps a device model to the record stores it keeps and moves those stores to and from a raw image
 * file, each store's records back to back in the order MemoryOf gives them. ImageSize is the exact
 * length a file must have. LoadMemory checks that length before copying anything, so a short or
 * long file leaves the stores as they were. SaveMemory writes to a temporary file and renames it
 * over the target. ParseMemoryBinding splits the "model=file" text of the command-line options.
 */
#include "MemoryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace elv::sim {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

bool Fail(std::string *error, const std::string &path, const std::string &what)
{
    if (error)
        *error = path + ": " + what;
    return false;
}

size_t StoreBytes(const RecordStore &s) { return size_t(s.Count()) * size_t(s.Size()); }

} // namespace

// The order of each returned list is the image layout: records, then the accounting area, then for
// ЗВН 3 and ЗВН 200 the tape blocks and the sales; reordering it makes existing images load into
// the wrong stores.
std::vector<RecordStore *> MemoryOf(DeviceModel &model)
{
    if (auto *m = dynamic_cast<Zvn15Model *>(&model))
        return {&m->records, &m->uchet};
    if (auto *m = dynamic_cast<Zvn20Model *>(&model))
        return {&m->records, &m->uchet};
    if (auto *m = dynamic_cast<Zvn3Model *>(&model))
        return {&m->records, &m->uchet, &m->klBlocks, &m->klSales};
    if (auto *m = dynamic_cast<Zvn200Model *>(&model))
        return {&m->records, &m->uchet, &m->klBlocks, &m->klSales};
    if (auto *m = dynamic_cast<KkmModel *>(&model))
        return {&m->records, &m->uchet};
    return {};
}

size_t ImageSize(const std::vector<RecordStore *> &stores)
{
    size_t n = 0;
    for (const RecordStore *s : stores)
        n += StoreBytes(*s);
    return n;
}

bool LoadMemory(const std::vector<RecordStore *> &stores, const std::string &path,
                std::string *error)
{
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return Fail(error, path, std::strerror(errno));
    const size_t size = ImageSize(stores);
    // One byte more than the image is asked for, so that a longer file shows: with an image of 100
    // bytes, a 101-byte file reads 101 and fails as longer, while a 100-byte file reads exactly
    // 100.
    std::vector<uint8_t> image(size + 1);
    const size_t got = std::fread(image.data(), 1, image.size(), f.get());
    if (std::ferror(f.get()))
        return Fail(error, path, "read error");
    if (got != size)
        return Fail(error, path,
                    "image of " + std::to_string(size) + " bytes expected" +
                        (got > size ? ", the file is longer" : ", got " + std::to_string(got)));
    size_t at = 0;
    for (RecordStore *s : stores) {
        // A store without records is skipped, so At(0) is never taken of an empty store; its size
        // of zero still leaves the offset unchanged.
        if (s->Count() > 0)
            std::memcpy(s->At(0), image.data() + at, StoreBytes(*s));
        at += StoreBytes(*s);
    }
    return true;
}

bool SaveMemory(const std::vector<RecordStore *> &stores, const std::string &path,
                std::string *error)
{
    // Written beside the file and renamed, so a failed save keeps the old image.
    const std::string temp = path + ".tmp";
    File f(std::fopen(temp.c_str(), "wb"), &std::fclose);
    if (!f)
        return Fail(error, temp, std::strerror(errno));
    for (const RecordStore *s : stores)
        if (s->Count() > 0 && std::fwrite(s->At(0), 1, StoreBytes(*s), f.get()) != StoreBytes(*s)) {
            f.reset();
            std::remove(temp.c_str());
            return Fail(error, temp, "write error");
        }
    // The FILE is released and closed here, so that the result of fclose, which reports buffered
    // data that could not be written, can be checked; the deleter would discard it.
    if (std::fclose(f.release()) != 0) {
        std::remove(temp.c_str());
        return Fail(error, temp, "write error");
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // errno is taken before remove, which may change it.
        const std::string why = std::strerror(errno);
        std::remove(temp.c_str());
        return Fail(error, path, why);
    }
    return true;
}

bool ParseMemoryBinding(const std::string &text, MemoryBinding &binding)
{
    const size_t eq = text.find('=');
    // Rejects a text without '=', with an empty model or with an empty path; the split is at the
    // first '=', so "zvn3:0001=a=b" gives the path "a=b".
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return false;
    binding.model = text.substr(0, eq);
    binding.path = text.substr(eq + 1);
    return true;
}

} // namespace elv::sim
