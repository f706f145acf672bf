#include "FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elv {
namespace {

// The lock file, opened without blocking and without following a link, and
// kept only when it is a regular file: a FIFO or link planted under its name
// neither holds the start nor leads anywhere. Where the folder may not be
// written, a lock file made there before is locked read-only.
int OpenLockFile(const std::string &path)
{
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.c_str(), O_RDONLY | kFlags);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// False when another process holds it; a descriptor that cannot be locked at
// all (none, or a file system without flock) is passed over.
bool Lock(int &fd)
{
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return !held;
}

} // namespace

FolderLock::FolderLock(const std::string &folder)
{
    // Both locks: the folder itself holds where no lock file can be made (a
    // read-only folder, a name taken by something else), the file where a
    // directory cannot be locked (a network file system); a program that got
    // only one of them still keeps out one that gets the other.
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    file_ = OpenLockFile(dir + '/' + kFileName);
    folder_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    const bool fileFree = Lock(file_);
    const bool folderFree = Lock(folder_);
    heldByAnother_ = !fileFree || !folderFree;
}

FolderLock::~FolderLock()
{
    // The lock file stays: removing it would let a program that opened it just
    // before lock a file that is no longer the folder's.
    if (file_ >= 0)
        ::close(file_);
    if (folder_ >= 0)
        ::close(folder_);
}

} // namespace elv
