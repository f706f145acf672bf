#pragma once
// Export and import of the product table: the file layouts, the extension rule
// and the line parsers of the text import, as plain functions of values.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

#include "Dialogs.h"
#include "TovarRecord.h"

namespace elv {

// Kinds of the export dialog, in the order of its filter.
enum class ExportKind { Csv = 1, Text = 2, ElvBase = 3 };
// Kinds of the import dialog, in the order of its filter.
enum class ImportKind { Text = 1, ElvBase = 2 };

// The main window's dialogs as they are first shown.
FileDialogRequest ExportDialogRequest(); // SaveDialog2
FileDialogRequest ImportDialogRequest(); // OpenDialog2

// "csv", "txt" or "evb".
QString ExportExtension(ExportKind kind);
// Forces ext onto path: a three-letter extension is replaced when it differs
// (letter case counts), anything else gets "." + ext appended.
QString ApplyExtensionRule(const QString &path, const QString &ext);
// The path chosen in a save dialog with ext forced onto it; the dialog keeps the
// final name for its next use.
QString ChosenSavePath(FileDialogRequest &dialog, const QString &ext);
// The write probe of the export and save commands: true when the file can be
// written (what it holds is left as it is, and a file it had to make to try is
// removed again). A link, a FIFO or a device is never opened. Otherwise the
// message "Не удалось открыть файл <path> - Снимите защиту от записи!" and false.
bool ProbeWritable(const QString &path);

// Pieces of the text layouts: the line end, a field cut or padded with blanks to
// width bytes, and a value with "," for its decimal point.
extern const char kLineEnd[];
void AppendFixed(QByteArray &out, const QString &text, int width);
QString Decimals(QString value);

// The whole export file of each kind for the given rows (columns 0..7), bytes as
// they go to disk: windows-1251, CR LF.
QByteArray CsvLayout(const std::vector<ProductRow> &rows);
QByteArray TextLayout(const std::vector<ProductRow> &rows);
// Product groups travel only for the cash register; other types write "0".
QByteArray ElvBaseLayout(const std::vector<ProductRow> &rows, bool cashRegister);

// The field that the parser now running checks: 0 name, 1 price, 2 department,
// 3 bar code. After a rejected line it tells why.
extern int ImportErrorField;
// The rejected lines of the running text import.
extern int ImportErrorCount;
// The log text for a rejected field; empty for the name, which never fails.
QString ImportErrorText(int field);

// Line parsers of the text import. Each takes the line and a 1-based position,
// returns the field (up to the next ";" or the end of the line) and sets status;
// on success the position moves past the field's ";".
// Status 2 for an empty line, else 1.
QString GetNameFromString(const QString &line, int &pos, int &status);
// Status 1 valid, 0 invalid. The price comes back with "." as its point.
QString GetPriceFromString(const QString &line, int &pos, int &status);
QString GetSectionFromString(const QString &line, int &pos, int &status);
QString GetSh_CodeFromString(const QString &line, int &pos, int &status);

struct ImportLine {
    QString name, price, section, sh_code;
};
// Runs the four parsers in order; false at the first field that fails.
bool ParseImportLine(const QString &line, ImportLine &out);

// One line of a text import as it is kept: its first four fields each cut to
// what it keeps (the name to its column's 34 characters, the others one past
// the longest they may be, so that the check still refuses them), and the line
// as read, at most textMax characters of it.
struct ImportTextLine {
    QString fields; // the kept fields with ";" between them, nothing after a fourth ";"
    QString text;
    bool longer = false; // the line went on past text
};

// Reads a text file line by line. CR LF, a lone LF and a lone CR all end a line;
// a last line without an end counts as well. Bytes are windows-1251, so every
// byte is some character. A FIFO, a device or a folder is refused when opened.
class ImportLineReader {
public:
    explicit ImportLineReader(const QString &path); // raises EInOutError
    ~ImportLineReader();
    ImportLineReader(const ImportLineReader &) = delete;
    ImportLineReader &operator=(const ImportLineReader &) = delete;
    bool AtEnd();
    // The whole line (raises EInOutError on a read error).
    QString ReadLine();
    // The line as the import keeps it: however long the line, what is held of
    // it stays within the fields' sizes and textMax.
    void ReadLine(ImportTextLine &out, int textMax);

private:
    void Scan(const int caps[4], int textMax, QByteArray fields[4], int &separators, QByteArray &text,
              bool &longer);
    bool Fill();
    QString path_;
    int fd_ = -1;
    QByteArray buf_;
    int at_ = 0;
    bool eof_ = false;
};

} // namespace elv
