#pragma once
// Files written whole or not at all, and files opened by a path the program did
// not make itself, without blocking on a FIFO or a device and without following
// a link.
//
// A new version of a file is written beside it under a name of its own,
// ".<name>.ELVBase-<inode>.tmp", that carries the number of the file it names:
// no other file can have it, so a leftover of a program killed while it wrote is
// known for the program's own and removed, and nothing else ever is. The writer
// holds a lock on it while it lives; a leftover is one that nobody holds.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace elv {

// Error values of these routines beside the system's errno values.
constexpr int kNotRegularFile = -1; // a FIFO, a device, a socket

// The text of an error of these routines, as the system words its own.
QString FileErrorText(int err);

// Whether name is the name of a file being written for finalName (it need not
// be the file's own inode; only RemoveLeftovers checks that).
bool IsPartialName(const QString &name, const QString &finalName);

// Removes the leftovers of files being written for finalNames in folder: files
// named after their own inode as above, regular, and held by no live writer.
// Returns how many went.
int RemoveLeftovers(const QString &folder, const QStringList &finalNames);

// A new version of path, written whole or not at all.
class WholeFile {
public:
    // Exclusive: fails with EBUSY while another writer (of this or another
    // process) writes path.
    enum Sharing { Shared, Exclusive };
    explicit WholeFile(const QString &path, Sharing sharing = Shared);
    ~WholeFile(); // abandons what was not committed
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Starts the new version. 0, or the error: path is a link, a folder or no
    // regular file (kNotRegularFile), or no file can be made beside it. Removes
    // the leftovers of path that it finds.
    int Begin();
    // Appends; 0 or the error (a full disk: ENOSPC). After an error the version
    // can only be abandoned.
    int Write(const char *data, qint64 size);
    int Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    // Puts the new version in the place of path, with the old file's permissions
    // (a new one gets those of a file made anew); 0 or the error, after which
    // path is as it was.
    int Commit();
    // Removes the new version; path stays as it was.
    void Abandon();

private:
    int MakeBeside();
    QByteArray path_;
    QByteArray partial_;
    Sharing sharing_;
    int fd_ = -1;
    int error_ = 0;
};

// Writes bytes as the whole new content of path; 0 or the error. began tells
// whether the error came after the new version was started (a write error)
// rather than before (the file could not be opened).
int WriteWhole(const QString &path, const QByteArray &bytes, bool *began = nullptr);

// Opens path for reading without blocking on a FIFO or a device; links are
// followed. The descriptor, or -1 with err set (kNotRegularFile, EISDIR, ...).
int OpenRegularForReading(const QString &path, int &err);

// Whether path could be written: a regular file that may be opened for writing
// (neither link nor FIFO nor device), or a missing file that could be created in
// its folder (it is created to try, and removed again). 0 or the error.
int ProbeWritablePath(const QString &path);

} // namespace elv
