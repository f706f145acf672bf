/*
 * Tests the program's start-up and close-down against ProgramFixture, which supplies the windows,
 * a scratch program folder and scripted dialogs. Covered areas are window captions and menus, a
 * first start without ELVBase.ini, reading and writing that file, removal of leftover temporary
 * files, the exit questions, the port lock, a second program on a held folder, help, the about
 * box, dialog placement and translations. Most tests call Start(), then call handlers such as
 * FormClose or SpeedButton11Click directly, and afterwards check ended, StopRequested and the ini
 * file. Answers are queued with dialogs.Push before the call that asks. dialogs.Clear drops what
 * earlier steps showed, so only new messages are compared.
 */
#include "ProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpression>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include "HelpWindow.h"
#include "Port.h"
#include "TAboutBox.h"
#include "TImportForm.h"
#include "TReadKLWarning.h"
#include "TTovarNumberForm.h"
#include "TVV_shk.h"
#include "TWarningBaseForm.h"
#include "TovarRecord.h"
#include "ZvnsimPort.h"

#include <sys/stat.h>

using namespace elv;
using namespace elv::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Message expected when there is no settings file; the \r splits it into the two lines of the
// message dialog.
const char kMissingIni[] = "Не удалось открыть файл ELVBase.ini\rвсе установки программы будут приведены в исходные.";

// A named subclass so these tests form their own suite; PtyStartUpTest uses the fixture unchanged.
class StartUpTest : public ProgramFixture {};
using PtyStartUpTest = ProgramFixture;

} // namespace

TEST_F(StartUpTest, NineWindowsWithTheirCaptions)
{
    // Each pair is a window and its expected caption; ImportForm is expected to have an empty
    // caption.
    const std::pair<QWidget *, const char *> windows[] = {
        {FSHK1, "Менеджер удаленных баз товаров"}, {Init_Comm, "Инициализация последовательного порта"},
        {Zvn_select, "Менеджер удаленных баз товаров"}, {VV_shk, "Ввод штриховых кодов"},
        {WarningBaseForm, "Предупреждение"}, {ImportForm, ""}, {ReadKLWarning, "Внимание"},
        {AboutBox, "О программе"}, {TovarNumberForm, "Номер товара"}};
    for (const auto &w : windows) {
        // ASSERT ends the test at a null window, so the title check below never dereferences null;
        // the caption names the failing entry.
        ASSERT_NE(w.first, nullptr) << w.second;
        EXPECT_EQ(w.first->windowTitle(), U(w.second));
    }
}

TEST_F(StartUpTest, MenusAndToolButtonsInTheirOrder)
{
    QStringList menus;
    for (QAction *a : FSHK1->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{U("Файл"), U("Действия"), U("ЗВН3"), U("Справка")}));
    // Separators are rendered as "-", so the joined string also fixes where the separators fall.
    auto items = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions())
            out << (a->isSeparator() ? QString("-") : a->text());
        return out;
    };
    EXPECT_EQ(items(FSHK1->FileMM).join('|'),
              U("Импорт данных из файла|Экспорт данных в файл|-|Сохранить информацию о блоках контрольных лент|"
                "Сохранить информацию о контролной ленте|-|Выход"));
    EXPECT_EQ(items(FSHK1->ActionsMM).join('|'),
              U("Настройка последовательного интерфейса|-|Чтение активной базы|Запись активной базы|"
                "Чтение данных товароучета|Сброс данных товароучета|-|Чтение последнего штрихового кода|"
                "Очистка таблицы базы товаров"));
    // The toolbar is compared by tool tips, in order; the trailing space after "Запись в активную
    // базу" is part of the expected text.
    QStringList hints;
    for (QAction *a : FSHK1->ToolBar1->actions())
        hints << a->toolTip();
    EXPECT_EQ(hints.join('|'),
              U("Чтение содержимого активной базы|Запись в активную базу |Обнуление товароучета активной базы|"
                "Чтение товароучета активной базы|Ввод штрих-кода|Экспорт содержимого таблицы|"
                "Импортировать данные из файла|Конфигурация COM порта|Очистить таблицу|Помощь|Выход"));
    // Checked before Start is called, so this is the state the window is built with.
    EXPECT_TRUE(FSHK1->WarningMM->isChecked());
}

TEST_F(StartUpTest, FirstStartWithoutSettingsFile)
{
    Start();
    // Exactly one message, the missing-file one, and no exception on a first start.
    EXPECT_EQ(Texts(Kind::MessageDlg), QStringList{U(kMissingIni)});
    EXPECT_EQ(Texts(Kind::Exception), QStringList{});
    // Defaults: COM1 at 9600, slot 1 active with its box unchecked, and the first tab shown.
    EXPECT_EQ(CheckedPort(), 1);
    EXPECT_EQ(Init_Comm->ComboBox1->currentText(), "9600");
    EXPECT_EQ(ActiveSlot(), 1);
    EXPECT_FALSE(Slots().CheckBox[0]->isChecked());
    ASSERT_EQ(Slots().PageControl1->count(), 16);
    EXPECT_EQ(Slots().PageControl1->tabText(15), U("База 16"));
    EXPECT_EQ(Slots().PageControl1->currentIndex(), 0);
    // Every other slot starts with its box checked and its number field and radio button hidden.
    for (int n = 2; n <= 16; ++n) {
        EXPECT_TRUE(Slots().CheckBox[n - 1]->isChecked()) << n;
        EXPECT_TRUE(Slots().ZvnEdit(n)->isHidden()) << n;
        EXPECT_TRUE(Slots().RadioButton[n - 1]->isHidden()) << n;
        // Slot n gets n zero-padded to 4 digits in its number field and to 8 in the other field;
        // slot 7 gives "0007" and "00000007".
        EXPECT_EQ(Slots().ZvnEdit(n)->text(), QString::number(n).rightJustified(4, '0'));
        EXPECT_EQ(Slots().KkmEdit(n)->text(), QString::number(n).rightJustified(8, '0'));
    }
    EXPECT_EQ(FSHK1->ComboBox1->currentText(), U("ЗВН 1.5"));
    EXPECT_EQ(FSHK1->Edit1->text(), "0001");
    EXPECT_EQ(FSHK1->Edit13->text(), "00000001");
    EXPECT_EQ(BaseFileName, "Base1.bsd");
    EXPECT_EQ(CurRecord, 1);
    // The range 1..4096 gives 4097 grid rows: one header row plus one per record.
    EXPECT_EQ(LastRecord, 4096);
    EXPECT_EQ(FSHK1->Edit12->text(), "4096");
    EXPECT_EQ(FSHK1->StringGrid1->RowCount(), 4097);
    EXPECT_EQ(FSHK1->StringGrid1->ColCount(), 6);
    EXPECT_FALSE(FSHK1->CheckBox1->isChecked());
    EXPECT_TRUE(FSHK1->WarningMM->isChecked());
    EXPECT_TRUE(FSHK1->Button1->isEnabled());
    EXPECT_TRUE(FSHK1->ToolBar1->isEnabled());
    EXPECT_FALSE(FSHK1->Button3->isEnabled());
    // Start leaves each of the sixteen base files at full size, kBaseRecordCount records of
    // kTovarRecordSize bytes.
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(QFileInfo(dir.BasePath(n)).size(), qint64(kBaseRecordCount) * kTovarRecordSize) << n;
    // Reading writes nothing: the file comes with the first write.
    EXPECT_FALSE(IniExists());
}

namespace {

// What a run killed before its rename leaves: the file under the name of its
// own inode. Returns that name.
QString Leftover(const QString &folder, const QString &finalName, const QByteArray &bytes)
{
    // The leftover name holds the file's inode number, which exists only once the file does. The
    // bytes are therefore written under a temporary name first, and the rename keeps the inode. An
    // empty result means a step failed; callers assert against that.
    const QString made = folder + "being-made";
    QFile f(made);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    f.close();
    struct stat st {};
    // encodeName gives the local file-system form of the path for the POSIX stat call.
    if (::stat(QFile::encodeName(made).constData(), &st) != 0)
        return QString();
    // For example, inode 1234 and Base3.bsd give ".Base3.bsd.ELVBase-1234.tmp".
    const QString name = "." + finalName + ".ELVBase-" + QString::number(quint64(st.st_ino)) + ".tmp";
    return QFile::rename(made, folder + name) ? name : QString();
}

} // namespace

TEST_F(StartUpTest, TheFirstActivationRemovesTheProgramsOwnLeftoversAndNothingElse)
{
    // The real settings turn the lock on, so the checked CheckBox1 at the end shows that they, not
    // the truncated leftover, were read.
    WriteIni("[Общие]\r\nBlockKKM=1\r\n");
    const QString ini = Leftover(dir.Path(), "ELVBase.ini", "[Общие]\r\nBlock");
    // A half-size leftover of 524288 zero bytes beside the base folder's files.
    const QString base = Leftover(dir.Path() + "Base/", "Base3.bsd", QByteArray(524288, '\0'));
    ASSERT_FALSE(ini.isEmpty());
    ASSERT_FALSE(base.isEmpty());
    // The operator's files, some of them named as if they were leftovers.
    const QStringList others = {".ELVBase.ini.ELVBase-7.tmp", "ELVBase.ini.A1b2C3", "ELVBase.ini.bak"};
    for (const QString &name : others)
        dir.Write(name, "the operator's");
    dir.Write("Base/.Base3.bsd.ELVBase-7.tmp", "the operator's");
    // A file beyond the sixteen slot numbers, which must be left alone.
    dir.Write("Base/Base17.bsd", "the operator's");
    Start();
    EXPECT_FALSE(QFile::exists(dir.Path() + ini));
    EXPECT_FALSE(QFile::exists(dir.Path() + "Base/" + base));
    for (const QString &name : others)
        EXPECT_EQ(dir.Read(name), "the operator's") << name.toStdString();
    EXPECT_EQ(dir.Read("Base/.Base3.bsd.ELVBase-7.tmp"), "the operator's");
    EXPECT_EQ(dir.Read("Base/Base17.bsd"), "the operator's");
    // The base file that was being made is made anew, whole.
    EXPECT_EQ(dir.Read("Base/Base3.bsd").size(), qint64(kBaseRecordCount) * kTovarRecordSize);
    EXPECT_TRUE(FSHK1->CheckBox1->isChecked());
}

TEST_F(StartUpTest, LaterActivationsReadNothingAgain)
{
    Start();
    // The file is written after the first activation, so a second FormActivate must not read it;
    // the port stays 1 and the number stays "0001" instead of COM5 and 0777.
    WriteIni("[Настройка Com-порта]\r\nCom1=0\r\nCom5=1\r\n[Активный ЗВН]\r\nЗВН=0777\r\n");
    // Empties the record so that shown.empty() below covers only the second activation.
    dialogs.Clear();
    FSHK1->FormActivate();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(CheckedPort(), 1);
    EXPECT_EQ(FSHK1->Edit1->text(), "0001");
}

TEST_F(StartUpTest, SecondStartReadsWhatTheFirstWrote)
{
    Start();
    // Slot 3 enabled as a ЗВН 3 base and made active; port COM4; range and options.
    Slots().CheckBox[2]->setChecked(false);
    Slots().ComboBox[2]->setEditText(U("ЗВН 3"));
    Slots().ZvnEdit(3)->setText("0042");
    Slots().RadioButton[2]->setChecked(true);
    Slots().PageControl1->setCurrentIndex(2);
    Init_Comm->RadioButton[3]->setChecked(true);
    Init_Comm->ComboBox1->setEditText("38400");
    // SelectZvn carries the chosen slot into the main window's fields before the close writes
    // them.
    FSHK1->SelectZvn();
    FSHK1->Edit11->setText("11");
    FSHK1->Edit12->setText("20");
    FSHK1->CheckBox1->setChecked(true);
    ReadKLWarning->RadioButton3->setChecked(true);
    // FormClose writes the settings file and ends the program once.
    FSHK1->FormClose();
    EXPECT_EQ(ended, 1);

    // A file written from nothing holds the sections in the writers' order.
    const QString ini = IniText();
    // Keeps only the section header lines, in file order.
    QStringList sections;
    for (const QString &line : ini.split("\r\n"))
        if (line.startsWith('['))
            sections << line;
    EXPECT_EQ(sections.mid(0, 5), (QStringList{U("[Настройка Com-порта]"), U("[Диапазон базы]"), U("[Общие]"),
                                               U("[Активный ЗВН]"), U("[ЗВН 1 конт]")}));
    // Four general sections plus one section per slot, sixteen in all.
    EXPECT_EQ(sections.size(), 4 + 16);
    // Page index 2 is written as ActivePage=3, one-based, and RadioButton3 is written as reminder
    // 3.
    EXPECT_TRUE(ini.contains(U("[Общие]\r\nBlockKKM=1\r\nНапоминание 3=3\r\nActivePage=3\r\n")));
    EXPECT_TRUE(ini.contains(U("[ЗВН 3 конт]\r\nSet=0\r\nSelect=1\r\nЗВН=0042\r\nВерс=ЗВН 3\r\nККМ=00000003\r\n")));
    // Only the chosen port is true among the port keys, followed by the typed speed.
    EXPECT_TRUE(ini.contains("Com4=1\r\nCom5=0\r\nCom6=0\r\nCom7=0\r\nCom8=0\r\nBaudRate=38400\r\n"));

    // Restart builds a fresh program over the same folder, so every value below comes from the
    // file.
    Restart();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.Texts().join('|').toStdString();
    EXPECT_EQ(CheckedPort(), 4);
    EXPECT_EQ(Init_Comm->ComboBox1->currentText(), "38400");
    EXPECT_EQ(ActiveSlot(), 3);
    EXPECT_EQ(Slots().PageControl1->currentIndex(), 2);
    EXPECT_EQ(FSHK1->ComboBox1->currentText(), U("ЗВН 3"));
    EXPECT_EQ(FSHK1->Edit1->text(), "0042");
    EXPECT_EQ(BaseFileName, "Base3.bsd");
    EXPECT_EQ(FSHK1->Edit11->text(), "11");
    EXPECT_EQ(FSHK1->Edit12->text(), "20");
    // The range 11..20 holds 10 records, so there are 10 rows plus the header row.
    EXPECT_EQ(FSHK1->StringGrid1->RowCount(), 11);
    EXPECT_TRUE(FSHK1->CheckBox1->isChecked());
    EXPECT_TRUE(ReadKLWarning->RadioButton3->isChecked());
    // Unlike reminder 1, reminder 3 leaves the warning menu item unchecked.
    EXPECT_FALSE(FSHK1->WarningMM->isChecked());
}

TEST_F(StartUpTest, ExitAnsweredNoChangesNothing)
{
    Start();
    dialogs.Clear();
    // No answers the exit question.
    dialogs.Push(mrNo);
    FSHK1->SpeedButton11Click();
    EXPECT_EQ(dialogs.Texts(), QStringList{U("Выйти из программы ?")});
    // The question is asked with Yes and No buttons, and a No ends nothing and writes nothing.
    EXPECT_EQ(dialogs.shown[0].buttons, mbYes | mbNo);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(StopRequested, 0);
    EXPECT_FALSE(IniExists());
}

TEST_F(StartUpTest, ExitAnsweredYesOrClosedByItsBoxEndsTheProgram)
{
    // mrNone stands for the box closed without an answer; the test expects it to end the program
    // as Yes does.
    for (int answer : {int(mrYes), int(mrNone)}) {
        Start();
        dialogs.Push(answer);
        FSHK1->SpeedButton11Click();
        EXPECT_EQ(ended, 1) << answer;
        EXPECT_EQ(StopRequested, 1);
        EXPECT_TRUE(IniText().contains("Com1=1")) << answer;
        // Deleting the file and resetting ended makes the next pass another first start.
        QFile::remove(dir.Path() + "ELVBase.ini");
        ended = 0;
        Restart();
        // Drops what the restart showed, so the next pass checks only its own dialogs.
        dialogs.Clear();
    }
}

// The port on zvnsim's pseudo-terminal: the window's close takes the lock file
// with the port.
TEST_F(PtyStartUpTest, ClosingTheWindowFreesThePortAndItsLockFile)
{
    QProcess sim;
    // Returns the pseudo-terminal's path that the simulator serves as COM1, or an empty string if
    // it did not start.
    const QString pty = StartZvnsimAsCom1(sim, ZVNSIM_PATH, {"zvn3:0001"});
    ASSERT_FALSE(pty.isEmpty());
    // Selects number 0001, the number the simulator is started with, so Start opens the port.
    WriteIni("[Активный ЗВН]\r\nНомер ЗВН=0001\r\n");
    Start();
    ASSERT_NE(ComHandle, INVALID_HANDLE_VALUE);
    // The lock file on the terminal names this process as holder.
    EXPECT_EQ(LockHolder(pty), long(getpid()));
    // close() goes through the window's close handling, which is expected to close the handle and
    // delete the lock file.
    FSHK1->close();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(QFile::exists(LockFileOf(pty)));
    EXPECT_TRUE(StopZvnsim(sim));
}

// A second program on a folder that one holds is told so and takes nothing of
// it: the operator in a message, a start for a client on standard error alone.
TEST(ProgramFolder, ASecondStartOnAHeldFolderIsRefusedWithItsMessage)
{
    // A scratch folder, without the fixture, so the folder lock is tested on its own.
    const ProgramDir dir;
    const QString text = U("Программа уже запущена из папки ") + dir.Path() + U("\rвторая копия программы будет закрыта.");
    EXPECT_EQ(FolderInUseText(dir.Path()), text);
    // The first taker keeps the folder until first is destroyed at the end of the test.
    const auto first = TakeProgramFolder(dir.Path(), true);
    ASSERT_NE(first, nullptr);
    // Snapshot of the folder, used to show that refused attempts create and delete nothing.
    const QStringList files = QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const bool operatorPresent : {true, false}) {
        ScriptedDialogs dialogs;
        // The refusal text goes to standard error in both cases, so it is captured on every pass.
        testing::internal::CaptureStderr();
        EXPECT_EQ(TakeProgramFolder(dir.Path(), operatorPresent), nullptr) << operatorPresent;
        const QString err = QString::fromLocal8Bit(testing::internal::GetCapturedStderr().c_str());
        // Standard error gets "ELVBase: " and the message, with its \r turned into a line break,
        // plus a final line break.
        EXPECT_EQ(err, "ELVBase: " + QString(text).replace('\r', '\n') + "\n") << operatorPresent;
        // Only with an operator present is the message also shown, once, as a message dialog with
        // an OK button.
        EXPECT_EQ(dialogs.Texts(), operatorPresent ? QStringList{text} : QStringList{}) << operatorPresent;
        if (operatorPresent) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].kind, Kind::MessageDlg);
            EXPECT_EQ(dialogs.shown[0].buttons, mbOK);
        }
    }
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), files);
    // The lock is per folder: the Base subfolder can be taken while dir is held.
    EXPECT_NE(TakeProgramFolder(dir.Path() + "Base", true), nullptr) << "another folder is free";
}

TEST_F(StartUpTest, AutomationObjectsAliveAskBeforeClosing)
{
    Start();
    // Reports one live automation object, which makes the close ask the COM server question first.
    AutomationObjectCount = [] { return 1; };
    dialogs.Clear();
    // No cancels the close before anything is written.
    dialogs.Push(mrNo);
    FSHK1->FormClose();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "COM Server Warning");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(StopRequested, 0);
    EXPECT_FALSE(IniExists());

    // Yes lets the same close-down run to its end and write the file.
    dialogs.Push(mrYes);
    FSHK1->close(); // the close box runs the same close-down
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(StopRequested, 1);
    EXPECT_TRUE(IniExists());
}

TEST_F(StartUpTest, WritingKeepsWhatTheProgramDoesNotKnow)
{
    // Hand-written content: a comment, an unknown key, an unknown section, a line without "=", a
    // second [Общие] with the opposite value, and no final line break.
    WriteIni("; written by hand\r\n[Общие]\r\nMyKey=hand made\r\nBlockKKM=1\r\n\r\n[Моё]\r\nx=1\r\n"
             "garbage without equals\r\n[Общие]\r\nBlockKKM=0");
    Start();
    // Of the two BlockKKM values, the first one is read.
    EXPECT_TRUE(FSHK1->CheckBox1->isChecked());
    FSHK1->SavePos();
    const QString ini = IniText();
    // Writing keeps every foreign line in place and in order; the last line gains a line break.
    EXPECT_TRUE(ini.startsWith(U("; written by hand\r\n[Общие]\r\nMyKey=hand made\r\nBlockKKM=1\r\n")));
    EXPECT_TRUE(ini.contains(U("\r\n[Моё]\r\nx=1\r\ngarbage without equals\r\n[Общие]\r\nBlockKKM=0\r\n")));
}

TEST_F(StartUpTest, DamagedSettingsAreReadWithDefaults)
{
    // Wrong types, a foreign byte, duplicate sections, no final line break.
    dir.Write("ELVBase.ini", ToCp1251(U("[Настройка Com-порта]\r\nCom1=maybe\r\nBaudRate=fast\r\n[ЗВН 1 конт]\r\n"
                                        "Select=yes\r\nSet=\r\nВерс=")) +
                                 "\x98\x01\r\n" + ToCp1251(U("[ЗВН 1 конт]\r\nSet=1\r\n[Общие]\r\nActivePage=0x")));
    Start();
    EXPECT_EQ(Texts(Kind::Exception), QStringList{});
    // An unreadable port key leaves the default COM1, while the speed is taken as plain text.
    EXPECT_EQ(CheckedPort(), 1);
    EXPECT_EQ(Init_Comm->ComboBox1->currentText(), "fast");
    EXPECT_EQ(ActiveSlot(), 1);
    EXPECT_FALSE(Slots().CheckBox[0]->isChecked());
    // A type that is none of the seven is kept and refused later.
    EXPECT_EQ(FSHK1->ComboBox1->currentText(), QString(QChar(0x98)) + QChar(1));
    FSHK1->SavePos();
    // Saving writes the same two bytes back unchanged.
    EXPECT_TRUE(dir.Read("ELVBase.ini").contains(ToCp1251(U("Верс=")) + "\x98\x01\r\n"));
}

namespace {

// One settings case: a label for the test name, the ini text to start with, and checks run after
// Start.
struct SettingsCase {
    const char *name;
    const char *ini;
    std::function<void(ProgramFixture &)> check;
};

int Active(ProgramFixture &f) { return f.ActiveSlot(); }
int Port(ProgramFixture &f) { return f.CheckedPort(); }

// Each case changes one kind of key; keys absent from a case keep their defaults.
const SettingsCase kSettingsCases[] = {
    {"two ports true: the later one", "[Настройка Com-порта]\r\nCom2=1\r\nCom7=1\r\n",
     [](ProgramFixture &f) { EXPECT_EQ(Port(f), 7); }},
    {"all ports false: none", "[Настройка Com-порта]\r\nCom1=0\r\nCom2=0\r\nCom3=0\r\nCom4=0\r\nCom5=0\r\nCom6=0\r\nCom7=0\r\nCom8=0\r\n",
     [](ProgramFixture &f) { EXPECT_EQ(Port(f), 0); }},
    {"port key in hex", "[настройка com-порта]\r\ncom3=0x1\r\n", [](ProgramFixture &f) { EXPECT_EQ(Port(f), 3); }},
    {"select slots 3 and 9: 9", "[ЗВН 3 конт]\r\nSelect=1\r\nSet=0\r\n[ЗВН 9 конт]\r\nSelect=1\r\nSet=0\r\n",
     [](ProgramFixture &f) {
         // The later selected slot wins, and slot 3 ends up enabled but not selected.
         EXPECT_EQ(Active(f), 9);
         EXPECT_FALSE(Zvn_select->RadioButton[2]->isChecked());
         EXPECT_FALSE(Zvn_select->CheckBox[2]->isChecked());
         EXPECT_EQ(BaseFileName, "Base9.bsd");
         EXPECT_EQ(FSHK1->Edit1->text(), "0009");
     }},
    {"active slot disabled: lowest enabled below", "[ЗВН 1 конт]\r\nSelect=0\r\nSet=1\r\n[ЗВН 2 конт]\r\nSet=0\r\n[ЗВН 6 конт]\r\nSelect=1\r\nSet=1\r\n",
     [](ProgramFixture &f) {
         // Slot 6 is selected but disabled, so the lowest enabled slot below it, slot 2, becomes
         // active; slot 6 stays disabled with its number hidden.
         EXPECT_EQ(Active(f), 2);
         EXPECT_TRUE(Zvn_select->CheckBox[5]->isChecked());
         EXPECT_TRUE(Zvn_select->ZvnEdit(6)->isHidden());
     }},
    {"active slot disabled, none enabled below: stays",
     "[ЗВН 1 конт]\r\nSet=1\r\nSelect=0\r\n[ЗВН 6 конт]\r\nSelect=1\r\nSet=1\r\n",
     [](ProgramFixture &f) {
         // No slot below 6 is enabled, so 6 stays active and the test expects its box unchecked,
         // while slot 1 stays checked.
         EXPECT_EQ(Active(f), 6);
         EXPECT_FALSE(Zvn_select->CheckBox[5]->isChecked());
         EXPECT_TRUE(Zvn_select->CheckBox[0]->isChecked());
     }},
    {"no slot selected: the fields of the active-base section",
     "[ЗВН 1 конт]\r\nSelect=0\r\n[Активный ЗВН]\r\nЗВН=0033\r\nВерс=ЗВН 2.0\r\n",
     [](ProgramFixture &f) {
         // With no slot selected the main fields come from [Активный ЗВН], and the base file name
         // keeps its first-start value.
         EXPECT_EQ(Active(f), 0);
         EXPECT_EQ(FSHK1->Edit1->text(), "0033");
         EXPECT_EQ(FSHK1->ComboBox1->currentText(), U("ЗВН 2.0"));
         EXPECT_EQ(BaseFileName, "Base1.bsd");
     }},
    {"active page 0", "[Общие]\r\nActivePage=0\r\n",
     [](ProgramFixture &) { EXPECT_EQ(Zvn_select->PageControl1->currentIndex(), 0); }},
    {"active page 17", "[Общие]\r\nActivePage=17\r\n",
     [](ProgramFixture &) { EXPECT_EQ(Zvn_select->PageControl1->currentIndex(), 0); }},
    {"active page 16 in hex", "[Общие]\r\nActivePage=$10\r\n",
     [](ProgramFixture &) { EXPECT_EQ(Zvn_select->PageControl1->currentIndex(), 15); }},
    {"reminder 2", "[Общие]\r\nНапоминание 3=2\r\n",
     [](ProgramFixture &) {
         // Reminder 2 selects RadioButton2 and unchecks the warning menu item.
         EXPECT_TRUE(ReadKLWarning->RadioButton2->isChecked());
         EXPECT_FALSE(FSHK1->WarningMM->isChecked());
     }},
    {"reminder 9 changes nothing", "[Общие]\r\nНапоминание 3=9\r\n",
     [](ProgramFixture &) {
         // 9 is out of range, so the default reminder 1 and the checked menu item remain.
         EXPECT_TRUE(ReadKLWarning->RadioButton1->isChecked());
         EXPECT_TRUE(FSHK1->WarningMM->isChecked());
     }},
    {"speed outside the list taken as text", "[Настройка Com-порта]\r\nBaudRate=4800\r\n",
     [](ProgramFixture &) { EXPECT_EQ(Init_Comm->ComboBox1->currentText(), "4800"); }},
    {"lock on", "[Общие]\r\nBlockKKM=1\r\n", [](ProgramFixture &) { EXPECT_TRUE(FSHK1->CheckBox1->isChecked()); }},
    {"long slot number kept", "[ЗВН 1 конт]\r\nЗВН=123456\r\n",
     [](ProgramFixture &) { EXPECT_EQ(Zvn_select->ZvnEdit(1)->text(), "123456"); }},
};

} // namespace

// Runs one test body once for each entry of kSettingsCases.
class SettingsCaseTest : public ProgramFixture, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsCaseTest, IsReadIntoTheControls)
{
    WriteIni(GetParam().ini);
    Start();
    EXPECT_EQ(Texts(Kind::Exception), QStringList{});
    GetParam().check(*this);
    // After saving at most one port key is true, and the reminder is 1, 2 or 3.
    FSHK1->SavePos();
    // Matches "\r\nCom<digit>=1", so at most one line may set a port to true.
    EXPECT_LE(IniText().count(QRegularExpression("\r\nCom\\d=1")), 1);
    EXPECT_TRUE(IniText().contains(QRegularExpression(U("Напоминание 3=[123]\r\n"))));
}

// Test names may hold only letters, digits and underscores, so every other character of the label
// becomes "_".
INSTANTIATE_TEST_SUITE_P(Cases, SettingsCaseTest, ::testing::ValuesIn(kSettingsCases), [](const auto &info) {
    std::string s = info.param.name;
    for (char &ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
});

TEST_F(StartUpTest, ReadOnlySettingsFileIsReportedAndTheProgramStillEnds)
{
    WriteIni("[Общие]\r\nBlockKKM=1\r\n");
    // Read-only for the owner, so the write at close fails.
    QFile::setPermissions(dir.Path() + "ELVBase.ini", QFileDevice::ReadOwner);
    Start();
    FSHK1->FormClose();
    // The failure is reported once as an exception with the file's path, and the program still
    // ends.
    EXPECT_EQ(Texts(Kind::Exception), QStringList{"Unable to write to " + dir.Path() + "ELVBase.ini"});
    EXPECT_EQ(ended, 1);
    // Write permission is given back, and the file must hold exactly what was written before
    // Start.
    QFile::setPermissions(dir.Path() + "ELVBase.ini", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(IniText(), U("[Общие]\r\nBlockKKM=1\r\n"));
}

TEST_F(StartUpTest, HelpOpensAtItsTopic)
{
    // The help page holds the anchor "Cont", which the help button is expected to open at.
    QDir(dir.Path()).mkdir("Help");
    dir.Write("Help/ELVBase.html", "<html><body><a name=\"Cont\"></a>help</body></html>");
    FSHK1->SpeedButton8Click();
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->source().fragment(), "Cont");
    EXPECT_EQ(HelpWindow()->source().toLocalFile(), dir.Path() + "Help/ELVBase.html");
    EXPECT_FALSE(HelpWindow()->isHidden());
}

TEST_F(StartUpTest, MissingHelpFileIsReported)
{
    FSHK1->SpeedButton8Click();
    EXPECT_EQ(HelpWindow(), nullptr);
    // Without the file nothing opens, and the message names HelpFile.
    EXPECT_EQ(Texts(Kind::MessageDlg), QStringList{U("Не удалось открыть файл справки ") + HelpFile});
}

TEST_F(StartUpTest, AboutBoxIsShownModally)
{
    // The about box is shown through the scripted dialogs and is recorded under its object name.
    FSHK1->N2Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].dialogName, "AboutBox");
    EXPECT_EQ(AboutBox->ProductName->text(), "ELVBase");
    EXPECT_TRUE(AboutBox->OKButton->isDefault());
    EXPECT_EQ(AboutBox->OKButton->text(), "OK");
}

TEST_F(StartUpTest, DialogsOpenCentredOnTheScreenAtTheSizeTheyAreShownAt)
{
    // The port dialog also shows its speed list for the ЗВН 3 family.
    Init_Comm->Label1->show();
    Init_Comm->ComboBox1->show();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (QDialog *d : std::initializer_list<QDialog *>{Init_Comm, AboutBox, Zvn_select}) {
        SCOPED_TRACE(d->objectName().toStdString());
        // Moving to the corner first proves that show() itself centres the dialog.
        d->move(0, 0); // wherever it was before
        d->show();
        // Allows a Manhattan distance of 2 pixels for rounding when halving the sizes.
        EXPECT_LE((d->frameGeometry().center() - centre).manhattanLength(), 2);
        EXPECT_GT(d->width(), 100);
        d->hide();
    }
}

TEST_F(StartUpTest, QtsOwnTextsAreRussianWhateverTheLocale)
{
    // The C locale ensures that any Russian text comes from the program's own translations, not
    // from the system.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(InstallProgramTranslations());
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    const QString open = QCoreApplication::translate("QFileDialog", "&Open");
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    // The type column of a file dialog, which Qt's catalogue leaves in English.
    const QString folder = QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    // Back to Qt's English for the other tests.
    EXPECT_FALSE(InstallQtTranslations(QLocale::c()));
    QLocale::setDefault(before);
    EXPECT_EQ(cancel, U("Отмена"));
    EXPECT_EQ(open, U("&Открыть"));
    EXPECT_EQ(lookIn, U("Перейти к:"));
    EXPECT_EQ(folder, U("Папка"));
    // After that reset the same text is English again.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"), "Folder");
}

namespace {
class NoBaseFolderTest : public ProgramFixture {
protected:
    // Passing false builds the fixture without a Base folder, so the first base file cannot be
    // made.
    NoBaseFolderTest() : ProgramFixture(false) {}
};
} // namespace

TEST_F(NoBaseFolderTest, FileErrorAtFirstActivationAndTheSettingsSurvive)
{
    WriteIni("[ЗВН 5 конт]\r\nSet=0\r\nSelect=1\r\n");
    Start();
    const QStringList errors = Texts(Kind::Exception);
    ASSERT_EQ(errors.size(), 1);
    // One exception, naming the first base file.
    EXPECT_TRUE(errors[0].contains("Base/Base1.bsd")) << errors[0].toStdString();
    // The first activation counts as done even though it failed.
    EXPECT_EQ(FirstActivationDone, 1);
    // A second activation repeats nothing, so no second error appears.
    FSHK1->FormActivate(); // nothing runs again
    EXPECT_EQ(Texts(Kind::Exception).size(), 1);
    // The settings were never read, so closing does not put the initial state over them.
    FSHK1->FormClose();
    EXPECT_EQ(ended, 1);
    // The file keeps exactly what was written before Start.
    EXPECT_EQ(IniText(), U("[ЗВН 5 конт]\r\nSet=0\r\nSelect=1\r\n"));
}

TEST_F(StartUpTest, AFullDiskAtTheCloseKeepsTheSettingsWholeAndSaysSo)
{
    // Room for the sixteen base files and little more.
    SmallTmpfs disk(15 * 1024 + 512);
    // The test is skipped when the small file system cannot be mounted.
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    QDir(disk.Path()).mkdir("Base");
    // Points the program and base folders at the small disk before Start creates the base files
    // there.
    ExeDir = BaseDir = disk.Path();
    const QByteArray old = ToCp1251(U("[Общие]\r\nBlockKKM=1\r\n[ЗВН 1 конт]\r\nВерс=ЗВН 3\r\n"));
    {
        QFile f(disk.Path() + "ELVBase.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    Start();
    ASSERT_TRUE(QFile::exists(disk.Path() + "Base/Base16.bsd"));
    {
        // The disk fills up while the program runs.
        QFile filler(disk.Path() + "filler");
        // Unbuffered, so each write reaches the disk and the first short write shows that it is
        // full.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray chunk(4096, 'f');
        while (filler.write(chunk) == chunk.size()) {
        }
    }
    // The close must fail to write and must leave the old file as it was, not cut short.
    FSHK1->FormClose();
    EXPECT_EQ(Texts(Kind::Exception), QStringList{"Unable to write to " + disk.Path() + "ELVBase.ini"});
    EXPECT_EQ(ended, 1);
    QFile f(disk.Path() + "ELVBase.ini");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}

TEST_F(StartUpTest, TheRealYesNoQuestionsGoOnWhenClosedByTheirCloseBox)
{
    WriteIni("[Общие]\r\nBlockKKM=0\r\n");
    Start();
    // The lock is off, and the first row's column 6 holds "1" before the clearing.
    ASSERT_EQ(FSHK1->StringGrid1->Cells(6, 1), "1");
    // Turns off the scripted dialogs, so real message boxes appear and the hook answers them.
    SetDialogs(nullptr);
    const auto closeBox = [](QMessageBox *box) { box->close(); };
    // The hook closes the box through its close box; it is registered again before the next
    // question.
    WhenMessageBoxShown(closeBox);
    FSHK1->SpeedButton10Click();
    // The clearing goes on: the cell becomes "0" and the first record on disk equals a cleared
    // record.
    EXPECT_EQ(FSHK1->StringGrid1->Cells(6, 1), "0");
    EXPECT_EQ(DecodeTovar(dir.Read("Base/Base1.bsd").constData()).fields, TTovarRecord::Cleared().fields);
    WhenMessageBoxShown(closeBox);
    FSHK1->SpeedButton11Click();
    EXPECT_EQ(ended, 1);
    // Puts the scripted dialogs back for the fixture's own teardown.
    SetDialogs(&dialogs);
}
