/*
 * Produces the export files as windows-1251 bytes with CR LF line ends, in three layouts, and
 * supplies the file dialogs' first state and the extension rule. The text import runs four parsers
 * in a fixed order: name, price, department, bar code. Each parser moves a shared 1-based position
 * past its field and first records in ImportErrorField which field it checks, so after a failure
 * that global names the cause. ImportLineReader reads its descriptor in chunks of up to 64 KiB.
 * Scan keeps only a bounded prefix of each line and up to four capped fields, so the memory held
 * per line stays limited however long the line is.
 */
#include "ImportExport.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "BaseFile.h"
#include "Cp1251.h"
#include "Digits.h"
#include "Errors.h"
#include "SafeFile.h"

namespace elv {

int ImportErrorField = 0;
int ImportErrorCount = 0;

const char kLineEnd[] = "\r\n";

namespace {

// The field that starts at the 1-based position pos: up to the next ";" or the
// end of the line. next is where the following field starts.
QString FieldAt(const QString &line, int pos, int &next)
{
    // Converts the 1-based pos to a 0-based index, clamping zero or negative values to the start.
    // For "Milk;12.50;3;123" at pos 1: start 0, semi 4, the field is "Milk" and next is 6, the
    // position of "1".
    const int start = std::max(pos - 1, 0);
    if (start >= line.size()) {
        // Past the end, so the parser that follows gets an empty field.
        next = line.size() + 1;
        return QString();
    }
    const int semi = line.indexOf(QLatin1Char(';'), start);
    if (semi < 0) {
        next = line.size() + 1;
        return line.mid(start);
    }
    // Adding 1 makes the 0-based semi 1-based, and another 1 skips the ";".
    next = semi + 2;
    return line.mid(start, semi - start);
}

// Status 1 moves the position on; 0 leaves it where the field started.
QString Parsed(const QString &field, bool valid, int next, int &pos, int &status)
{
    status = valid ? 1 : 0;
    if (valid)
        pos = next;
    return field;
}

bool ValidPrice(const QString &price)
{
    // The length counts the point. With exactly two decimals and at least one digit before the
    // point, prices run from "1.23" up to five integer digits, as in "12345.67".
    if (price.size() < 1 || price.size() > 8)
        return false;
    const int point = price.indexOf(QLatin1Char('.'));
    // Rejects a missing point (-1), a leading point (0) and any second point.
    if (point < 1 || price.indexOf(QLatin1Char('.'), point + 1) >= 0)
        return false;
    if (price.size() - point - 1 != 2)
        return false;
    return AllDigits(price.left(point)) && AllDigits(price.mid(point + 1));
}

} // namespace

void AppendFixed(QByteArray &out, const QString &text, int width)
{
    const QByteArray bytes = ToCp1251(text);
    // Bytes past width are dropped and shorter text is padded with blanks, so every field takes
    // exactly width bytes.
    out.append(bytes.constData(), std::min<int>(bytes.size(), width));
    for (int i = bytes.size(); i < width; ++i)
        out.append(' ');
}

// The parameter is taken by value, so replace works on the caller's copy.
QString Decimals(QString value) { return value.replace(QLatin1Char('.'), QLatin1Char(',')); }

FileDialogRequest ExportDialogRequest()
{
    FileDialogRequest r;
    r.title = QStringLiteral("Экспорт данных");
    r.filter = QStringLiteral("В формате Excel  *.CSV|*.csv|В текстовом формате  *.TXT|*.txt|"
                              "В формате ELV_Base *.EVB|*.evb");
    r.filterIndex = 1;
    r.fileName = QStringLiteral("Base1");
    return r;
}

FileDialogRequest ImportDialogRequest()
{
    FileDialogRequest r;
    r.title = QStringLiteral("Импорт данных из файла");
    r.filter = QStringLiteral("Текстовый формат  *.txt  |*.txt|Формат ELV_Base  *.evb|*.evb");
    r.filterIndex = 1;
    return r;
}

QString ExportExtension(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Csv: return QStringLiteral("csv");
    case ExportKind::Text: return QStringLiteral("txt");
    case ExportKind::ElvBase: return QStringLiteral("evb");
    }
    return QString();
}

QString ApplyExtensionRule(const QString &path, const QString &ext)
{
    // Looks for a dot four from the end. "Base1.txt" with "csv" becomes "Base1." + "csv"; "Base1"
    // becomes "Base1.csv"; "a.tx" becomes "a.tx.csv". A same extension is rewritten to itself.
    if (path.size() >= 4 && path[path.size() - 4] == QLatin1Char('.'))
        return path.left(path.size() - 3) + ext;
    return path + QLatin1Char('.') + ext;
}

QString ChosenSavePath(FileDialogRequest &dialog, const QString &ext)
{
    // Written back, so the dialog's next use starts from the forced name.
    dialog.fileName = ApplyExtensionRule(dialog.fileName, ext);
    return dialog.fileName;
}

bool ProbeWritable(const QString &path)
{
    if (ProbeWritablePath(path) != 0) {
        Dialogs().ShowMessage(QStringLiteral("Не удалось открыть файл ") + path +
                              QStringLiteral(" - Снимите защиту от записи!"));
        return false;
    }
    return true;
}

QByteArray CsvLayout(const std::vector<ProductRow> &rows)
{
    QByteArray out = ToCp1251(QStringLiteral("номер;наименование;цена;отдел;штрих-код;учет;"));
    out += kLineEnd;
    out.reserve(out.size() + qint64(rows.size()) * 64);
    for (const ProductRow &r : rows) {
        // Name and bar code are quoted, price and accounting get a comma point, and each row ends
        // with ";" like the header.
        out += ToCp1251(r[ColNumber]) + ";\"" + ToCp1251(r[ColName]) + "\";" +
               ToCp1251(Decimals(r[ColPrice])) + ';' + ToCp1251(r[ColSection]) + ";\"" +
               ToCp1251(r[ColShCode]) + "\";" + ToCp1251(Decimals(r[ColUchet])) + ';' + kLineEnd;
    }
    return out;
}

QByteArray TextLayout(const std::vector<ProductRow> &rows)
{
    QByteArray out = ToCp1251(QStringLiteral("номер   наименование             цена           "
                                             "отдел    штрих-код      учет"));
    out += kLineEnd;
    // A line holding a single blank separates the header from the rows.
    out += " ";
    out += kLineEnd;
    out.reserve(out.size() + qint64(rows.size()) * 91);
    // Each row is exactly 89 bytes: 8+22+3+15+9+15+15 for the fields, plus CR LF. The reserve
    // above is only a hint.
    for (const ProductRow &r : rows) {
        AppendFixed(out, r[ColNumber], 8);
        AppendFixed(out, r[ColName], 22);
        out += "   ";
        AppendFixed(out, r[ColPrice], 15);
        AppendFixed(out, r[ColSection], 9);
        AppendFixed(out, r[ColShCode], 15);
        AppendFixed(out, r[ColUchet], 15);
        out += kLineEnd;
    }
    return out;
}

QByteArray ElvBaseLayout(const std::vector<ProductRow> &rows, bool cashRegister)
{
    // Zero-filled to the full size up front; each record is then encoded in place at p.
    QByteArray out(qint64(rows.size()) * kTovarRecordSize, '\0');
    char *p = out.data();
    for (const ProductRow &r : rows) {
        TTovarRecord rec;
        // Copies the five consecutive columns starting at ColName.
        for (int i = 0; i < 5; ++i)
            rec.fields[i] = r[ColName + i];
        rec.PrVesTovGr() = cashRegister ? r[Col6] : QStringLiteral("0");
        EncodeTovar(rec, p); // PrVes200 stays empty
        p += kTovarRecordSize;
    }
    return out;
}

QString ImportErrorText(int field)
{
    switch (field) {
    case 1: return QStringLiteral("Неверный формат цены");
    case 2: return QStringLiteral("Неверный отдел");
    case 3: return QStringLiteral("Неверный штрих-код");
    }
    return QString();
}

QString GetNameFromString(const QString &line, int &pos, int &status)
{
    ImportErrorField = 0;
    // An empty line leaves pos untouched.
    if (line.isEmpty()) {
        status = 2;
        return QString();
    }
    int next = pos;
    const QString name = FieldAt(line, pos, next);
    // The name is accepted even when empty, as in ";12.50;3;1".
    return Parsed(name, true, next, pos, status);
}

QString GetPriceFromString(const QString &line, int &pos, int &status)
{
    ImportErrorField = 1;
    int next = pos;
    QString price = FieldAt(line, pos, next);
    // The comma is normalised before the check, so "12,50" passes and comes back as "12.50".
    price.replace(QLatin1Char(','), QLatin1Char('.'));
    return Parsed(price, ValidPrice(price), next, pos, status);
}

QString GetSectionFromString(const QString &line, int &pos, int &status)
{
    ImportErrorField = 2;
    int next = pos;
    const QString section = FieldAt(line, pos, next);
    // Exactly one character, a digit from 1 to 7.
    const bool valid = section.size() == 1 && section[0] >= QLatin1Char('1') &&
                       section[0] <= QLatin1Char('7');
    return Parsed(section, valid, next, pos, status);
}

QString GetSh_CodeFromString(const QString &line, int &pos, int &status)
{
    ImportErrorField = 3;
    int next = pos;
    const QString code = FieldAt(line, pos, next);
    // Only the length, 1 to 12 characters, is checked; the characters are not.
    return Parsed(code, code.size() >= 1 && code.size() <= 12, next, pos, status);
}

bool ParseImportLine(const QString &line, ImportLine &out)
{
    int pos = 1;
    int status = 0;
    out.name = GetNameFromString(line, pos, status);
    if (status != 1)
        return false;
    out.price = GetPriceFromString(line, pos, status);
    if (status != 1)
        return false;
    out.section = GetSectionFromString(line, pos, status);
    if (status != 1)
        return false;
    out.sh_code = GetSh_CodeFromString(line, pos, status);
    // Anything after the bar code field is ignored.
    return status == 1;
}

ImportLineReader::ImportLineReader(const QString &path) : path_(path)
{
    fd_ = OpenFileForReading(path);
}

ImportLineReader::~ImportLineReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ImportLineReader::Fill()
{
    if (eof_)
        return false;
    buf_.resize(64 * 1024);
    ssize_t n = 0;
    do
        n = ::read(fd_, buf_.data(), size_t(buf_.size()));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throw EInOutError(QStringLiteral("Ошибка чтения файла %1: %2").arg(path_, FileErrorText(errno)));
    buf_.resize(n);
    at_ = 0;
    // eof_ latches on the first zero-byte read, so later Fill calls return false without reading
    // again.
    eof_ = n == 0;
    return n > 0;
}

// Refills once the chunk is used up; true only when nothing at all is left.
bool ImportLineReader::AtEnd() { return at_ >= buf_.size() && !Fill(); }

void ImportLineReader::Scan(const int caps[4], int textMax, QByteArray fields[4], int &separators,
                            QByteArray &text, bool &longer)
{
    // text and fields are appended to, not cleared, so callers pass them empty.
    separators = 0;
    longer = false;
    while (at_ < buf_.size() || Fill()) {
        const char *d = buf_.constData();
        const int n = buf_.size();
        int i = at_;
        // When no line end is found, i reaches n, and the outer loop carries on with the next
        // chunk for the same line.
        while (i < n && d[i] != '\r' && d[i] != '\n')
            ++i;
        // The span up to the line end (or the chunk's end), held only as far as
        // it is kept at all.
        const int span = i - at_;
        // room is what textMax still allows; qint64 keeps INT_MAX minus a size from overflowing.
        // With textMax 10, 8 bytes held and a span of 5, room is 2 and longer is set.
        const int room = int(std::min<qint64>(span, qint64(textMax) - text.size()));
        if (room > 0)
            text.append(d + at_, room);
        longer = longer || room < span;
        // separators and the field texts persist across chunks, so a field split by a chunk
        // boundary keeps growing in the right slot. After the fourth ";" nothing more is stored.
        for (int k = at_; k < i && separators < 4;) {
            if (d[k] == ';') {
                ++separators;
                ++k;
                continue;
            }
            const char *semi = static_cast<const char *>(std::memchr(d + k, ';', size_t(i - k)));
            const int stop = semi ? int(semi - d) : i;
            QByteArray &f = fields[separators];
            const int take = int(std::min<qint64>(stop - k, qint64(caps[separators]) - f.size()));
            if (take > 0)
                f.append(d + k, take);
            k = stop;
        }
        at_ = i;
        if (i == n)
            continue;
        ++at_;
        // CR LF is one line end, even when the LF starts the next chunk.
        if (d[i] == '\r' && (at_ < buf_.size() || Fill()) && buf_[at_] == '\n')
            ++at_;
        break;
    }
}

QString ImportLineReader::ReadLine()
{
    // With every cap at 0 the fields are discarded, and the whole line goes to text.
    const int caps[4] = {0, 0, 0, 0};
    QByteArray fields[4], text;
    int separators = 0;
    bool longer = false;
    Scan(caps, INT_MAX, fields, separators, text, longer);
    return FromCp1251(text);
}

void ImportLineReader::ReadLine(ImportTextLine &out, int textMax)
{
    // Name, price, department, bar code.
    const int caps[4] = {kTovarFieldCapacity[0], 9, 2, 13};
    QByteArray fields[4], text;
    int separators = 0;
    Scan(caps, textMax, fields, separators, text, out.longer);
    QByteArray kept = fields[0];
    // Rejoins only as many fields as separators were seen, three at most, so a line with fewer
    // fields yields fewer ";".
    for (int k = 1; k <= std::min(separators, 3); ++k)
        kept.append(';').append(fields[k]);
    out.fields = FromCp1251(kept);
    out.text = FromCp1251(text);
}

} // namespace elv
