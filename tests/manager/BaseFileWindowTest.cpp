/*
 * Tests the main window's base file of fixed-size product records. It covers a new file's
 * contents, loading a record range into StringGrid1, and saving the whole table with WriteBase or
 * one row with WriteTovar. It also covers clearing a range and how missing, short, long and
 * unwritable files end. Each grid row remembers the record it was loaded from, so several tests
 * change cells, row counts, the range fields or BaseFileName between load and save, then check
 * which records the file holds. MainWindowTest supplies the temporary directory, Load, Decoded and
 * the scripted dialogs; Guarded returns false when the wrapped call threw and records the
 * exception as a dialog.
 */
#include "WindowFixture.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

using namespace elv;
using namespace elv::test;

using BaseFileTest = MainWindowTest;

TEST_F(BaseFileTest, NewBaseFileHoldsExactly12288NewRecords)
{
    // CreateBaseFile writes kBaseRecordCount encoded copies of TTovarRecord::New and nothing more,
    // so the size is their product.
    CreateBaseFile(dir.BasePath(1));
    const QByteArray all = dir.Read("Base/Base1.bsd");
    ASSERT_EQ(all.size(), kBaseRecordCount * kTovarRecordSize);
    char fresh[kTovarRecordSize];
    EncodeTovar(TTovarRecord::New(), fresh);
    // Every record is compared, with its index streamed so a failure names it.
    for (int k = 0; k < kBaseRecordCount; ++k)
        ASSERT_EQ(all.mid(k * kTovarRecordSize, kTovarRecordSize), QByteArray(fresh, kTovarRecordSize)) << k;
}

TEST_F(BaseFileTest, LoadingARangeShowsItsRecordsWithTheirNumbers)
{
    // Records 5..8 give five rows, the header and four, and column 0 carries each row's record
    // number, 5 to 8, not the row index.
    Load("ЗВН 3", "5", "8");
    ASSERT_EQ(window->StringGrid1->RowCount(), 5);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(window->StringGrid1->Cells(0, i), QString::number(4 + i));
        // "0.00" in column 2 and "1" in column 6 are how a new record's fields show.
        EXPECT_EQ(window->StringGrid1->Cells(2, i), "0.00");
        EXPECT_EQ(window->StringGrid1->Cells(6, i), "1");
    }
    // After the load OperationStatus is 2, Label2 is hidden and the gauge has its resting
    // geometry.
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_TRUE(window->Label2->isHidden());
    EXPECT_EQ(window->Gauge1->x(), 96);
    EXPECT_EQ(window->Gauge1->width(), 361);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(BaseFileTest, AllFieldsAreKeptWhateverTheTypeShows)
{
    CreateBaseFile(dir.BasePath(1));
    {
        RecordFile f(dir.BasePath(1), RecordFile::Existing);
        // Seek counts from zero, so Seek(2) is record 3, which the grid shows in row 3.
        f.Seek(2);
        f.Write(TTovarRecord{{"Milk", "3.10", "2", "123", "1.500", "7", "1"}});
    }
    Load("ЗВН 1.5", "1", "4", false);
    // ЗВН 1.5 shows six columns, yet cells 6 and 7 still hold the record's last two fields, and
    // WriteBase saves all seven unchanged.
    window->ApplyTypeColumns(*FindDeviceType(U("ЗВН 1.5")));
    EXPECT_EQ(window->StringGrid1->ColCount(), 6);
    EXPECT_EQ(window->StringGrid1->Cells(6, 3), "7");
    EXPECT_EQ(window->StringGrid1->Cells(7, 3), "1");
    window->WriteBase();
    EXPECT_EQ(Decoded(3).fields, (TTovarRecord{{"Milk", "3.10", "2", "123", "1.500", "7", "1"}}).fields);
}

TEST_F(BaseFileTest, AMissingBaseFileIsAnnouncedAndCreatedWhenARowIsSaved)
{
    Load("ЗВН 3", "1", "10");
    // Removing the file after the load makes WriteTovar find none.
    QFile::remove(dir.BasePath(1));
    dialogs.Clear();
    window->StringGrid1->SetCells(1, 3, "Tea");
    EditRow = 3;
    // WriteTovar saves the row named by EditRow. With no file it shows one information dialog,
    // recreates a full-size file and fills only record 3.
    window->WriteTovar();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, U("Информация"));
    EXPECT_EQ(dialogs.shown[0].text, U("Не удалось открыть файл Base1.bsd\rданный файл будет создан заново."));
    EXPECT_EQ(dir.Read("Base/Base1.bsd").size(), kBaseRecordCount * kTovarRecordSize);
    EXPECT_EQ(Decoded(3).fields[0], "Tea");
    EXPECT_EQ(Decoded(4).fields[0], "");
}

TEST_F(BaseFileTest, ReadBaseCreatesAMissingFileAndShowsNewRecords)
{
    Load("ЗВН 3", "1", "4", false);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(window->StringGrid1->Cells(2, 4), "0.00");
    EXPECT_TRUE(QFile::exists(dir.BasePath(1)));
}

TEST_F(BaseFileTest, AShortFileFailsAfterTheRowsItHolds)
{
    CreateBaseFile(dir.BasePath(1));
    QFile f(dir.BasePath(1));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Ten whole records plus 30 bytes of an eleventh.
    f.resize(10 * kTovarRecordSize + 30);
    f.close();
    {
        RecordFile rf(dir.BasePath(1), RecordFile::Existing);
        // Record 10, the last whole one.
        rf.Seek(9);
        rf.Write(TTovarRecord{{"Last", "1.00", "1", "", "0.000", "0", "0"}});
    }
    window->ComboBox1->setCurrentText(U("ЗВН 3"));
    window->Edit11->setText("1");
    window->Edit12->setText("20");
    // Loading 1..20 throws once record 11 cannot be read whole. The ten rows read before it stay
    // in the table, and afterwards OperationStatus is 2 and Label2 is hidden.
    EXPECT_FALSE(Guarded([&] { window->Button3Click(); }));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Exception);
    EXPECT_EQ(OperationStatus, 2);
    EXPECT_TRUE(window->Label2->isHidden());
    EXPECT_EQ(window->StringGrid1->Cells(1, 10), "Last");
    EXPECT_EQ(window->StringGrid1->Cells(0, 10), "10");
    // The file keeps its length.
    EXPECT_EQ(QFile(dir.BasePath(1)).size(), 10 * kTovarRecordSize + 30);
}

TEST_F(BaseFileTest, ALongFileIsReadAndKeepsItsTail)
{
    CreateBaseFile(dir.BasePath(1));
    QFile f(dir.BasePath(1));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Four bytes past the last whole record.
    f.write("tail");
    f.close();
    // The last four records, 12285..12288, load with no dialog, and the extra bytes are neither
    // read nor dropped.
    Load("ЗВН 3+", "12285", "12288", false);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(window->StringGrid1->RowCount(), 5);
    window->WriteBase();
    EXPECT_TRUE(dir.Read("Base/Base1.bsd").endsWith("tail"));
}

TEST_F(BaseFileTest, WriteBaseNeverCreatesAFile)
{
    Load("ЗВН 3", "1", "4");
    QFile::remove(dir.BasePath(1));
    // Unlike WriteTovar, WriteBase with no file throws and creates none.
    EXPECT_FALSE(Guarded([&] { window->WriteBase(); }));
    EXPECT_FALSE(QFile::exists(dir.BasePath(1)));
    EXPECT_EQ(dialogs.shown.back().kind, ScriptedDialogs::Kind::Exception);
}

TEST_F(BaseFileTest, WriteBaseSavesTheRowsIntoTheRangeOfTheFields)
{
    // Rows 1..3 stand for records 101..103, so row 2 saves into record 102 and column 7 into its
    // seventh field, fields[6].
    Load("ЗВН 200", "101", "103");
    window->StringGrid1->SetCells(1, 2, U("Сыр"));
    window->StringGrid1->SetCells(7, 2, "1");
    window->WriteBase();
    EXPECT_EQ(Decoded(102).fields[0], U("Сыр"));
    EXPECT_EQ(Decoded(102).fields[6], "1");
    EXPECT_EQ(Decoded(101).fields[0], "");
    // A reload shows the same column 7.
    window->ReadBase();
    EXPECT_EQ(window->StringGrid1->Cells(7, 2), "1");
}

TEST_F(BaseFileTest, ClearTableAnsweredNoChangesNothing)
{
    Load("ЗВН 3", "1", "4");
    window->StringGrid1->SetCells(1, 1, "Keep");
    EditRow = 1;
    window->WriteTovar();
    const QByteArray before = dir.Read("Base/Base1.bsd");
    dialogs.Clear();
    // The queued mrNo answers the confirmation SpeedButton10Click asks first.
    dialogs.Push(mrNo);
    window->SpeedButton10Click();
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Действительно хотите очистить таблицу?")});
    EXPECT_EQ(window->StringGrid1->Cells(1, 1), "Keep");
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), before);
}

TEST_F(BaseFileTest, ClearTableClearsOnlyTheRange)
{
    CreateBaseFile(dir.BasePath(1));
    {
        RecordFile f(dir.BasePath(1), RecordFile::Existing);
        // Records 1 and 4096 lie at both ends of the range to clear and 4097 just past it; Seek is
        // zero-based, hence k - 1.
        for (int k : {1, 4096, 4097}) {
            f.Seek(k - 1);
            f.Write(TTovarRecord{{"X", "5.00", "2", "77", "1.000", "1", "1"}});
        }
    }
    Load("ЗВН 3", "1", "4096", false);
    window->SpeedButton10Click();
    for (int k : {1, 4096}) {
        EXPECT_EQ(Decoded(k).fields, TTovarRecord::Cleared().fields) << k;
    }
    EXPECT_EQ(Decoded(4097).fields[0], "X");
    // A cleared record differs from a new one: column 6 shows "0" here against "1" after a fresh
    // load.
    EXPECT_EQ(window->StringGrid1->Cells(6, 4096), "0");
    EXPECT_EQ(window->StringGrid1->Cells(1, 1), "");
    EXPECT_EQ(window->StringGrid1->Cells(0, 4096), "4096");
    EXPECT_TRUE(window->Gauge1->isHidden());
}

TEST_F(BaseFileTest, ClearTableStopsOnAWrongRange)
{
    Load("ЗВН 3", "1", "4");
    // 9999 is past the 4096 limit of ЗВН 3, so the clear is confirmed first and then refused with
    // the range message, and the end field is set back to 4096.
    window->Edit12->setText("9999");
    dialogs.Clear();
    window->SpeedButton10Click();
    EXPECT_EQ(dialogs.Texts(), (QStringList{U("Действительно хотите очистить таблицу?"),
                                            U("Диапазон базы должен быть в пределах 1..4096")}));
    EXPECT_EQ(window->Edit12->text(), "4096");
}

TEST_F(BaseFileTest, AShortFileIsNeverMadeLongerByAClearOrARowSave)
{
    CreateBaseFile(dir.BasePath(1));
    QFile::resize(dir.BasePath(1), 40 * kTovarRecordSize);
    Load("ЗВН 3", "1", "40", false);
    // The file loses records while the program holds them in the table.
    QFile::resize(dir.BasePath(1), 10 * kTovarRecordSize);
    const QByteArray before = dir.Read("Base/Base1.bsd");
    dialogs.Clear();
    window->StringGrid1->SetCells(1, 20, "Past the end");
    EditRow = 20;
    // Row 20 lies past the shrunk file's ten records, so the row save throws with the past-end
    // message instead of lengthening the file.
    EXPECT_FALSE(Guarded([&] { window->WriteTovar(); }));
    // The clear of 1..40 throws as well, after clearing the records the file still holds.
    EXPECT_FALSE(Guarded([&] { window->SpeedButton10Click(); }));
    EXPECT_EQ(dialogs.shown.back().kind, ScriptedDialogs::Kind::Exception);
    EXPECT_EQ(dialogs.shown.back().text,
              U("Ошибка записи в файл ") + dir.BasePath(1) + U(": за концом файла"));
    EXPECT_FALSE(Guarded([&] { window->WriteBase(); }));
    const QByteArray after = dir.Read("Base/Base1.bsd");
    ASSERT_EQ(after.size(), before.size());
    // The clear reached the records the file holds, and nothing beyond them.
    EXPECT_EQ(DecodeTovar(after.constData()).fields, TTovarRecord::Cleared().fields);
    EXPECT_EQ(window->StringGrid1->Cells(1, 20), "Past the end");
}

TEST_F(BaseFileTest, WriteBaseWritesEachRowIntoItsOwnRecord)
{
    Load("ЗВН 3", "1", "100");
    window->StringGrid1->SetCells(1, 1, "one");
    window->StringGrid1->SetCells(1, 50, "fifty");
    window->StringGrid1->SetCells(1, 60, "sixty");
    // Fields that name another range than the table holds.
    window->Edit11->setText("50");
    window->Edit12->setText("120");
    const QByteArray before = dir.Read("Base/Base1.bsd");
    window->WriteBase();
    const QByteArray after = dir.Read("Base/Base1.bsd");
    EXPECT_EQ(Decoded(50).fields[0], "fifty");
    EXPECT_EQ(Decoded(60).fields[0], "sixty");
    // Record 1 is outside the fields' range, 101..120 are not in the table.
    ASSERT_EQ(after.size(), before.size());
    // The first 49 records, those before record 50, and everything from record 101 on keep their
    // bytes.
    EXPECT_EQ(after.left(49 * kTovarRecordSize), before.left(49 * kTovarRecordSize));
    EXPECT_EQ(after.mid(100 * kTovarRecordSize), before.mid(100 * kTovarRecordSize));
}

TEST_F(BaseFileTest, ABaseFileThatCannotBeWrittenWholeIsRemovedAndTheErrorNamed)
{
    // A small tmpfs with too little room for the whole base; the test is skipped where it cannot
    // be mounted.
    SmallTmpfs disk(512);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    QDir(disk.Path()).mkdir("Base");
    // Both directories point into the small disk, so the load creates the base there.
    ExeDir = BaseDir = disk.Path();
    window->ComboBox1->setCurrentText(U("ЗВН 3"));
    window->Edit11->setText("1");
    window->Edit12->setText("4");
    // The load finds no file and announces it, then fails writing the new one with the system's
    // ENOSPC text. The partial file is removed, leaving the Base directory empty.
    EXPECT_FALSE(Guarded([&] { window->Button3Click(); }));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, U("Не удалось открыть файл Base1.bsd\rданный файл будет создан заново."));
    EXPECT_EQ(dialogs.shown[1].kind, ScriptedDialogs::Kind::Exception);
    EXPECT_EQ(dialogs.shown[1].text, U("Ошибка записи в файл ") + disk.Path() + "Base/Base1.bsd: " +
                                         QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(QDir(disk.Path() + "Base").entryList(QDir::Files), QStringList{});
    EXPECT_EQ(OperationStatus, 2);
}

TEST_F(BaseFileTest, NoRowsAreMadeForRecordsNoBaseFileHolds)
{
    // A type text that is none of the seven has no limit, so the check passes.
    CreateBaseFile(dir.BasePath(1));
    window->ComboBox1->setCurrentText(U("ЗВН 9"));
    window->Edit11->setText("12280");
    window->Edit12->setText("99999");
    // Loading 12280..99999 reads the nine records the file holds, 12280..12288, then throws: ten
    // rows with the header, the last numbered 12288.
    EXPECT_FALSE(Guarded([&] { window->Button3Click(); }));
    EXPECT_EQ(dialogs.shown.back().kind, ScriptedDialogs::Kind::Exception);
    EXPECT_EQ(window->StringGrid1->RowCount(), 10);
    EXPECT_EQ(window->StringGrid1->Cells(0, 9), "12288");
    EXPECT_EQ(OperationStatus, 2);
}

namespace {

// Records 1..4 of base n, each unlike the others and unlike those of any other base.
void WriteNamedRecords(const QString &path, int n)
{
    CreateBaseFile(path);
    RecordFile f(path, RecordFile::Existing);
    // The writes follow one another from the file's start, so they fill records 1..4. For example,
    // base 2's record 3 is "B2 P3" with "3.00" and code 2003.
    for (int k = 1; k <= 4; ++k)
        f.Write(TTovarRecord{{QString("B%1 P%2").arg(n).arg(k), QString("%1.00").arg(k), "2",
                              QString::number(1000 * n + k), "0.000", "1", "0"}});
    f.Close();
}

} // namespace

// The table after a load shows the records as the file holds them, whatever was
// written into its rows since the last load of the same records.
TEST_F(BaseFileTest, AReloadShowsTheFileOverEveryChangeOfTheRows)
{
    // Each case changes the loaded rows a different way: one cell, the number column, two cells
    // through the model, an EditRole edit, and a shrink and regrow of the row count.
    const struct {
        const char *change;
        std::function<void(TStringGrid *)> apply;
    } cases[] = {
        {"a cell", [](TStringGrid *g) { g->SetCells(1, 2, "Tea"); }},
        {"the number cell", [](TStringGrid *g) { g->SetCells(0, 3, "99"); }},
        {"a row's cells",
         [](TStringGrid *g) {
             const QString v[] = {"Tea", "9.99"};
             g->Model()->SetRowCells(4, 1, v, 2);
         }},
        {"an edit",
         [](TStringGrid *g) { g->Model()->setData(g->Model()->index(0, 3), "5", Qt::EditRole); }},
        {"fewer rows and back",
         [](TStringGrid *g) {
             g->SetRowCount(2);
             g->SetRowCount(5);
         }},
    };
    WriteNamedRecords(dir.BasePath(1), 1);
    for (const auto &c : cases) {
        // Each case starts from a fresh load, so no case sees another's change.
        Load("ЗВН 3", "1", "4", false);
        c.apply(window->StringGrid1);
        window->ReadBase();
        ASSERT_EQ(window->StringGrid1->RowCount(), 5) << c.change;
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(window->StringGrid1->Cells(0, k), QString::number(k)) << c.change;
            for (int f = 0; f < kTovarFieldCount; ++f)
                EXPECT_EQ(window->StringGrid1->Cells(f + 1, k), Decoded(k).fields[f]) << c.change << ' ' << k;
        }
    }
}

TEST_F(BaseFileTest, RowsShowTheirOwnRecordWhenAnotherHoldsTheSameBytes)
{
    // Every record of a new base has the same bytes.
    Load("ЗВН 3", "1", "4");
    // Rows 1..4 now stand for records 5..8. A new base's records are byte-identical, so only the
    // row's own record number tells them apart.
    Load("ЗВН 3", "5", "8", false);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(window->StringGrid1->Cells(0, i), QString::number(4 + i));
    window->StringGrid1->SetCells(1, 1, "Tea");
    EditRow = 1;
    // Row 1 now stands for record 5, so record 5 takes "Tea" and record 1 stays empty.
    window->WriteTovar();
    EXPECT_EQ(Decoded(5).fields[0], "Tea");
    EXPECT_EQ(Decoded(1).fields[0], "");
}

TEST_F(BaseFileTest, AnotherBaseShowsItsOwnRecordsAndTheFirstComesBack)
{
    WriteNamedRecords(dir.BasePath(1), 1);
    WriteNamedRecords(dir.BasePath(2), 2);
    Load("ЗВН 3", "1", "4", false);
    for (const char *name : {"Base2.bsd", "Base1.bsd", "Base2.bsd"}) {
        // Changing BaseFileName alone makes ReadBase read the other file into the same range.
        BaseFileName = name;
        window->ReadBase();
        // n follows the file just read, so the expected texts switch with it.
        const int n = BaseFileName == "Base1.bsd" ? 1 : 2;
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(window->StringGrid1->Cells(1, k), QString("B%1 P%2").arg(n).arg(k)) << name;
            EXPECT_EQ(window->StringGrid1->Cells(4, k), QString::number(1000 * n + k)) << name;
        }
    }
}

namespace {

// Records 1..8: products with every field used, the cash register's departments
// 10..16 among them, and a record whose length bytes all exceed their fields.
void WriteEveryKindOfRecord(const QString &path)
{
    CreateBaseFile(path);
    RecordFile f(path, RecordFile::Existing);
    // Seven records with every field filled: the long name, 100.25 to 700.25 in the second field,
    // departments 10 to 16, twelve-digit codes, and 0 and 1 alternating in the sixth field.
    for (int k = 1; k <= 7; ++k)
        f.Write(TTovarRecord{{U("Хлеб ржаной №%1 — нарезка, 0.5 кг в упаковке").arg(k), QString("%1.25").arg(100 * k),
                              QString::number(9 + k), QString::number(460000000000 + k), "12.345",
                              QString::number(k % 2), "1"}});
    f.Close();
    // Record 8 is written raw, without the record encoder.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    raw.seek(7 * kTovarRecordSize);
    QByteArray over(kTovarRecordSize, char(0xDF)); // 'Я' in windows-1251
    int at = 0;
    // Each field is a length byte followed by its capacity, so at moves by cap + 1 and lands on
    // each length byte in turn.
    for (int cap : kTovarFieldCapacity) {
        // A length of 255 is more than any field holds.
        over[at] = char(255);
        at += cap + 1;
    }
    raw.write(over);
}

} // namespace

// Whatever the type, each cell of a loaded row reads as the record's field, in
// the table's own reads, the view's and the editor's.
TEST_F(BaseFileTest, EveryCellOfALoadedRowReadsAsItsRecordHoldsIt)
{
    WriteEveryKindOfRecord(dir.BasePath(1));
    // Thirty-four copies of the letter, the longest field here.
    const QString over = QString(34, U("Я")[0]);
    for (const DeviceTypeInfo &type : DeviceTypes()) {
        SCOPED_TRACE(type.text);
        dialogs.Clear();
        Load(type.text, "1", "8", false);
        ASSERT_TRUE(dialogs.shown.empty());
        TStringGrid *g = window->StringGrid1;
        ASSERT_EQ(g->RowCount(), 9);
        for (int k = 1; k <= 7; ++k) {
            // Column 0 is the record number; the name is expected cut to its first 34 characters.
            const QString expected[] = {QString::number(k),
                                        U("Хлеб ржаной №%1 — нарезка, 0.5 кг в упаковке").arg(k).left(34),
                                        QString("%1.25").arg(100 * k),
                                        QString::number(9 + k),
                                        QString::number(460000000000 + k),
                                        "12.345",
                                        QString::number(k % 2),
                                        "1"};
            // All eight columns are read through Cells even where the type shows fewer, since the
            // hidden columns keep their fields.
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(g->Cells(c, k), expected[c]) << k << ' ' << c;
            for (int c = 0; c < g->ColCount(); ++c) {
                // The model has no header row, so grid row k is model row k - 1.
                const QModelIndex i = g->Model()->index(k - 1, c);
                EXPECT_EQ(i.data(Qt::DisplayRole).toString(), expected[c]) << k << ' ' << c;
                EXPECT_EQ(i.data(Qt::EditRole).toString(), expected[c]) << k << ' ' << c;
            }
        }
        EXPECT_EQ(g->Cells(0, 8), "8");
        // Record 8's fields show as many letters as each field's capacity, whatever their length
        // bytes claim.
        for (int f = 0; f < kTovarFieldCount; ++f)
            EXPECT_EQ(g->Cells(ColName + f, 8), over.left(kTovarFieldCapacity[f])) << f;
    }
    // Saved back, the products keep their bytes and the departments their letters.
    const QByteArray before = dir.Read("Base/Base1.bsd");
    window->WriteBase();
    const QByteArray after = dir.Read("Base/Base1.bsd");
    // The seven product records come back byte for byte.
    EXPECT_EQ(after.left(7 * kTovarRecordSize), before.left(7 * kTovarRecordSize));
    EXPECT_EQ(Record(7).mid(46, 2), QByteArray("\x01G", 2));
}

// A cell written after a load holds its text while the rest of its row still
// shows the record, through a change of the row count too; rows added afresh
// show nothing of any record.
TEST_F(BaseFileTest, WrittenCellsKeepTheirTextsBesideTheRecordsCells)
{
    WriteNamedRecords(dir.BasePath(1), 1);
    Load("ЗВН 3", "1", "4", false);
    TStringGrid *g = window->StringGrid1;
    g->SetCells(1, 2, "Tea");
    const QString v[] = {"Milk", "7.00"};
    // SetRowCells writes two cells of row 3 starting at column 1; setData at model row 0, column 4
    // writes grid row 1.
    g->Model()->SetRowCells(3, 1, v, 2);
    g->Model()->setData(g->Model()->index(0, 4), "4600001", Qt::EditRole);
    auto expectRows = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(g->Cells(1, 2), "Tea");
        // The unwritten cells of row 2 still show record 2.
        EXPECT_EQ(g->Cells(2, 2), "2.00");
        EXPECT_EQ(g->Cells(0, 2), "2");
        EXPECT_EQ(g->Cells(1, 1), "B1 P1");
        EXPECT_EQ(g->Cells(4, 1), "4600001");
        EXPECT_EQ(g->Cells(3, 1), "2");
    };
    expectRows("written");
    EXPECT_EQ(g->Cells(1, 3), "Milk");
    EXPECT_EQ(g->Cells(2, 3), "7.00");
    EXPECT_EQ(g->Cells(4, 3), "1003");
    // Dropping row 3 and growing back to 6 keeps the written cells of rows 1 and 2, while rows 3
    // to 5 come back empty.
    g->SetRowCount(3);
    expectRows("fewer rows");
    g->SetRowCount(6);
    expectRows("more rows");
    for (int row : {3, 4, 5})
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(g->Cells(c, row), "") << row << ' ' << c;
    // Written back, the record takes the written texts and keeps the others.
    EditRow = 2;
    window->WriteTovar();
    // Record 2 takes "Tea" from the written cell and keeps "2.00" and 1002 from itself.
    EXPECT_EQ(Decoded(2).fields, (TTovarRecord{{"Tea", "2.00", "2", "1002", "0.000", "1", "0"}}).fields);
}

// A short base loaded over another shows its own records in the rows it holds,
// and only those rows are its to save.
TEST_F(BaseFileTest, AShortBaseLoadedOverAnotherShowsTheRowsItHolds)
{
    WriteNamedRecords(dir.BasePath(1), 1);
    WriteNamedRecords(dir.BasePath(2), 2);
    // Base 1 keeps two whole records and part of a third.
    QFile::resize(dir.BasePath(1), 2 * kTovarRecordSize + 30);
    BaseFileName = "Base2.bsd";
    Load("ЗВН 3", "1", "4", false);
    BaseFileName = "Base1.bsd";
    // ReadBase of the short base throws after record 2, leaving rows 1 and 2 with base 1's
    // records.
    EXPECT_FALSE(Guarded([&] { window->ReadBase(); }));
    for (int k : {1, 2}) {
        EXPECT_EQ(window->StringGrid1->Cells(0, k), QString::number(k));
        EXPECT_EQ(window->StringGrid1->Cells(1, k), QString("B1 P%1").arg(k));
        EXPECT_EQ(window->StringGrid1->Cells(4, k), QString::number(1000 + k));
    }
    // The rows the load did not reach stand for their own records, and the
    // file's end refuses them: nothing is saved and the save says so.
    EXPECT_EQ(window->StringGrid1->Cells(0, 3), "3");
    const QByteArray before = dir.Read("Base/Base1.bsd");
    window->StringGrid1->SetCells(1, 3, "Past the end");
    dialogs.Clear();
    // Row 3's record lies past the file's end, so WriteBase throws with the past-end message, and
    // the file stays byte for byte as it was.
    EXPECT_FALSE(Guarded([&] { window->WriteBase(); }));
    EXPECT_EQ(dialogs.LastText(), U("Ошибка записи в файл ") + dir.BasePath(1) + U(": за концом файла"));
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), before);
    EXPECT_EQ(Decoded(2).fields[0], "B1 P2");
}

namespace {

QString Upper(int col, int record, const char *bytes)
{
    // Gives column, record and the first two source bytes upper-cased: column 1 of record 7 with
    // "ab" gives "1:7:AB".
    return QString("%1:%2:%3").arg(col).arg(record).arg(QString::fromLatin1(bytes, 2).toUpper());
}

// Returns one fixed text, so texts made by it stand apart from Upper's.
QString Lower(int, int, const char *) { return "other"; }

} // namespace

// Cells shown from a row's record keep their texts when the table changes the
// way it reads records.
TEST(StringGridSources, AnotherDecoderLeavesTheShownTextsAsTheyWere)
{
    StringGridModel m(3);
    m.SetGridRowCount(3);
    m.SetSourceText(Upper, 2);
    // Grid row 1 takes record 7 with source bytes "ab"; cell (2,1) then gets its own text.
    m.SetRowSource(1, 7, "ab");
    m.SetCell(2, 1, "own");
    // After the switch, row 1 still shows what Upper made, and row 2, with no source, stays empty.
    m.SetSourceText(Lower, 2);
    EXPECT_EQ(m.Cell(0, 1), "0:7:AB");
    EXPECT_EQ(m.Cell(1, 1), "1:7:AB");
    EXPECT_EQ(m.Cell(2, 1), "own");
    EXPECT_EQ(m.Cell(1, 2), "");
    // The decoder change also ends row 1's match with record 7's "ab".
    EXPECT_FALSE(m.RowSourceIs(1, 7, "ab"));
    // A source set after the switch is read through Lower.
    m.SetRowSource(2, 8, "cd");
    EXPECT_EQ(m.Cell(1, 2), "other");
}
