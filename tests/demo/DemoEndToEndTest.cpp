// The demo window against the real ELVBase, started by the private bus from its
// activation file, with zvnsim's ЗВН 3 behind it on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <signal.h>

#include "BusServer.h"
#include "Cp1251.h"
#include "Dialogs.h"
#include "Errors.h"
#include "MemoryFile.h"
#include "Models.h"
#include "PrivateBus.h"
#include "TestSupport.h"
#include "Unit1.h"

using namespace elv;
using namespace elv::test;

namespace {

using Sale = std::array<uint8_t, 5>;

// Writes name into bytes 19 to 30 of record index, one byte per char, and zero-fills the rest; a
// name longer than 12 chars is cut at 12, so "REC1" gives four letters and eight zero bytes.
void Name(sim::RecordStore &records, int index, const char *name)
{
    for (int i = 0; i < 12; ++i)
        records.At(index)[19 + i] = i < int(strlen(name)) ? uint8_t(name[i]) : 0;
}

class DemoEndToEnd : public ::testing::Test {
protected:
    // Runs once before the suite, so every TForm1 built later makes its calls on the private bus
    // and not on the desktop's session bus.
    static void SetUpTestSuite()
    {
        // The demo's own calls go to the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", TheBus().Address().toLocal8Bit());
    }
    void SetUp() override
    {
        // Without the private bus, nothing below can be reached, so the test stops here.
        ASSERT_TRUE(TheBus().Ok());
        // A ЗВН 3 with three products, a closed tape of two sales (one a return)
        // and the open tape with one.
        sim::Zvn3Model model("0001");
        Name(model.records, 0, "REC1");
        Name(model.records, 1, "REC2");
        Name(model.records, 2, "REC3");
        sim::SetKLBlock(model.klBlocks, model.klSales, 0, 7, 0x05, 0x03, 0x24,
                        {Sale{0x00, 0x01, 0x00, 0x15, 0x00}, Sale{0x80, 0x02, 0x00, 0x02, 0x50}});
        sim::SetKLBlock(model.klBlocks, model.klSales, 1, 0x00FF, 0, 0, 0, {Sale{0x00, 0x00, 0x00, 0x10, 0x00}});
        // The memory image lives in the test's own temporary folder, and zvnsim loads it with
        // --load as the ЗВН 3 numbered 0001.
        const std::string image = (work.path() + "/zvn3.img").toStdString();
        ASSERT_TRUE(sim::SaveMemory(sim::MemoryOf(model), image));
        DiesWithTheTest(zvnsim);
        zvnsim.start(ZVNSIM_PATH, {"--load", QString::fromStdString("zvn3:0001=" + image), "zvn3:0001"});
        ASSERT_TRUE(zvnsim.waitForStarted(5000) && zvnsim.waitForReadyRead(5000));
        // The first line zvnsim prints is the path of its pseudo-terminal; the test stops if no
        // line came within 5 s or the line is no pty path.
        pty = QString::fromLocal8Bit(zvnsim.readLine()).trimmed();
        ASSERT_TRUE(pty.startsWith("/dev/pts/"));

        // ELVBase in a program folder of its own, registered by one ordinary start's
        // registration, its active base the ЗВН 3 at 0001, range 1..10.
        program = work.path() + "/program dir/";
        QDir().mkpath(program + "Base");
        QFile::copy(ELVBASE_EXE, program + "ELVBase");
        QFile ini(program + "ELVBase.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The ini is written in CP1251 with CRLF line ends; its Cyrillic section and key names
        // would not match in any other encoding.
        ini.write(ToCp1251(QString::fromUtf8("[ЗВН 1 конт]\r\nSet=0\r\nSelect=1\r\nЗВН=0001\r\nВерс=ЗВН 3\r\n"
                                             "ККМ=00000001\r\n[Диапазон базы]\r\nbegin=1\r\nend=10\r\n")));
        ini.close();
        QProcess reg;
        DiesWithTheTest(reg);
        QProcessEnvironment env = TheBus().Environment();
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        reg.setProcessEnvironment(env);
        // One -regserver run must finish within 60 s with exit code 0; only then can the bus start
        // the server from its activation file.
        reg.start(program + "ELVBase", {"-regserver"});
        ASSERT_TRUE(reg.waitForFinished(60000));
        ASSERT_EQ(reg.exitCode(), 0);
        // A server the bus starts later inherits ELVBASE_COM1, so its COM1 is zvnsim's pty.
        ASSERT_TRUE(TheBus().UpdateActivationEnvironment({{"ELVBASE_COM1", pty}}));
        // KL_from_Zvn3.txt is written to the current directory, so it is moved to work here and
        // put back in TearDown.
        old = QDir::currentPath();
        QDir::setCurrent(work.path());
    }
    void TearDown() override
    {
        // The form goes first, dropping its object; a server process that still owns Zvn.Server
        // gets up to 20 s to give the name up before zvnsim is stopped.
        form.reset();
        if (const qint64 pid = TheBus().OwnerPid("Zvn.Server")) {
            TheBus().Track(pid);
            TheBus().WaitNoOwner("Zvn.Server", 20000);
        }
        zvnsim.terminate();
        zvnsim.waitForFinished(3000);
        QDir::setCurrent(old);
    }
    void Open() { form = std::make_unique<demo::TForm1>(&demo::CreateBaseServer); }
    QStringList Lines() const
    {
        QStringList l;
        for (int i = 0; i < form->ListBox1->count(); ++i)
            l << form->ListBox1->item(i)->text();
        return l;
    }
    void Press(QPushButton *b) { b->click(); }
    // A job over the pseudo-terminal tries each record once, and a machine that
    // holds zvnsim back past the 20 ms echo window fails it: pressed again, at
    // most three times, until its last line says it went through.
    void PressUntil(QPushButton *b, const QString &lastLine)
    {
        // At most three presses; after a press whose last line is not lastLine, the lines it added
        // are taken off again, e.g. with 4 lines before and 2 added, items 5 and 4 are deleted, so
        // the list holds only one press's output.
        for (int i = 0; i < 3; ++i) {
            const int before = form->ListBox1->count();
            b->click();
            if (Lines().last() == lastLine)
                return;
            while (form->ListBox1->count() > before)
                delete form->ListBox1->takeItem(form->ListBox1->count() - 1);
        }
    }

    ScriptedDialogs dialogs;
    QTemporaryDir work;
    QString program, old, pty;
    QProcess zvnsim;
    std::unique_ptr<demo::TForm1> form;
};

TEST_F(DemoEndToEnd, ButtonsThroughTheBusAndAllTapesIntoTheFile)
{
    Open();
    // On failure the dialog texts, which say why no object was made, are printed with it.
    ASSERT_TRUE(form->BaseServer) << dialogs.Texts().join('|').toStdString();
    // GetBaseError lists a bare "0"; SetRange, the two code lines of ReadBase around its wait and
    // SetTop each add "0 - O.K.", four in all; GetNextTovar then lists record 1's eight fields.
    Press(form->Button2);
    Press(form->Button1);
    PressUntil(form->Button4, U("0 - O.K.")); // ReadBase, and its wait
    Press(form->Button9); // SetTop 1
    Press(form->Button11);
    EXPECT_EQ(Lines(), (QStringList{"0", U("0 - O.K."), U("0 - O.K."), U("0 - O.K."), U("0 - O.K."),
                                    U("Номер - 1"), U("Наименование - REC1        "), U("Цена - 0.00"),
                                    U("Отдел - 0"), U("Штрих-код - "), U("Учет - 0.000"),
                                    U("Товарная группа - 0"), U("Признак весов - 0")}))
        << Lines().join('|').toStdString();

    PressUntil(form->Button21, U("В текущем директории создан файл KL_from_Zvn3.txt"));
    // The closed tape comes first, then the open one as "Текущая" with an empty date; prices are
    // 0.00 because only the names were set in the records.
    const QString tape1 = U("\r\n************************************************\r\n"
                            "Номер КЛ    - 7\r\nДата вывода - 05.03.24\r\nКоличество  - 2\r\n\r\n"
                            "Номер товара в базе          - 2\r\nНаименование товара          - REC2        \r\n"
                            "Стоимость товара             - 0.00\r\nПроданное количество товара  - 1.500\r\n\r\n"
                            "Номер товара в базе          - 3\r\nНаименование товара          - REC3        \r\n"
                            "Стоимость товара             - 0.00\r\nПроданное количество товара  - 0.250\r\n\r\n");
    const QString tape2 = U("\r\n************************************************\r\n"
                            "Номер КЛ    - Текущая\r\nДата вывода - \r\nКоличество  - 1\r\n\r\n"
                            "Номер товара в базе          - 1\r\nНаименование товара          - REC1        \r\n"
                            "Стоимость товара             - 0.00\r\nПроданное количество товара  - 1.000\r\n\r\n");
    QFile f(work.path() + "/KL_from_Zvn3.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), ToCp1251(tape1 + tape2));
    EXPECT_EQ(Lines().last(), U("В текущем директории создан файл KL_from_Zvn3.txt"));
    // The whole run must have shown no dialog at all.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.Texts().join('|').toStdString();
}

TEST_F(DemoEndToEnd, AServerThatIsGoneGivesAnErrorAndTheDemoGoesOn)
{
    Open();
    ASSERT_TRUE(form->BaseServer);
    // The server process is killed outright, so it cannot release the bus name or its lock file
    // itself.
    const qint64 pid = TheBus().OwnerPid("Zvn.Server");
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(TheBus().WaitNoOwner("Zvn.Server", 20000));
    // Nothing ends a killed program's lock file but its next opener.
    ASSERT_TRUE(WaitPidGone(pid, 20000));
    // With the holder gone, the stale lock file is deleted so that it does not outlive the test.
    QFile::remove(LockFileOf(pty));
    form->Edit1->setText("1");
    // Both presses go to the dead object; each ends in exactly one error box through Guarded, so
    // the box count goes 1 then 2, and nothing is listed.
    Guarded([&] { form->Button1Click(); });
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(form->ListBox1->count(), 0);
    Guarded([&] { form->Button2Click(); });
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST(DemoWithoutServer, AnUnregisteredClassGivesOneErrorBoxAndEmptyObject)
{
    // A registry path that does not exist leaves the class unknown; the bus's registry is put back
    // right after construction, before any expectation can stop the test, so later tests still
    // find the class.
    qputenv("ELVBASE_REGISTRY", QByteArray("/nonexistent/registry.reg"));
    ScriptedDialogs dialogs;
    demo::TForm1 form(&demo::CreateBaseServer);
    qputenv("ELVBASE_REGISTRY", TheBus().RegistryFile().toLocal8Bit());
    EXPECT_FALSE(form.BaseServer);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, U("Invalid class string"));
}

} // namespace
