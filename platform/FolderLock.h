#pragma once
// One program on a program folder at a time: two on one folder would write its
// settings and base files over each other's. The kernel releases the lock
// however the holder ends, so a killed program never keeps the next one out.
#include <string>

namespace elv {

class FolderLock {
public:
    // Takes the lock on folder at once, without waiting for it.
    explicit FolderLock(const std::string &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Another process holds the folder. A folder where no lock can be had at
    // all (a file system without locks) counts as free.
    bool HeldByAnother() const { return heldByAnother_; }

    // The lock file beside the settings file.
    static constexpr const char *kFileName = "ELVBase.lock";

private:
    int file_ = -1;
    int folder_ = -1;
    bool heldByAnother_ = false;
};

} // namespace elv
