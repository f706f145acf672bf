#include "ImportExport.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Cp1251.h"
#include "Digits.h"
#include "Errors.h"

namespace elv {

int ImportErrorField = 0;
int ImportErrorCount = 0;

const char kLineEnd[] = "\r\n";

namespace {

// The field that starts at the 1-based position pos: up to the next ";" or the
// end of the line. next is where the following field starts.
QString FieldAt(const QString &line, int pos, int &next)
{
    const int start = std::max(pos - 1, 0);
    if (start >= line.size()) {
        next = line.size() + 1;
        return QString();
    }
    const int semi = line.indexOf(QLatin1Char(';'), start);
    if (semi < 0) {
        next = line.size() + 1;
        return line.mid(start);
    }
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
    if (price.size() < 1 || price.size() > 8)
        return false;
    const int point = price.indexOf(QLatin1Char('.'));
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
    out.append(bytes.constData(), std::min<int>(bytes.size(), width));
    for (int i = bytes.size(); i < width; ++i)
        out.append(' ');
}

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
    if (path.size() >= 4 && path[path.size() - 4] == QLatin1Char('.'))
        return path.left(path.size() - 3) + ext;
    return path + QLatin1Char('.') + ext;
}

QString ChosenSavePath(FileDialogRequest &dialog, const QString &ext)
{
    dialog.fileName = ApplyExtensionRule(dialog.fileName, ext);
    return dialog.fileName;
}

bool ProbeWritable(const QString &path)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Dialogs().ShowMessage(QStringLiteral("Не удалось открыть файл ") + path +
                              QStringLiteral(" - Снимите защиту от записи!"));
        return false;
    }
    probe.close();
    return true;
}

void ReplaceFile(const QString &path, const QByteArray &bytes)
{
    auto fail = [&](int err) {
        throw EInOutError(QStringLiteral("Ошибка записи в файл %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(err))));
    };
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // A folder that takes no new file but holds a writable one: written in place.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
            fail(EIO);
        return;
    }
    // The new file gets the old one's permissions, or those of a file made anew.
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    qint64 done = 0;
    int err = 0;
    while (done < bytes.size() && !err) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            err = errno;
    }
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        fail(err);
    }
}

QByteArray CsvLayout(const std::vector<ProductRow> &rows)
{
    QByteArray out = ToCp1251(QStringLiteral("номер;наименование;цена;отдел;штрих-код;учет;"));
    out += kLineEnd;
    out.reserve(out.size() + qint64(rows.size()) * 64);
    for (const ProductRow &r : rows) {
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
    out += " ";
    out += kLineEnd;
    out.reserve(out.size() + qint64(rows.size()) * 91);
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
    QByteArray out(qint64(rows.size()) * kTovarRecordSize, '\0');
    char *p = out.data();
    for (const ProductRow &r : rows) {
        TTovarRecord rec;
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
    if (line.isEmpty()) {
        status = 2;
        return QString();
    }
    int next = pos;
    const QString name = FieldAt(line, pos, next);
    return Parsed(name, true, next, pos, status);
}

QString GetPriceFromString(const QString &line, int &pos, int &status)
{
    ImportErrorField = 1;
    int next = pos;
    QString price = FieldAt(line, pos, next);
    price.replace(QLatin1Char(','), QLatin1Char('.'));
    return Parsed(price, ValidPrice(price), next, pos, status);
}

QString GetSectionFromString(const QString &line, int &pos, int &status)
{
    ImportErrorField = 2;
    int next = pos;
    const QString section = FieldAt(line, pos, next);
    const bool valid = section.size() == 1 && section[0] >= QLatin1Char('1') &&
                       section[0] <= QLatin1Char('7');
    return Parsed(section, valid, next, pos, status);
}

QString GetSh_CodeFromString(const QString &line, int &pos, int &status)
{
    ImportErrorField = 3;
    int next = pos;
    const QString code = FieldAt(line, pos, next);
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
    return status == 1;
}

ImportLineReader::ImportLineReader(const QString &path) : file_(path)
{
    if (!file_.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Не удалось открыть файл %1: %2")
                              .arg(path, file_.errorString()));
}

bool ImportLineReader::Fill()
{
    if (eof_)
        return false;
    buf_.resize(64 * 1024);
    const qint64 n = file_.read(buf_.data(), buf_.size());
    if (n < 0)
        throw EInOutError(QStringLiteral("Ошибка чтения файла %1: %2")
                              .arg(file_.fileName(), file_.errorString()));
    buf_.resize(n);
    at_ = 0;
    eof_ = n == 0;
    return n > 0;
}

bool ImportLineReader::AtEnd() { return at_ >= buf_.size() && !Fill(); }

QString ImportLineReader::ReadLine()
{
    QByteArray line;
    while (at_ < buf_.size() || Fill()) {
        const char *d = buf_.constData();
        const int n = buf_.size();
        int i = at_;
        while (i < n && d[i] != '\r' && d[i] != '\n')
            ++i;
        line.append(d + at_, i - at_);
        at_ = i;
        if (i == n)
            continue;
        ++at_;
        // CR LF is one line end, even when the LF starts the next chunk.
        if (d[i] == '\r' && (at_ < buf_.size() || Fill()) && buf_[at_] == '\n')
            ++at_;
        break;
    }
    return FromCp1251(line);
}

} // namespace elv
