// A range typed into the range fields and not applied, then a command on the
// range from the menu (which stays usable while the tool bar is disabled): the
// command runs on the range the fields name, exactly as after "Изменить
// диапазон", so rows and records pair in the base file and on the device.
#include <QFile>

#include "JobsFixture.h"

using namespace elv;
using namespace elv::test;

namespace {

// What a command left behind.
struct Outcome {
    QByteArray base;
    std::vector<std::vector<uint8_t>> records, uchet; // of the device, 1..10
    QStringList rows;                                // the table, row by row
    QByteArray exported;
};

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TypedRangeTest : public JobsTest {
protected:
    // A ЗВН 3 whose records 1..10 hold "D1".."D10" with accounting k.000, a base
    // file whose records 1..10 hold "F1".."F10" with accounting 0.k00, the table
    // loaded 1..8; then "3" typed into the first field, or typed and applied.
    void Prepare(sim::Zvn3Model &dev, bool apply)
    {
        for (int k = 1; k <= 10; ++k) {
            uint8_t *r = dev.records.At(k - 1);
            const std::string name = "D" + std::to_string(k);
            std::copy(name.begin(), name.end(), r + 19);
            r[31] = 2; // department
            dev.uchet.At(k - 1)[1] = uint8_t(k / 10); // BCD 0000k.000
            dev.uchet.At(k - 1)[2] = uint8_t((k % 10) << 4);
        }
        Use(dev, "ЗВН 3", "1", "8");
        for (int k = 1; k <= 10; ++k) {
            TTovarRecord rec = TTovarRecord::New();
            rec.Name() = "F" + QString::number(k);
            rec.Uchet() = QString("0.%100").arg(k % 10);
            ASSERT_TRUE(WriteRecordAt(dir.BasePath(1), k - 1, rec));
        }
        window->Button3Click();
        window->Edit11->setText("3");
        ASSERT_TRUE(window->Button3->isEnabled());
        ASSERT_FALSE(window->ToolBar1->isEnabled());
        if (apply)
            window->Button3Click();
        dialogs.Clear();
    }
    Outcome Result(sim::Zvn3Model &dev, const QString &exportPath) const
    {
        Outcome o;
        o.base = BaseFile();
        for (int k = 1; k <= 10; ++k) {
            o.records.emplace_back(dev.records.At(k - 1), dev.records.At(k - 1) + 32);
            o.uchet.emplace_back(dev.uchet.At(k - 1), dev.uchet.At(k - 1) + 4);
        }
        for (int r = 0; r < window->StringGrid1->RowCount(); ++r)
            o.rows << window->StringGrid1->Cells(0, r) + "|" + Row(r).join("|");
        o.exported = ReadFile(exportPath);
        return o;
    }
};

TEST_F(TypedRangeTest, EveryCommandOnTheRangeRunsOnTheRangeTheFieldsName)
{
    const QString evb = dir.Path() + "range.evb";
    struct Case {
        const char *what;
        std::function<void(TFSHK1 &, ScriptedDialogs &)> command;
        // Record k of the base file, and device record k, after the command.
        std::function<void(TTovarRecord, const uint8_t *, int k)> check;
    };
    auto untouched = [](TTovarRecord f, int k) {
        EXPECT_EQ(f.Name(), "F" + QString::number(k)) << k;
    };
    const Case cases[] = {
        {"base read",
         [](TFSHK1 &w, ScriptedDialogs &d) {
             d.Push(mrNo);
             w.ReadBaseMM->trigger();
         },
         [&](TTovarRecord f, const uint8_t *, int k) {
             if (k < 3 || k > 8)
                 return untouched(f, k);
             EXPECT_EQ(f.Name().trimmed(), "D" + QString::number(k)) << k;
             EXPECT_EQ(f.Section(), "2");
         }},
        {"base write",
         [](TFSHK1 &w, ScriptedDialogs &d) {
             d.Push(mrYes);
             w.WriteBaseMM->trigger();
         },
         [&](TTovarRecord f, const uint8_t *dev, int k) {
             untouched(f, k);
             const std::string name(reinterpret_cast<const char *>(dev) + 19, 3);
             EXPECT_EQ(name, k < 3 || k > 8 ? "D" + std::to_string(k) + (k < 10 ? std::string(1, '\0') : "")
                                            : "F" + std::to_string(k) + std::string(1, '\0'))
                 << k;
         }},
        {"accounting read", [](TFSHK1 &w, ScriptedDialogs &) { w.ReadUchetMM->trigger(); },
         [&](TTovarRecord f, const uint8_t *, int k) {
             untouched(f, k);
             EXPECT_EQ(f.Uchet(), k < 3 || k > 8 ? QString("0.%100").arg(k % 10) : QString("%1.000").arg(k)) << k;
         }},
        {"accounting reset",
         [](TFSHK1 &w, ScriptedDialogs &d) {
             d.Push(mrYes);
             w.ClearUchetMM->trigger();
         },
         [&](TTovarRecord f, const uint8_t *, int k) {
             untouched(f, k);
             EXPECT_EQ(f.Uchet(), k < 3 || k > 8 ? QString("0.%100").arg(k % 10) : QString("0.000")) << k;
         }},
        {"clear",
         [](TFSHK1 &w, ScriptedDialogs &d) {
             d.Push(mrYes);
             w.ClearTableMM->trigger();
         },
         [&](TTovarRecord f, const uint8_t *, int k) {
             if (k < 3 || k > 8)
                 return untouched(f, k);
             EXPECT_EQ(f.Name(), "") << k;
         }},
        {"ELV_Base export",
         [evb](TFSHK1 &w, ScriptedDialogs &d) {
             d.PushFile(evb, 3);
             w.ExportMM->trigger();
         },
         [&](TTovarRecord f, const uint8_t *, int k) { untouched(f, k); }},
        {"ELV_Base import",
         [evb](TFSHK1 &w, ScriptedDialogs &d) {
             QByteArray file(6 * kTovarRecordSize, '\0');
             for (int i = 0; i < 6; ++i) {
                 TTovarRecord rec = TTovarRecord::New();
                 rec.Name() = "I" + QString::number(i + 3);
                 EncodeTovar(rec, file.data() + i * kTovarRecordSize);
             }
             QFile out(evb);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write(file);
             out.close();
             d.PushFile(evb, int(ImportKind::ElvBase));
             w.ImportMM->trigger();
         },
         [&](TTovarRecord f, const uint8_t *, int k) {
             if (k < 3 || k > 8)
                 return untouched(f, k);
             EXPECT_EQ(f.Name(), "I" + QString::number(k)) << k;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome typed, applied;
        QStringList messages;
        for (bool apply : {false, true}) {
            TearDown();
            SetUp();
            dialogs.answers.clear();
            QFile::remove(evb);
            sim::Zvn3Model dev("0012");
            Prepare(dev, apply);
            if (HasFatalFailure())
                return;
            c.command(*window, dialogs);
            (apply ? applied : typed) = Result(dev, evb);
            if (!apply) {
                messages = dialogs.Texts();
                for (int k = 1; k <= 10; ++k)
                    c.check(FileRecord(k), dev.records.At(k - 1), k);
                // The range stays applied: the table, the tool bar and "Выбор
                // базы" usable, "Изменить диапазон" not.
                EXPECT_FALSE(window->Button3->isEnabled());
                EXPECT_TRUE(window->ToolBar1->isEnabled());
                EXPECT_TRUE(window->StringGrid1->isEnabled());
                EXPECT_TRUE(window->Button1->isEnabled());
                EXPECT_EQ(OperationStatus, 2);
                EXPECT_EQ(window->StringGrid1->Cells(0, 1), "3");
                EXPECT_EQ(window->StringGrid1->RowCount(), 7);
            }
        }
        EXPECT_EQ(typed.base, applied.base);
        EXPECT_EQ(typed.records, applied.records);
        EXPECT_EQ(typed.uchet, applied.uchet);
        EXPECT_EQ(typed.rows, applied.rows);
        EXPECT_EQ(typed.exported, applied.exported);
        EXPECT_EQ(messages, dialogs.Texts());
    }
}

// The write with a typed end beyond the loaded rows: every product of the range
// reaches its record, none is sent empty and no row without a product is read.
TEST_F(TypedRangeTest, AWriteWithATypedEndBeyondTheLoadedRowsSendsEveryProductOfTheRange)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3", "1", "4");
    for (int k = 1; k <= 8; ++k) {
        TTovarRecord rec = TTovarRecord::New();
        rec.Name() = "F" + QString::number(k);
        ASSERT_TRUE(WriteRecordAt(dir.BasePath(1), k - 1, rec));
    }
    window->Button3Click();
    window->Edit12->setText("8");
    dialogs.Push(mrYes);
    window->WriteBaseMM->trigger();
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Действительно хотите записать базу ?")});
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(dev.records.At(k - 1)) + 19, 2),
                  "F" + std::to_string(k));
    ExpectIdle();
    EXPECT_FALSE(window->Button3->isEnabled());
}

// A ЗВН 1.5 range that the type's pages widen is loaded widened before the job,
// so that the pages' records land in their rows.
TEST_F(TypedRangeTest, AZvn15RangeWidenedToPagesIsLoadedWidenedBeforeTheJob)
{
    sim::Zvn15Model dev("0012");
    for (int k = 1; k <= 12; ++k) {
        const std::string name = "D" + std::to_string(k);
        std::copy(name.begin(), name.end(), dev.records.At(k - 1) + 19);
    }
    Use(dev, "ЗВН 1.5", "5", "8");
    window->Edit12->setText("10");
    dialogs.Push(mrNo);
    window->ReadBaseMM->trigger();
    EXPECT_EQ(window->Edit12->text(), "12");
    ASSERT_EQ(window->StringGrid1->RowCount(), 9);
    for (int k = 5; k <= 12; ++k) {
        EXPECT_EQ(window->StringGrid1->Cells(0, k - 4), QString::number(k));
        EXPECT_EQ(FileRecord(k).Name().trimmed(), "D" + QString::number(k));
    }
    EXPECT_EQ(FileRecord(13).Name(), "");
    ExpectIdle();
    EXPECT_FALSE(window->Button3->isEnabled());
}
