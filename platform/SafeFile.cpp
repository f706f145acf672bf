/*
 * Writes files whole or not at all and opens paths with care. WholeFile::Begin checks the target,
 * lets Sweep remove partial files of the same target that no writer holds, and has MakeBeside
 * create a locked partial file in the target's folder; Write appends to it; Commit gives it the
 * old file's mode and owner, syncs it, renames it over the target and syncs the folder. Abandon
 * unlinks the partial and closes the descriptor; it runs on every error, in the destructor and at
 * the start of Begin. Sweep removes a file only when the number in its name equals the inode it
 * opens and its lock is free. WriteWhole writes the target in place when its folder refuses a new
 * file.
 */
#include "SafeFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elv {

namespace {

// These two frame the inode digits of a partial name: for the target "a.reg" and inode 123 the
// partial is ".a.reg.ELVBase-123.tmp".
const char kMark[] = ".ELVBase-";
const char kEnd[] = ".tmp";

// "x" gives ".", "/x" gives "/" and "a/b/x" gives "a/b", so the partial lands in the target's own
// folder, where rename can move it over the target.
QByteArray Folder(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// With no slash lastIndexOf gives -1, so mid(0) returns the whole path.
QByteArray Leaf(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray Join(const QByteArray &folder, const QByteArray &leaf)
{
    // Keeps a single slash when Folder returned "/".
    return folder.endsWith('/') ? folder + leaf : folder + '/' + leaf;
}

QByteArray PartialLeaf(const QByteArray &finalLeaf, const QByteArray &tag)
{
    return '.' + finalLeaf + kMark + tag + kEnd;
}

// The inode number a partial name of finalLeaf carries; 0 when it is none.
quint64 PartialInode(const QByteArray &leaf, const QByteArray &finalLeaf)
{
    const QByteArray head = '.' + finalLeaf + kMark;
    if (!leaf.startsWith(head) || !leaf.endsWith(kEnd))
        return 0;
    // The digits sit between head and kEnd; sizeof kEnd - 1 leaves out the terminating NUL, so
    // four characters are cut from the end.
    const QByteArray digits = leaf.mid(head.size(), leaf.size() - head.size() - int(sizeof kEnd - 1));
    // Refuses an empty number, one longer than the 20 digits of the largest quint64, and a leading
    // zero, so each inode has one spelling and 0 can mean "no partial name".
    if (digits.isEmpty() || digits.size() > 20 || digits[0] == '0')
        return 0;
    quint64 v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + quint64(c - '0');
    }
    return v;
}

mode_t NewFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once; with a
    // umask of 022 the result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Loops over short writes and retries EINTR; a write that returns 0 is reported as ENOSPC; err is
// set only on failure.
bool WriteAll(int fd, const char *data, qint64 size, int &err)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Kind of an existing path as a writer sees it: 0 for a regular file or none.
int WriteTargetError(const QByteArray &path, struct stat &st, bool &exists)
{
    exists = false;
    // lstat sees a link itself, so it is reported as ELOOP instead of being followed; a missing
    // path is no error and leaves exists false.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    exists = true;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return kNotRegularFile;
    return 0;
}

// Goes through the partial files of finalLeafs in folder: those nobody holds are
// removed; busy tells whether a live writer holds one.
int Sweep(const QByteArray &folder, const QList<QByteArray> &finalLeafs, bool *busy)
{
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return 0;
    int removed = 0;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray leaf(e->d_name);
        quint64 ino = 0;
        // The first final name whose pattern the entry matches gives the inode.
        for (const QByteArray &f : finalLeafs)
            if ((ino = PartialInode(leaf, f)) != 0)
                break;
        if (ino == 0)
            continue;
        const QByteArray path = Join(folder, leaf);
        // O_NOFOLLOW and O_NONBLOCK keep a link under a partial name from being followed and a
        // FIFO from blocking the open.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only a regular file whose inode is the number in its own name is touched, so a file
        // merely named alike is left alone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_ino) == ino) {
            // MakeBeside locks a partial before it has this name, so a lock that cannot be taken
            // means a live writer holds it.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (busy)
                    *busy = true;
            } else {
                // Still the same file under that name when it goes.
                struct stat now {};
                if (::lstat(path.constData(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev &&
                    ::unlink(path.constData()) == 0)
                    ++removed;
            }
        }
        ::close(fd);
    }
    ::closedir(d);
    // busy is only ever set to true here; the caller starts it false.
    return removed;
}

} // namespace

QString FileErrorText(int err)
{
    // kNotRegularFile is negative and has no strerror text, so it gets a fixed one.
    if (err == kNotRegularFile)
        return QStringLiteral("не обычный файл");
    return QString::fromLocal8Bit(std::strerror(err));
}

bool IsPartialName(const QString &name, const QString &finalName)
{
    // Checks the shape of the name only, not the inode.
    return PartialInode(QFile::encodeName(name), QFile::encodeName(finalName)) != 0;
}

int RemoveLeftovers(const QString &folder, const QStringList &finalNames)
{
    QList<QByteArray> leafs;
    for (const QString &n : finalNames)
        leafs << QFile::encodeName(n);
    return Sweep(QFile::encodeName(folder), leafs, nullptr);
}

// The path is kept in the local 8-bit encoding for the system calls; nothing is opened until
// Begin.
WholeFile::WholeFile(const QString &path, Sharing sharing) : path_(QFile::encodeName(path)), sharing_(sharing) {}

WholeFile::~WholeFile() { Abandon(); }

int WholeFile::MakeBeside()
{
    const QByteArray folder = Folder(path_);
    const QByteArray leaf = Leaf(path_);
    // A file without a name first, named only once it is locked; a kill before
    // that leaves nothing.
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct stat st {};
        char self[64];
        // linkat with AT_SYMLINK_FOLLOW on this /proc path gives the nameless file a name in the
        // folder.
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0) {
            const QByteArray name = Join(folder, PartialLeaf(leaf, QByteArray::number(quint64(st.st_ino))));
            if (::linkat(AT_FDCWD, self, AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                fd_ = fd;
                partial_ = name;
                return 0;
            }
        }
        ::close(fd);
    } else if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT || errno == ENOTDIR) {
        return errno;
    }
    // A file system without nameless files: a provisional name, locked, then
    // the name of its inode.
    static std::atomic<unsigned> counter{0};
    const QByteArray provisional =
        Join(folder, '.' + leaf + ".ELVBase~" + QByteArray::number(qint64(::getpid())) + '-' +
                         QByteArray::number(counter++) + kEnd);
    fd = ::open(provisional.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    struct stat st {};
    int err = 0;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0)
        err = errno;
    const QByteArray name = Join(folder, PartialLeaf(leaf, QByteArray::number(quint64(st.st_ino))));
    if (!err && ::rename(provisional.constData(), name.constData()) != 0)
        err = errno;
    // On failure the provisional name is what gets removed, since the rename did not happen.
    if (err) {
        ::unlink(provisional.constData());
        ::close(fd);
        return err;
    }
    fd_ = fd;
    partial_ = name;
    return 0;
}

int WholeFile::Begin()
{
    // Any version already begun is dropped first; error_ then holds this call's result, which
    // Write and Commit report.
    Abandon();
    error_ = 0;
    struct stat st {};
    bool exists = false;
    if (const int err = WriteTargetError(path_, st, exists))
        return error_ = err;
    // A file that may not be written keeps its content: renaming over it would
    // not ask.
    if (exists && ::faccessat(AT_FDCWD, path_.constData(), W_OK, AT_EACCESS) != 0)
        return error_ = errno;
    bool busy = false;
    // Shared writers go on while another holds a partial, since each has its own inode-named file.
    Sweep(Folder(path_), {Leaf(path_)}, &busy);
    if (busy && sharing_ == Exclusive)
        return error_ = EBUSY;
    return error_ = MakeBeside();
}

int WholeFile::Write(const char *data, qint64 size)
{
    // No descriptor means Begin failed or was never called, or the version was already committed
    // or abandoned.
    if (fd_ < 0)
        return error_ ? error_ : EBADF;
    // error_ is sticky: after the first failure nothing more is written.
    if (!error_)
        WriteAll(fd_, data, size, error_);
    return error_;
}

int WholeFile::Commit()
{
    if (fd_ < 0)
        return error_ ? error_ : EBADF;
    if (!error_) {
        struct stat old {};
        bool exists = false;
        // The target is checked again, as it may have become a link or a folder since Begin.
        error_ = WriteTargetError(path_, old, exists);
        if (!error_) {
            // An existing file passes on its permission bits including setuid, setgid and sticky;
            // a new one gets 0666 less the umask.
            if (::fchmod(fd_, exists ? old.st_mode & 07777 : NewFileMode()) != 0)
                error_ = errno;
            if (!error_ && exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
                (void)!::fchown(fd_, old.st_uid, old.st_gid); // keeps the owner where it may
            // The data reaches the disk before the rename, so the target's name never points at a
            // file whose content is not yet written.
            if (!error_ && ::fsync(fd_) != 0)
                error_ = errno;
            if (!error_ && ::rename(partial_.constData(), path_.constData()) != 0)
                error_ = errno;
        }
    }
    if (error_) {
        const int err = error_;
        // Abandon unlinks the partial; the target was not replaced.
        Abandon();
        return error_ = err;
    }
    // After the rename the partial's name is the target's, so it is cleared to keep Abandon from
    // unlinking it.
    partial_.clear();
    // The new name lasts too.
    const int dir = ::open(Folder(path_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    const int err = ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    // On Linux the descriptor is released even when close reports EINTR, so that counts as
    // success.
    return err == EINTR ? 0 : err;
}

void WholeFile::Abandon()
{
    // Both fields are reset, so calling this again does nothing.
    if (!partial_.isEmpty())
        ::unlink(partial_.constData());
    partial_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int WriteWhole(const QString &path, const QByteArray &bytes, bool *began)
{
    if (began)
        *began = false;
    WholeFile f(path);
    int err = f.Begin();
    if (err == EACCES || err == EPERM || err == EROFS) {
        // A writable file in a folder that takes no new file is written in
        // place; the space is taken first, so a full disk fails before any
        // byte of it changes.
        const QByteArray name = QFile::encodeName(path);
        // Opened without O_TRUNC, so the content stays as it was until the writes start.
        const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // When the in-place write cannot start, the error of Begin is returned and began stays
        // false.
        if (fd < 0)
            return err;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return err;
        }
        if (began)
            *began = true;
        err = 0;
        // posix_fallocate returns its error number instead of setting errno; for empty bytes the
        // file is only truncated to zero.
        if (!bytes.isEmpty() && (err = ::posix_fallocate(fd, 0, off_t(bytes.size()))) != 0) {
        } else if (!WriteAll(fd, bytes.constData(), bytes.size(), err)) {
        } else if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
            err = errno;
        }
        if (::close(fd) != 0 && !err && errno != EINTR)
            err = errno;
        return err;
    }
    if (err)
        return err;
    if (began)
        *began = true;
    if ((err = f.Write(bytes)) != 0)
        return err;
    return f.Commit();
}

int OpenRegularForReading(const QString &path, int &err)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, as reading allows.
    if (::stat(name.constData(), &st) != 0) {
        err = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        return -1;
    }
    // O_NONBLOCK keeps a FIFO swapped in after the stat from blocking this open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    // Replaced by something else since it was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    err = 0;
    return fd;
}

int ProbeWritablePath(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    bool exists = false;
    if (const int err = WriteTargetError(name, st, exists))
        return err;
    if (exists) {
        // Opening for writing without O_TRUNC tests the permission and leaves the content alone.
        const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    }
    // O_EXCL makes sure only a file this call created is removed again.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(name.constData());
    return 0;
}

} // namespace elv
