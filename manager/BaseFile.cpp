/*
 * Reads and writes files of fixed-size TTovarRecord records and turns each failure into
 * EInOutError, naming the path and the system's error text. RecordFile wraps a QFile for records
 * read and written in sequence. In Existing mode it refuses any write that would pass the current
 * end. WriteRecordsAt puts encoded records at an index with one pwrite. The file-local g_held lets
 * it keep one descriptor open across calls while any HeldRecordFile lives. WriteWholeFile and
 * CreateBaseFile replace a whole file through WriteWhole.
 */
#include "BaseFile.h"

#include "Errors.h"
#include "SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elv {

namespace {

[[noreturn]] void PastTheEnd(const QString &path)
{
    throw EInOutError(QStringLiteral("Ошибка записи в файл %1: за концом файла").arg(path));
}

} // namespace

int OpenFileForReading(const QString &path)
{
    int err = 0;
    const int fd = OpenRegularForReading(path, err);
    if (fd < 0)
        throw EInOutError(QStringLiteral("%1 %2: %3")
                              .arg(err == kNotRegularFile || err == EISDIR ? QStringLiteral("Ошибка чтения файла")
                                                                           : QStringLiteral("Не удалось открыть файл"),
                                   path, FileErrorText(err)));
    return fd;
}

RecordFile::RecordFile(const QString &path, Mode mode) : file_(path), mode_(mode)
{
    if (mode == ReadOnly) {
        // An import file is the operator's: a FIFO or a device there must not
        // hold the window.
        const int fd = OpenFileForReading(path);
        // Once QFile holds the descriptor it closes it itself. Only when open fails is it closed
        // here, before Fail throws.
        if (!file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            Fail(QStringLiteral("Не удалось открыть файл"));
        }
        return;
    }
    // Existing opens read-write and fails if the file is missing; the other branch truncates the
    // file or creates it.
    const QIODevice::OpenMode m = mode == Existing ? QIODevice::ReadWrite | QIODevice::ExistingOnly
                                                   : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file_.open(m))
        Fail(QStringLiteral("Не удалось открыть файл"));
}

RecordFile::~RecordFile() { file_.close(); }

void RecordFile::Fail(const QString &what) const
{
    QString detail = file_.errorString();
    throw EInOutError(QStringLiteral("%1 %2: %3").arg(what, file_.fileName(), detail));
}

void RecordFile::Seek(qint64 index)
{
    // The offset is index times the record size; a negative index fails without seeking.
    if (index < 0 || !file_.seek(index * kTovarRecordSize))
        Fail(QStringLiteral("Ошибка позиционирования в файле"));
}

int RecordFile::ReadRaw(QByteArray &out, int count)
{
    // The buffer is sized for count records, then shrunk to what came. A trailing partial record
    // stays in out but is not counted: 200 bytes of 77-byte records give 2.
    out.resize(qint64(count) * kTovarRecordSize);
    const qint64 n = file_.read(out.data(), out.size());
    if (n < 0)
        Fail(QStringLiteral("Ошибка чтения файла"));
    out.resize(n);
    return int(n / kTovarRecordSize);
}

void RecordFile::CheckInside(qint64 count) const
{
    // Only files opened Existing are bounded; a Create file grows with each write.
    if (mode_ == Existing && file_.pos() + count > file_.size())
        PastTheEnd(file_.fileName());
}

void RecordFile::Write(const TTovarRecord &rec)
{
    CheckInside(kTovarRecordSize);
    char buf[kTovarRecordSize];
    EncodeTovar(rec, buf);
    if (file_.write(buf, kTovarRecordSize) != kTovarRecordSize)
        Fail(QStringLiteral("Ошибка записи в файл"));
}

void RecordFile::WriteRaw(const QByteArray &bytes)
{
    CheckInside(bytes.size());
    if (file_.write(bytes) != bytes.size())
        Fail(QStringLiteral("Ошибка записи в файл"));
}

void RecordFile::Close()
{
    if (file_.isOpen()) {
        // A failed flush throws before close. An already closed file is skipped, so a second Close
        // does nothing.
        if (!file_.flush())
            Fail(QStringLiteral("Ошибка записи в файл"));
        file_.close();
    }
}

namespace {

// The file WriteRecordAt keeps open while a HeldRecordFile lives.
struct Held {
    // Number of live HeldRecordFile objects; a descriptor is kept only while this is above zero.
    int holders = 0;
    // The encoded path the kept descriptor was opened by, compared byte for byte with each call's
    // name.
    QByteArray name;
    int fd = -1;
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        name.clear();
    }
} g_held;

} // namespace

HeldRecordFile::HeldRecordFile() { ++g_held.holders; }

HeldRecordFile::~HeldRecordFile()
{
    // The last holder to go closes the kept descriptor.
    if (--g_held.holders == 0)
        g_held.Close();
}

bool WriteRecordsAt(const QString &path, qint64 index, const char *bytes, int count, int &done)
{
    done = 0;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    int fd = -1;
    // On reuse, st from this fstat also supplies the size used below.
    if (g_held.fd >= 0 && g_held.name == name) {
        // Still the file of that name: not removed, and so not replaced either.
        if (::fstat(g_held.fd, &st) == 0 && st.st_nlink > 0)
            fd = g_held.fd;
        else
            g_held.Close();
    }
    const bool held = fd >= 0;
    if (!held) {
        fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            // A missing file is the one failure that returns false instead of throwing.
            if (errno == ENOENT)
                return false;
            throw EInOutError(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, FileErrorText(errno)));
        }
        if (::fstat(fd, &st) != 0)
            st.st_size = -1;
    }
    // Closes the descriptor unless it is kept for the next record.
    auto release = [&] {
        if (held)
            return;
        // A newly opened descriptor replaces any kept one while a holder lives, so the next call
        // for this name skips the open.
        if (g_held.holders > 0) {
            g_held.Close();
            g_held.fd = fd;
            g_held.name = name;
        } else {
            ::close(fd);
        }
    };
    // The records before the first past the end are written, then that one fails.
    const qint64 inside = index < 0 ? 0 : std::clamp<qint64>(st.st_size / kTovarRecordSize - index, 0, count);
    const qint64 want = inside * kTovarRecordSize;
    const ssize_t n = inside > 0 ? ::pwrite(fd, bytes, size_t(want), off_t(index) * kTovarRecordSize) : 0;
    // errno is saved before release, whose close could change it.
    const int err = errno;
    release();
    if (n != want) {
        // A short write counts its whole records in done. It names ENOSPC when pwrite itself
        // returned no error.
        done = n > 0 ? int(n / kTovarRecordSize) : 0;
        throw EInOutError(QStringLiteral("Ошибка записи в файл %1: %2").arg(path, FileErrorText(n < 0 ? err : ENOSPC)));
    }
    done = int(inside);
    // After the part inside is written, the rest is refused as past the end, with done already
    // set.
    if (inside < count)
        PastTheEnd(path);
    return true;
}

bool WriteRecordAt(const QString &path, qint64 index, const TTovarRecord &rec)
{
    char buf[kTovarRecordSize];
    EncodeTovar(rec, buf);
    int done = 0;
    return WriteRecordsAt(path, index, buf, 1, done);
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    bool began = false;
    // began says whether WriteWhole got as far as writing, which picks the write message or the
    // open message.
    if (const int err = WriteWhole(path, bytes, &began))
        throw EInOutError(QStringLiteral("%1 %2: %3")
                              .arg(began ? QStringLiteral("Ошибка записи в файл") : QStringLiteral("Не удалось открыть файл"),
                                   path, FileErrorText(err)));
}

void CreateBaseFile(const QString &path)
{
    char one[kTovarRecordSize];
    EncodeTovar(TTovarRecord::New(), one);
    QByteArray all;
    // The whole base is built in memory first, so WriteWholeFile replaces the file in one step.
    all.reserve(kBaseRecordCount * kTovarRecordSize);
    for (int i = 0; i < kBaseRecordCount; ++i)
        all.append(one, kTovarRecordSize);
    WriteWholeFile(path, all);
}

} // namespace elv
