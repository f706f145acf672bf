// The settings file's bytes after the program's writers, against files kept from
// an earlier build: a hand-made file with foreign lines, odd spacing, mixed line
// ends, a repeated section and no final line break, then writes that change
// values, writes that change none, and the base-slot dialog's close.
#include "ProgramFixture.h"

#include <QFileInfo>
#include <sys/stat.h>

using namespace elv;
using namespace elv::test;

namespace {

class SettingsBytesTest : public ProgramFixture {
protected:
    QByteArray Ini() const { return dir.Read("ELVBase.ini"); }
    static QByteArray Fixture(const char *name)
    {
        QFile f(QStringLiteral(ELV_FIXTURES) + '/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing fixture");
    }
};

const char kHandMade[] =
    "; written by hand\r\n"
    "[Настройка Com-порта]\r\n"
    "  Com1 = 1 \r\n"
    "Com2=0\n"
    "BaudRate=115200\r\n"
    "\r\n"
    "[Чужое]\r\n"
    "a=b\r\n"
    "no equals here\r\n"
    "[ЗВН 1 конт]\r\n"
    "Select=1\r\n"
    "Верс=ЗВН 3\r\n"
    "\r\n"
    "[ЗВН 1 конт]\r\n"
    "Set=1\r\n"
    "[Общие]\r\n"
    "BlockKKM=1";

} // namespace

TEST_F(SettingsBytesTest, CloseDownWritesTheSameBytesAsBefore)
{
    WriteIni(kHandMade);
    Start();
    // Values that change, and the rest as read.
    FSHK1->CheckBox1->setChecked(false);
    FSHK1->Edit12->setText("2000");
    Slots().ZvnEdit(3)->setText("0333");
    FSHK1->FormClose();
    EXPECT_EQ(ended, 1);
    const QByteArray first = Ini();
    EXPECT_EQ(first, Fixture("settings_close_1.ini"));

    // A second run that changes nothing writes the file as it was.
    Restart();
    FSHK1->FormClose();
    EXPECT_EQ(Ini(), first);

    // The same keys in a file with bare line feeds: every line ends in CR LF after a write.
    QByteArray lf = first;
    lf.replace("\r\n", "\n");
    dir.Write("ELVBase.ini", lf);
    Restart();
    Slots().FormClose();
    EXPECT_EQ(Ini(), Fixture("settings_close_2.ini"));

    // The slot dialog's keys changed, then the automation's SavePos.
    Slots().ComboBox[1]->setEditText(QString::fromUtf8("ЗВН 200"));
    Slots().FormClose();
    FSHK1->Edit11->setText("0100");
    FSHK1->SavePos();
    EXPECT_EQ(Ini(), Fixture("settings_close_3.ini"));
}

TEST_F(SettingsBytesTest, AWriteOfTheValueAlreadyThereLeavesTheFileAlone)
{
    WriteIni("[Настройка Com-порта]\r\nCom1=1\r\n");
    Start();
    FSHK1->SavePos();
    const QString path = dir.Path() + "ELVBase.ini";
    const QByteArray written = Ini();
    struct stat before {}, after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    FSHK1->SavePos();
    Slots().FormClose();
    EXPECT_EQ(Ini(), written);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // Not replaced, not touched.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}
