/*
 * Tests of the main window's import and export of the goods table through its export and import
 * menu actions. Export writes CSV, fixed-column text or ELV_Base records; import reads text lines
 * or ELV_Base records into the loaded range and the base file. Each test gets a fresh program
 * folder, base file, main window and import log form. `Load` first chooses a device type and a
 * range and loads it. A test then queues a file answer on the scripted dialog service and fires a
 * menu action. It checks the bytes written, the grid cells, the base records read back, and the
 * lines of the import log. `RealFileDialog` repeats some cases through Qt's own file dialog.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "BaseFile.h"
#include "Cp1251.h"
#include "Dialogs.h"
#include "State.h"
#include "TFSHK1.h"
#include "TImportForm.h"
#include "TestSupport.h"
#include "QtFileDialogDriver.h"

using namespace elv;
using elv::test::U;

namespace {

// Fixture that owns the temporary program folder, the scripted dialogs, the main window and the
// import log form for one test.
class ImportExportWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Called at both ends of a test, so globals left by an earlier test never reach the new
        // window.
        ResetManagerState();
        w = new TFSHK1;
        // `BaseRecord` reads the file created here back from the "Base" folder of this same
        // folder, so it sees what the window saved.
        ExeDir = BaseDir = dir.Path();
        CreateBaseFile(BaseFolder() + BaseFileName);
        form = new TImportForm;
    }
    void TearDown() override
    {
        delete form;
        delete w;
        ResetManagerState();
    }

    // Selects the device type by its shown text, sets the first and last record, and clicks the
    // load button. Grid row r then stands for record from+r-1; for example, range 5..6 puts record
    // 5 in row 1.
    void Load(const char *type, const QString &from, const QString &to)
    {
        w->ComboBox1->setCurrentText(U(type));
        w->Edit11->setText(from);
        w->Edit12->setText(to);
        w->Button3Click();
        // Drops the dialogs the load showed, so the checks of a test see only its own.
        dlg.Clear();
    }
    // Fills the loaded rows with names "P<record>" and saves them.
    void FillNames()
    {
        // Row 0 is the header and column 0 holds the record number. After a load of 100..200, row
        // 1 gets "P100".
        for (int r = 1; r < w->StringGrid1->RowCount(); ++r)
            w->StringGrid1->SetCells(1, r, "P" + w->StringGrid1->Cells(0, r));
        // Saves the grid, so `BaseRecord` finds the new names.
        w->WriteBase();
    }
    // Records are 1-based and of fixed size. For k = 3 the decode starts at 2 * kTovarRecordSize.
    // The whole file is read again on each call.
    TTovarRecord BaseRecord(int k) const
    {
        const QByteArray all = dir.Read("Base/" + BaseFileName);
        return DecodeTovar(all.constData() + qint64(k - 1) * kTovarRecordSize);
    }
    // Plain concatenation: names are given without a leading separator.
    QString Path(const char *name) const { return dir.Path() + name; }
    // in.txt with lines T1 to Tn, each accepted.
    void WriteNumberedLines(int n)
    {
        QByteArray file;
        for (int i = 1; i <= n; ++i)
            file += "T" + QByteArray::number(i) + ";1.00;1;" + QByteArray::number(i) + "\r\n";
        dir.Write("in.txt", file);
    }
    QByteArray ReadFile(const QString &path) const
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a missing file compares equal to an
        // empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Export(const QString &path, int kind)
    {
        // Queues the path and the filter index for the next file dialog. For export, 1 is CSV, 2
        // is text and 3 is ELV_Base; for import, 1 is text and 2 is ELV_Base.
        dlg.PushFile(path, kind);
        w->ExportMM->trigger();
    }
    void Import(const QString &path, int kind)
    {
        dlg.PushFile(path, kind);
        w->ImportMM->trigger();
    }
    QStringList Log() const
    {
        QStringList l;
        // Every line the import log form holds, in order, closing lines included.
        for (int i = 0; i < form->ListBox1->count(); ++i)
            l << form->ListBox1->item(i)->text();
        return l;
    }

    test::ProgramDir dir;
    // Records each shown dialog, file dialogs included, together with the last file request.
    ScriptedDialogs dlg;
    TFSHK1 *w = nullptr;
    TImportForm *form = nullptr;
};

TEST_F(ImportExportWindow, ExportDialogAndCsvFileOfTheRange)
{
    // Range 5..6: grid row 1 is record 5 and row 2 is record 6.
    Load("ЗВН 3", "5", "6");
    w->StringGrid1->SetCells(1, 1, U("Хлеб"));
    w->StringGrid1->SetCells(2, 1, "12.50");
    w->StringGrid1->SetCells(4, 2, "77");
    Export(Path("out"), 1);
    EXPECT_EQ(dlg.lastFileRequest.title, U("Экспорт данных"));
    EXPECT_EQ(dlg.lastFileRequest.fileName, U("Base1"));
    EXPECT_EQ(dlg.lastFileRequest.filter,
              U("В формате Excel  *.CSV|*.csv|В текстовом формате  *.TXT|*.txt|"
                "В формате ELV_Base *.EVB|*.evb"));
    // CSV is Cp1251 with CRLF line ends. Text fields are quoted, prices use a decimal comma (12.50
    // becomes 12,50), and each line ends with a separator.
    EXPECT_EQ(ReadFile(Path("out.csv")),
              ToCp1251(U("номер;наименование;цена;отдел;штрих-код;учет;\r\n"
                         "5;\"Хлеб\";12,50;1;\"\";0,000;\r\n"
                         "6;\"\";0,00;1;\"77\";0,000;\r\n")));
    // The dialog keeps the final name.
    Export(Path("out.CSV"), 2);
    // The second request offers the name the first export finally wrote ("out.csv"), not the one
    // typed. The text kind then replaces the typed ".CSV" with ".txt".
    EXPECT_EQ(dlg.lastFileRequest.fileName, Path("out.csv"));
    EXPECT_EQ(w->SaveDialog2.fileName, Path("out.txt"));
    EXPECT_TRUE(ReadFile(Path("out.txt")).startsWith(ToCp1251(U("номер   наименование"))));
    // Neither export reached the "cannot open" message.
    EXPECT_TRUE(dlg.Texts().filter(U("Не удалось")).isEmpty());
}

TEST_F(ImportExportWindow, ExtensionForcedOntoTheChosenName)
{
    // A one-record range, so the ELV_Base file holds exactly one record.
    Load("ЗВН 3", "1", "1");
    // The extension follows the chosen kind: a wrong case is lowered, a missing one is added, and
    // a different one is replaced.
    Export(Path("a.CSV"), 1);
    Export(Path("b"), 3);
    Export(Path("c.csv"), 2);
    EXPECT_TRUE(QFile::exists(Path("a.csv")));
    EXPECT_FALSE(QFile::exists(Path("a.CSV")));
    EXPECT_EQ(ReadFile(Path("b.evb")).size(), kTovarRecordSize);
    EXPECT_TRUE(QFile::exists(Path("c.txt")));
}

TEST_F(ImportExportWindow, UnwritableExportGivesTheMessageAndWritesNothing)
{
    Load("ЗВН 3", "1", "2");
    const QString missing = Path("nofolder/x.csv");
    // The CSV kind checks that the target opens before anything is written. A missing folder gets
    // the write-protection message and no file.
    Export(missing, 1);
    EXPECT_EQ(dlg.LastText(),
              U("Не удалось открыть файл ") + missing + U(" - Снимите защиту от записи!"));
    EXPECT_FALSE(QFile::exists(missing));

    // A name that is taken by a folder cannot be written either.
    QDir(dir.Path()).mkdir("taken.txt");
    // "taken" with the text kind becomes "taken.txt", which is a folder, so the same check refuses
    // it.
    Export(Path("taken"), 2);
    EXPECT_EQ(dlg.LastText(), U("Не удалось открыть файл ") + Path("taken.txt") +
                                  U(" - Снимите защиту от записи!"));

    // ELV_Base has no probe: the file error reaches the error box.
    dlg.Clear();
    Export(Path("nofolder/x"), 3);
    // After the clear, the first shown entry is the save dialog and the second is the error box
    // raised by the failed write.
    ASSERT_EQ(dlg.shown.size(), 2u);
    EXPECT_EQ(dlg.shown[1].kind, ScriptedDialogs::Kind::Exception);
    EXPECT_FALSE(QFile::exists(Path("nofolder/x.evb")));
}

TEST_F(ImportExportWindow, ReadOnlyExportFileIsLeftAlone)
{
    Load("ЗВН 3", "1", "2");
    const QString path = Path("ro.csv");
    dir.Write("ro.csv", "keep");
    // The owner may only read the file. The probe below shows whether this process is still let
    // in, as a privileged user would be.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    QFile probe(path);
    if (probe.open(QIODevice::WriteOnly | QIODevice::Append))
        GTEST_SKIP() << "this user may write read-only files";
    Export(path, 1);
    EXPECT_EQ(dlg.LastText(), U("Не удалось открыть файл ") + path + U(" - Снимите защиту от записи!"));
    // The refusal comes before any write, so the old content stays.
    EXPECT_EQ(ReadFile(path), QByteArray("keep"));
}

TEST_F(ImportExportWindow, FailedRangeCheckShowsNoFileDialog)
{
    Load("ЗВН 3", "1", "10");
    // Last record 5000 is beyond 1..4096, so the range check fails before any file dialog.
    w->Edit12->setText("5000");
    dlg.PushFile(Path("x"), 1);
    w->ExportMM->trigger();
    // Set again, because the refusal of the export reset the range fields.
    w->Edit12->setText("5000");
    dlg.PushFile(Path("x"), 1);
    w->ImportMM->trigger();
    for (const auto &s : dlg.shown)
        EXPECT_NE(s.kind, ScriptedDialogs::Kind::SaveFile);
    // Each command showed only the range message and never a save dialog.
    EXPECT_EQ(dlg.Texts(), QStringList({U("Диапазон базы должен быть в пределах 1..4096"),
                                        U("Диапазон базы должен быть в пределах 1..4096")}));
}

TEST_F(ImportExportWindow, EditedRangeIsAppliedBeforeExport)
{
    Load("ЗВН 3", "1", "10");
    FillNames();
    // The fields now differ from the loaded range 1..10, so the load button is enabled again.
    w->Edit11->setText("3");
    w->Edit12->setText("4");
    ASSERT_TRUE(w->Button3->isEnabled());
    Export(Path("part"), 1);
    // The export first loads 3..4 and then writes only those two records, with the names
    // `FillNames` saved.
    EXPECT_EQ(ReadFile(Path("part.csv")),
              ToCp1251(U("номер;наименование;цена;отдел;штрих-код;учет;\r\n"
                         "3;\"P3\";0,00;1;\"\";0,000;\r\n"
                         "4;\"P4\";0,00;1;\"\";0,000;\r\n")));
    // Header plus two rows; the range is applied, so the load button is disabled and the toolbar
    // is usable again.
    EXPECT_EQ(w->StringGrid1->RowCount(), 3);
    EXPECT_FALSE(w->Button3->isEnabled());
    EXPECT_TRUE(w->ToolBar1->isEnabled());
}

TEST_F(ImportExportWindow, ElvBaseRoundTripOfARangeStartsAtRecordOne)
{
    Load("ЗВН 3", "100", "200");
    FillNames();
    Export(Path("range"), 3);
    const QByteArray file = ReadFile(Path("range.evb"));
    // Range 100..200 holds 101 records, and the file starts with record 100.
    ASSERT_EQ(file.size(), 101 * kTovarRecordSize);
    EXPECT_EQ(DecodeTovar(file.constData()).Name(), U("P100"));

    // Import into 1..4096 puts the file's first record into record 1, whatever range it came from.
    Load("ЗВН 3", "1", "4096");
    Import(Path("range.evb"), 2);
    EXPECT_EQ(w->StringGrid1->Cells(1, 1), U("P100"));
    EXPECT_EQ(w->StringGrid1->Cells(1, 101), U("P200"));
    EXPECT_EQ(BaseRecord(1).Name(), U("P100"));
    EXPECT_EQ(BaseRecord(101).Name(), U("P200"));
    // Record 102 still has the name `FillNames` gave it in the first load, since the file has only
    // 101 records.
    EXPECT_EQ(BaseRecord(102).Name(), U("P102")); // beyond the file's records: untouched
    // Not the cash register: weight flags are neither carried nor overwritten.
    EXPECT_EQ(DecodeTovar(file.constData()).PrVesTovGr(), U("0"));
    EXPECT_EQ(w->StringGrid1->Cells(6, 1), U("1"));
    EXPECT_EQ(BaseRecord(1).PrVesTovGr(), U("1"));
    // An ELV_Base import opens no log form.
    EXPECT_FALSE(form->isVisible()); // no log for this kind
}

TEST_F(ImportExportWindow, CashRegisterKeepsProductGroups)
{
    // For the cash register type, column 6 holds the product group. It is carried through an
    // ELV_Base export and back.
    Load("ККМ ЭЛВ-200Ф", "1", "3");
    const char *groups[] = {"55", "7", "100"};
    for (int r = 1; r <= 3; ++r)
        w->StringGrid1->SetCells(6, r, groups[r - 1]);
    w->WriteBase();
    Export(Path("kkm"), 3);
    // The groups are cleared in the grid and the base, so only the import can bring them back.
    for (int r = 1; r <= 3; ++r)
        w->StringGrid1->SetCells(6, r, "0");
    w->WriteBase();
    Import(Path("kkm.evb"), 2);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(w->StringGrid1->Cells(6, r), U(groups[r - 1]));
        EXPECT_EQ(BaseRecord(r).PrVesTovGr(), U(groups[r - 1]));
    }
}

TEST_F(ImportExportWindow, ElvBaseImportOfAForeignFile)
{
    Load("ЗВН 3", "1", "4");
    // Two records, the second with length bytes above every capacity, and a
    // truncated third.
    QByteArray bytes(2 * kTovarRecordSize + 40, 'Z');
    TTovarRecord rec = TTovarRecord::New();
    rec.Name() = "First";
    EncodeTovar(rec, bytes.data());
    char *second = bytes.data() + kTovarRecordSize;
    for (int off : {0, 35, 46, 48, 61, 71, 75})
        second[off] = char(0xFF);
    dir.Write("foreign.evb", bytes);
    Import(Path("foreign.evb"), 2);
    EXPECT_EQ(w->StringGrid1->Cells(1, 1), U("First"));
    // Each field is taken at its capacity: 34 characters of name, one for the department, nine for
    // the accounting value.
    EXPECT_EQ(w->StringGrid1->Cells(1, 2), QString(34, 'Z'));
    EXPECT_EQ(w->StringGrid1->Cells(3, 2), U("Z"));
    // The 40-byte tail is not a whole record, so row 3 stays empty.
    EXPECT_EQ(w->StringGrid1->Cells(1, 3), QString()); // the short tail is not read
    EXPECT_EQ(BaseRecord(2).Name(), QString(34, 'Z'));
    EXPECT_EQ(BaseRecord(2).Uchet(), QString(9, 'Z'));
}

TEST_F(ImportExportWindow, ImportOfAMissingFile)
{
    Load("ЗВН 3", "1", "4");
    Import(Path("none.txt"), 1);
    // A missing file gives a message box, not an error box, and no log.
    EXPECT_EQ(dlg.LastText(), U("Файл не найден"));
    EXPECT_EQ(dlg.shown.back().kind, ScriptedDialogs::Kind::MessageDlg);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ImportExportWindow, TextImportLogsAcceptedAndRejectedLines)
{
    // Accepted lines get records from 11 onward and are numbered in the log. Rejected lines are
    // logged with "?" and take no record.
    Load("ЗВН 3", "11", "20");
    const QByteArray longName(100000, 'n');
    // The cases cover: a decimal comma, which is accepted and stored with a point; a price with
    // one decimal, which is refused; an empty line, which is skipped without a log line; a lone LF
    // or CR as a line end; an empty name with padded price and a letter bar code, which are
    // accepted; department 8, which is refused while 3 and 7 are accepted; a name alone; and a
    // name over 34 characters.
    QByteArray file = ToCp1251(U("Хлеб;12,50;3;460000000001\r\n"
                                 "\r\n"
                                 "Сыр;1.5;1;1\n"
                                 ";00001.00;7;ABC\r"
                                 "Молоко;2.00;8;1\r\n"
                                 "только имя\r\n"
                                 "Длинное наименование товара больше 34;1.00;1;2\r\n"));
    file += longName + ";3.00;2;3\r\n";
    file += longName + "\r\n";
    // An embedded NUL byte is kept as a character of the name.
    file += QByteArray("N\0L;4.00;4;4\r\n", 14);
    // The last line is read although no line end follows it. Its bytes decode as Cp1251, so 0xFF
    // becomes U+044F.
    file += "\x98\xFF;5.00;5;5"; // no final line end
    dir.Write("in.txt", file);
    Import(Path("in.txt"), 1);

    EXPECT_EQ(dlg.lastFileRequest.title, U("Импорт данных из файла"));
    EXPECT_EQ(dlg.lastFileRequest.filter, U("Текстовый формат  *.txt  |*.txt|Формат ELV_Base  *.evb|*.evb"));
    EXPECT_EQ(form->windowTitle(), U("Импорт данных из файла  ") + Path("in.txt"));
    const QString nul = QString("N") + QChar(0) + "L;4.00;4;4";
    const QString odd = QString(QChar(0x98)) + QChar(0x44F) + ";5.00;5;5";
    // The log cuts any line to 1024 characters plus "...". It ends with two empty lines and the
    // error count.
    const QStringList expected = {
        U("11  Хлеб;12,50;3;460000000001  Ok."),
        U("?   Сыр;1.5;1;1  Ошибка - Неверный формат цены"),
        U("12  ;00001.00;7;ABC  Ok."),
        U("?   Молоко;2.00;8;1  Ошибка - Неверный отдел"),
        U("?   только имя  Ошибка - Неверный формат цены"),
        U("13  Длинное наименование товара больше 34;1.00;1;2  Ok."),
        U("14  ") + QString(1024, 'n') + U("...  Ok."), // logged cut
        U("?   ") + QString(1024, 'n') + U("...  Ошибка - Неверный формат цены"),
        U("15  ") + nul + U("  Ok."),
        U("16  ") + odd + U("  Ok."),
        "",
        "",
        U("4 ошибок"),
    };
    const QStringList log = Log();
    ASSERT_EQ(log.size(), expected.size());
    for (int i = 0; i < log.size(); ++i)
        EXPECT_TRUE(log[i] == expected[i]) << "log line " << i << ": " << log[i].left(80).toStdString();
    // The log is scrolled to its last line.
    EXPECT_EQ(form->ListBox1->currentRow(), expected.size() - 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(ImportErrorCount, 4);

    // Rows take the fields as written; the price with a point.
    const TStringGrid *g = w->StringGrid1;
    EXPECT_EQ(g->Cells(2, 1), U("12.50"));
    EXPECT_EQ(g->Cells(3, 1), U("3"));
    EXPECT_EQ(g->Cells(4, 1), U("460000000001"));
    // Row 2 holds the line with the empty name.
    EXPECT_EQ(g->Cells(1, 2), QString());
    EXPECT_EQ(g->Cells(2, 2), U("00001.00"));
    // A name is cut to what its column keeps, as the base file keeps it.
    EXPECT_EQ(g->Cells(1, 3), U("Длинное наименование товара больше"));
    EXPECT_TRUE(g->Cells(1, 4) == QString(34, 'n'));
    // Six lines were accepted, so rows 1..6 are filled and row 7 is still free.
    EXPECT_EQ(g->Cells(1, 7), QString()); // the next free row stays free
    EXPECT_EQ(BaseRecord(11).Price(), U("12.50"));
    EXPECT_EQ(BaseRecord(12).Price(), U("00001.00"));
    EXPECT_EQ(BaseRecord(13).Name(), U("Длинное наименование товара больше"));
    EXPECT_EQ(BaseRecord(14).Name(), QString(34, 'n'));
    EXPECT_EQ(BaseRecord(15).Name(), QString("N") + QChar(0) + "L");
    EXPECT_EQ(BaseRecord(16).Name(), QString(QChar(0x98)) + QChar(0x44F));
    EXPECT_EQ(BaseRecord(16).Sh_Code(), U("5"));
    // Record 17 got no line and keeps its empty price "0.00".
    EXPECT_EQ(BaseRecord(17).Price(), U("0.00"));
}

TEST_F(ImportExportWindow, FieldsOfMegabytesAreCutBeforeTheyReachTheTable)
{
    Load("ЗВН 3", "1", "10");
    // A name of 20 MB; the other fields of a megabyte each.
    const QByteArray huge(20 * 1024 * 1024, 'n');
    const QByteArray big(1024 * 1024, 'n');
    QByteArray file;
    file.reserve(huge.size() + 4 * big.size() + 100);
    // The first line has a 20 MB name and is accepted. The next three carry a megabyte in the
    // price, the department or the bar code and are refused. The last line has a megabyte fifth
    // field and is accepted.
    file.append(huge).append(";1.00;1;1\r\n");
    file.append("a;").append(big).append(";1;1\r\n");
    file.append("b;1.00;").append(big).append(";1\r\n");
    file.append("c;1.00;1;").append(big).append("\r\n");
    file.append("d;1.00;1;2;").append(big).append("\r\n");
    dir.Write("in.txt", file);
    Import(Path("in.txt"), 1);
    const QString logged = QString(1024, 'n');
    const QStringList log = Log();
    // Five lines, then two empty lines and the count.
    ASSERT_EQ(log.size(), 8);
    EXPECT_TRUE(log[0] == U("1  ") + logged + U("...  Ok."));
    EXPECT_TRUE(log[1].endsWith(U("...  Ошибка - Неверный формат цены")));
    EXPECT_TRUE(log[2].endsWith(U("...  Ошибка - Неверный отдел")));
    EXPECT_TRUE(log[3].endsWith(U("...  Ошибка - Неверный штрих-код")));
    EXPECT_TRUE(log[4].startsWith(U("2  d;1.00;1;2;nnn")));
    // The cut keeps every log line near 1024 characters, whatever the field size.
    for (const QString &line : log)
        EXPECT_LE(line.size(), 1100);
    // The row holds the name as its record does; nothing of the megabytes stays.
    const TStringGrid *g = w->StringGrid1;
    EXPECT_EQ(g->Cells(1, 1), QString(34, 'n'));
    EXPECT_EQ(g->Cells(4, 1), U("1"));
    // The line with the extra field takes the next record, 2, and keeps only its first four
    // fields.
    EXPECT_EQ(g->Cells(1, 2), U("d"));
    EXPECT_EQ(g->Cells(4, 2), U("2"));
    EXPECT_EQ(g->Cells(1, 3), QString());
    EXPECT_EQ(BaseRecord(1).Name(), QString(34, 'n'));
    EXPECT_EQ(ImportErrorCount, 3);
}

TEST_F(ImportExportWindow, ImportSourcesThatAreNoFileGetTheReadError)
{
    Load("ЗВН 3", "1", "4");
    // A FIFO and a folder, each named like a text file, so both import kinds get the read error.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.txt")).constData(), 0644), 0);
    QDir(dir.Path()).mkdir("folder.txt");
    const struct {
        const char *name;
        int kind;
        QString reason;
    } cases[] = {
        {"fifo.txt", 1, U("не обычный файл")},
        {"fifo.txt", 2, U("не обычный файл")},
        {"folder.txt", 1, QString::fromLocal8Bit(std::strerror(EISDIR))},
        {"folder.txt", 2, QString::fromLocal8Bit(std::strerror(EISDIR))},
    };
    for (const auto &c : cases) {
        dlg.Clear();
        // Neither kind blocks on the FIFO. Each gets the error box with the system's reason, and
        // the main window is enabled again.
        Import(Path(c.name), c.kind);
        ASSERT_FALSE(dlg.shown.empty()) << c.name;
        EXPECT_EQ(dlg.shown.back().kind, ScriptedDialogs::Kind::Exception) << c.name;
        EXPECT_EQ(dlg.LastText(), U("Ошибка чтения файла ") + Path(c.name) + ": " + c.reason) << c.name;
        EXPECT_TRUE(w->isEnabled());
    }
}

TEST_F(ImportExportWindow, AFifoAsExportTargetIsRefusedWithoutWaitingForAReader)
{
    Load("ЗВН 3", "1", "2");
    for (const char *name : {"out.csv", "out.txt", "out.evb"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path(name)).constData(), 0644), 0);
    Export(Path("out.csv"), 1);
    EXPECT_EQ(dlg.LastText(), U("Не удалось открыть файл ") + Path("out.csv") + U(" - Снимите защиту от записи!"));
    Export(Path("out.txt"), 2);
    EXPECT_EQ(dlg.LastText(), U("Не удалось открыть файл ") + Path("out.txt") + U(" - Снимите защиту от записи!"));
    // ELV_Base has no probe: the file error.
    Export(Path("out.evb"), 3);
    EXPECT_EQ(dlg.shown.back().kind, ScriptedDialogs::Kind::Exception);
    // The ELV_Base write refuses the FIFO itself, with the same reason text the import gives.
    EXPECT_EQ(dlg.LastText(), U("Не удалось открыть файл ") + Path("out.evb") + U(": не обычный файл"));
    for (const char *name : {"out.csv", "out.txt", "out.evb"})
        EXPECT_TRUE(QFileInfo(Path(name)).isSymLink() || !QFileInfo(Path(name)).isFile()) << name;
}

TEST_F(ImportExportWindow, AFailedExportOverAnExistingFileLeavesItByteForByte)
{
    // A small tmpfs that the full 4096-record range cannot fit in, so every export hits ENOSPC.
    // The test skips where such a mount is not possible.
    test::SmallTmpfs disk(64);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    Load("ЗВН 3", "1", "4096");
    FillNames();
    const QByteArray old = "the export of yesterday\r\n";
    for (int kind = 1; kind <= 3; ++kind) {
        const QString path = disk.Path() + "out." + (kind == 1 ? "csv" : kind == 2 ? "txt" : "evb");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        dlg.Clear();
        Export(path, kind);
        ASSERT_FALSE(dlg.shown.empty()) << kind;
        EXPECT_EQ(dlg.shown.back().kind, ScriptedDialogs::Kind::Exception) << kind;
        EXPECT_EQ(dlg.LastText(),
                  U("Ошибка записи в файл ") + path + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC)))
            << kind;
        // The failed write does not replace or cut the old file.
        EXPECT_EQ(ReadFile(path), old) << kind;
    }
    // Exactly the three old files remain; no partial or hidden file is left behind.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(ImportExportWindow, TextImportStopsAtTheEndOfTheTable)
{
    Load("ЗВН 3", "1", "10");
    QByteArray file;
    // Twelve good lines with a bad one after the fifth, loaded into a ten-row table.
    for (int i = 1; i <= 12; ++i) {
        file += "T" + QByteArray::number(i) + ";1.00;1;" + QByteArray::number(i) + "\r\n";
        if (i == 5)
            file += "bad\r\n";
    }
    dir.Write("in.txt", file);
    Import(Path("in.txt"), 1);
    const QStringList log = Log();
    // Ten accepted lines, the bad one, the end-of-table line, and the three closing lines.
    ASSERT_EQ(log.size(), 10 + 1 + 1 + 3);
    EXPECT_EQ(log[0], U("1  T1;1.00;1;1  Ok."));
    EXPECT_EQ(log[5], U("?   bad  Ошибка - Неверный формат цены"));
    EXPECT_EQ(log[10], U("10  T10;1.00;1;10  Ok."));
    EXPECT_EQ(log[11], U("Достигнут конец таблицы"));
    EXPECT_EQ(log.mid(12), QStringList({"", "", U("1 ошибок")}));
    EXPECT_EQ(BaseRecord(10).Name(), U("T10"));
    EXPECT_EQ(BaseRecord(11).Name(), QString());
}

TEST_F(ImportExportWindow, EscInTheLogStopsTheImportAtOnce)
{
    Load("ЗВН 3", "1", "10");
    WriteNumberedLines(8);
    bool disabledMeanwhile = false;
    // Esc is pressed in the log once the third row is filled.
    QObject::connect(w->StringGrid1->Model(), &QAbstractItemModel::dataChanged, form,
                     [&](const QModelIndex &index) {
                         // Records whether the main window was disabled while the import ran.
                         disabledMeanwhile = !w->isEnabled();
                         if (index.row() + 1 == 3 && index.column() == 4) {
                             // The log's activation clears the stop request: on a slow
                             // machine it could come after the key, as no operator's would.
                             QApplication::setActiveWindow(form);
                             // Posted, not sent, so the key is handled when the import's loop next
                             // processes events.
                             QCoreApplication::postEvent(
                                 form->ListBox1,
                                 new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                         }
                     });
    Import(Path("in.txt"), 1);
    EXPECT_TRUE(disabledMeanwhile);
    // An abort writes no closing lines and hides the log form.
    EXPECT_EQ(Log().size(), 3); // no closing lines
    EXPECT_EQ(ImportAborted, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->StringGrid1->Cells(1, 3), U("T3"));
    EXPECT_EQ(BaseRecord(3).Name(), U("T3"));
    // Row 4 is neither filled nor saved after the stop.
    EXPECT_EQ(w->StringGrid1->Cells(1, 4), QString());
    EXPECT_EQ(BaseRecord(4).Name(), QString());

    // The next import starts afresh.
    QObject::disconnect(w->StringGrid1->Model(), nullptr, form, nullptr);
    Import(Path("in.txt"), 1);
    EXPECT_EQ(Log().size(), 8 + 3);
}

TEST_F(ImportExportWindow, MainWindowEnabledAgainAfterAFileError)
{
    Load("ЗВН 3", "1", "10");
    dir.Write("in.txt", "T;1.00;1;1\r\n");
    // The base file and its folder vanish: saving the first row fails.
    QDir(dir.Path() + "Base").removeRecursively();
    Import(Path("in.txt"), 1);
    EXPECT_EQ(dlg.shown.back().kind, ScriptedDialogs::Kind::Exception);
    // The error box does not leave the main window disabled.
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ImportExportWindow, BaseFileCutShortEndsTheImportAtTheFirstRowPastItsEnd)
{
    Load("ЗВН 3", "1", "10");
    WriteNumberedLines(8);
    // The file now holds records 1 to 5 only.
    const QString base = BaseFolder() + BaseFileName;
    // The base file is cut to records 1..5, so saving row 6 fails.
    QFile::resize(base, 5 * kTovarRecordSize);
    Import(Path("in.txt"), 1);
    EXPECT_EQ(dlg.shown.back().kind, ScriptedDialogs::Kind::Exception);
    const QStringList log = Log();
    // Row 6 is logged and filled in the grid before its save fails. Nothing after it is imported,
    // and the file does not grow.
    ASSERT_EQ(log.size(), 6); // the row that failed is the last logged
    EXPECT_EQ(log[5], U("6  T6;1.00;1;6  Ok."));
    EXPECT_EQ(w->StringGrid1->Cells(1, 6), U("T6"));
    EXPECT_EQ(w->StringGrid1->Cells(1, 7), QString());
    EXPECT_EQ(w->StringGrid1->Cells(4, 8), QString());
    EXPECT_EQ(QFileInfo(base).size(), 5 * kTovarRecordSize);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(BaseRecord(k).Name(), "T" + QString::number(k));
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ImportExportWindow, CallServedDuringTheImportFindsTheRowsBeforeItSaved)
{
    Load("ЗВН 3", "1", "10");
    WriteNumberedLines(8);
    QString seen;
    // Once the fourth row is filled, a call (as an automation client's arrives)
    // reads record 4 and saves a row of its own.
    QObject::connect(w->StringGrid1->Model(), &QAbstractItemModel::dataChanged, form,
                     [&](const QModelIndex &index) {
                         // Runs once, when row 4 is complete; the seen guard stops it from firing
                         // on later changes.
                         if (index.row() + 1 != 4 || index.column() != 4 || !seen.isEmpty())
                             return;
                         // Queued, so the call runs inside the import's event processing, as a
                         // call from outside would.
                         QMetaObject::invokeMethod(
                             form,
                             [&] {
                                 seen = BaseRecord(4).Name();
                                 w->StringGrid1->SetCells(1, 2, "X");
                                 EditRow = 2;
                                 w->WriteTovar();
                             },
                             Qt::QueuedConnection);
                     });
    Import(Path("in.txt"), 1);
    // Record 4 was already saved when the call ran. The call's own save of row 2 stays, and the
    // import still goes on to record 8.
    EXPECT_EQ(seen, U("T4"));
    EXPECT_EQ(BaseRecord(2).Name(), U("X"));
    EXPECT_EQ(BaseRecord(8).Name(), U("T8"));
    // All eight lines were logged, along with the closing lines.
    EXPECT_EQ(Log().size(), 8 + 3);
}

// Qt's own file dialog, as the operator meets it: it gives back a kind's text
// with its blanks run together, so the kind must come from its place.
class RealFileDialog : public ImportExportWindow {
protected:
    void SetUp() override
    {
        ImportExportWindow::SetUp();
        // Both dialogs start in the test folder, so a bare typed name lands there.
        w->SaveDialog2.initialDir = w->OpenDialog2.initialDir = dir.Path();
    }
    test::QtFileDialogs real; // installed over the scripted service
};

TEST_F(RealFileDialog, EveryExportKindWritesItsOwnLayout)
{
    Load("ЗВН 3", "7", "8");
    w->StringGrid1->SetCells(1, 1, U("Хлеб"));
    w->WriteBase();
    const struct { int kind; const char *typed, *file, *startsWith; } cases[] = {
        {1, "first", "first.csv", "номер;наименование;"},
        {2, "second", "second.txt", "номер   наименование             цена"},
        {3, "third", "third.evb", ""},
        {2, "fourth.csv", "fourth.txt", "номер   "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Chooses the kind by its place in the list and types the name.
        real.Next(c.kind, U(c.typed));
        w->ExportMM->trigger();
        const QByteArray written = ReadFile(Path(c.file));
        // For ELV_Base the prefix is empty. Its file holds records 7 and 8, with the saved name in
        // the first.
        EXPECT_TRUE(written.startsWith(ToCp1251(U(c.startsWith))));
        if (c.kind == 3) {
            ASSERT_EQ(written.size(), 2 * kTovarRecordSize);
            EXPECT_EQ(DecodeTovar(written.constData()).Name(), U("Хлеб"));
        }
        // The dialog keeps the chosen kind as its filter index.
        EXPECT_EQ(w->SaveDialog2.filterIndex, c.kind);
    }
    // Only the chosen kinds' files exist.
    EXPECT_EQ(QDir(dir.Path()).entryList({"*.csv", "*.txt", "*.evb"}, QDir::Files),
              (QStringList{"first.csv", "fourth.txt", "second.txt", "third.evb"}));
    // The kinds read as the descriptions; the last kind chosen is offered again.
    EXPECT_EQ(real.seenTypes, (QStringList{U("В формате Excel *.CSV"), U("В текстовом формате *.TXT"),
                                           U("В формате ELV_Base *.EVB")}));
}

TEST_F(RealFileDialog, EveryImportKindLoadsTheRows)
{
    Load("ЗВН 3", "1", "3");
    FillNames();
    // Exports records 1..3 as "all.evb" for the imports below.
    real.Next(3, "all");
    w->ExportMM->trigger();
    dir.Write("lines.txt", ToCp1251(U("Молоко;12,50;2;460000000001\r\n")));

    Load("ЗВН 3", "11", "13");
    real.Next(2, "all.evb");
    w->ImportMM->trigger();
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(w->StringGrid1->Cells(1, r), "P" + QString::number(r));
        // The ELV_Base import saved the rows into records 11..13, not only into the grid.
        EXPECT_EQ(BaseRecord(10 + r).Name(), "P" + QString::number(r)); // WriteBase ran
    }
    EXPECT_FALSE(form->isVisible());

    real.Next(1, "lines.txt");
    w->ImportMM->trigger();
    EXPECT_EQ(Log().first(), U("11  Молоко;12,50;2;460000000001  Ok."));
    // The single text line was accepted, so the count is zero.
    EXPECT_EQ(Log().last(), U("0 ошибок"));
    EXPECT_EQ(BaseRecord(11).Name(), U("Молоко"));
    EXPECT_EQ(BaseRecord(11).Price(), U("12.50"));
    EXPECT_EQ(real.seenTypes, (QStringList{U("Текстовый формат *.txt"), U("Формат ELV_Base *.evb")}));
}

TEST_F(RealFileDialog, MissingImportFileGetsTheProgramsMessage)
{
    Load("ЗВН 3", "1", "4");
    real.Next(1, "nowhere.txt");
    w->ImportMM->trigger();
    EXPECT_EQ(real.LastText(), U("Файл не найден"));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(RealFileDialog, EscapeCancelsWithoutWriting)
{
    Load("ЗВН 3", "1", "4");
    // With false the dialog is not accepted, so nothing is written and no message follows.
    real.Next(2, "kept", false);
    w->ExportMM->trigger();
    real.Next(2, "kept.evb", false);
    w->ImportMM->trigger();
    EXPECT_TRUE(QDir(dir.Path()).entryList({"kept*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(real.shown.empty());
}

TEST_F(RealFileDialog, QtsOwnTextsAreRussianForARussianLocale)
{
    // Fails the test if the Russian Qt translations cannot be installed.
    ASSERT_TRUE(InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));
    Load("ЗВН 3", "1", "4");
    real.Next(1, "ru", false);
    w->ExportMM->trigger();
    const QString save = real.seenAcceptText;
    real.Next(1, "ru", false);
    w->ImportMM->trigger();
    const QString open = real.seenAcceptText;
    // Back to Qt's English for the other tests.
    EXPECT_FALSE(InstallQtTranslations(QLocale::c()));
    // Both dialogs' accept buttons show the Russian texts.
    EXPECT_EQ(save, U("&Сохранить"));
    EXPECT_EQ(open, U("&Открыть"));
}

} // namespace
