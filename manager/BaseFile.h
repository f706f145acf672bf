#pragma once
// Files of 77-byte product records: the base files and ELV_Base files. Every
// failure raises EInOutError with the path. An existing file is only written
// inside its length: a record past its end is a file error, not a longer file.
#include <QFile>
#include <QString>

#include "TovarRecord.h"

namespace elv {

// Opens a file to read without blocking on a FIFO or a device: the
// descriptor, or EInOutError when it cannot be opened or is no regular file.
int OpenFileForReading(const QString &path);

class RecordFile {
public:
    enum Mode { ReadOnly, Existing, Create };
    RecordFile(const QString &path, Mode mode);
    ~RecordFile();

    // Positions at record index (0-based).
    void Seek(qint64 index);
    // Reads up to count records at once into out (bytes); returns the number of
    // whole records read.
    int ReadRaw(QByteArray &out, int count);
    void Write(const TTovarRecord &rec);
    void WriteRaw(const QByteArray &bytes);
    void Close();
    [[noreturn]] void Fail(const QString &what) const;

private:
    // Raises the file error when count bytes from the position would pass the end.
    void CheckInside(qint64 count) const;
    QFile file_;
    Mode mode_;
};

// Writes one record at index (0-based) of an existing file with one open, one
// positioned write and one close: saves of single rows come by the thousand during
// a text import. False when the file does not exist; other failures raise.
bool WriteRecordAt(const QString &path, qint64 index, const TTovarRecord &rec);
// Likewise for count encoded records from index on, with one positioned write.
// The records before the first that fails are written; done says how many were,
// also when it raises.
bool WriteRecordsAt(const QString &path, qint64 index, const char *bytes, int count, int &done);

// While one lives, WriteRecordAt keeps the file it wrote open for the next
// record of the same file instead of opening it for each: a text import saves
// its rows one by one. A file removed or replaced meanwhile is opened again by
// its name, as without it.
class HeldRecordFile {
public:
    HeldRecordFile();
    ~HeldRecordFile();
    HeldRecordFile(const HeldRecordFile &) = delete;
    HeldRecordFile &operator=(const HeldRecordFile &) = delete;
};

// Writes bytes as the file's whole new content, beside it first and then in its
// place: when that fails (a full disk) the file is as it was, and the system's
// error named. A link, a FIFO or a device at path is refused, never opened.
void WriteWholeFile(const QString &path, const QByteArray &bytes);

// Makes the file anew with the 12288 records of a new base, whole or not at all.
void CreateBaseFile(const QString &path);

} // namespace elv
