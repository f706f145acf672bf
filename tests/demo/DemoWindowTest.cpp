// The demo window's buttons against an object that answers like the server's
// members: which members are called, in which order and how, and the lines listed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <map>

#include "Cp1251.h"
#include "Dialogs.h"
#include "Errors.h"
#include "TestSupport.h"
#include "Unit1.h"

using elv::test::U;

namespace {

// One call the fake received: the member name, the arguments and the invoke flags exactly as
// TForm1 passed them.
struct CallRecord {
    QString member;
    QVariantList args;
    int flags;
};

// Answers by member name; a member it does not know fails as an unknown name does.
class FakeServer : public demo::AutomationObject {
public:
    // members maps each name to its answer; calls keeps every call in order; code is what
    // GetBaseError returns, and each handler from Returns sets it, so GetBaseError reports what
    // the last call left.
    std::map<QString, std::function<QVariant(const QVariantList &)>> members;
    std::vector<CallRecord> calls;
    int code = 0;

    FakeServer()
    {
        members["GetBaseError"] = [this](const QVariantList &) { return QVariant(code); };
    }
    // E.g. Returns("SetRange", 0, 3) makes SetRange answer 0 and the next GetBaseError answer 3.
    void Returns(const QString &m, QVariant v, int setCode = 0)
    {
        members[m] = [this, v, setCode](const QVariantList &) {
            code = setCode;
            return v;
        };
    }
    QVariant Call(const QString &member, const QVariantList &args, int flags) override
    {
        // The call is recorded before the lookup, so an unknown member also appears in calls, and
        // then throws ElvError("Unknown name").
        calls.push_back({member, args, flags});
        auto it = members.find(member);
        if (it == members.end())
            throw elv::ElvError(U("Unknown name"));
        return it->second(args);
    }
    QStringList Names() const
    {
        QStringList n;
        for (const auto &c : calls)
            n << c.member;
        return n;
    }
};

class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory moves owned out when the form calls it while it is being constructed;
        // afterwards server is a raw pointer to the object the form now owns, valid only as long
        // as the form lives.
        auto owned = std::make_unique<FakeServer>();
        server = owned.get();
        form = std::make_unique<demo::TForm1>(
            [&owned]() -> std::unique_ptr<demo::AutomationObject> { return std::move(owned); });
    }
    QStringList Lines() const
    {
        QStringList l;
        for (int i = 0; i < form->ListBox1->count(); ++i)
            l << form->ListBox1->item(i)->text();
        return l;
    }
    // Declared before form, so dialogs exists while the form is constructed and still exists when
    // the form is destroyed.
    elv::ScriptedDialogs dialogs;
    FakeServer *server = nullptr;
    std::unique_ptr<demo::TForm1> form;
};

TEST_F(DemoWindow, WindowCaptionSizeAndDefaults)
{
    EXPECT_EQ(form->windowTitle(), U("ELVBase OLE Demo"));
    EXPECT_EQ(form->size(), QSize(519, 495));
    EXPECT_EQ(form->Edit1->text(), U("1"));
    EXPECT_EQ(form->Edit2->text(), U("4096"));
    EXPECT_EQ(form->Edit3->text(), U("Товар"));
    EXPECT_EQ(form->Edit4->text(), U("0000001.00"));
    EXPECT_EQ(form->Edit5->text(), U("3"));
    EXPECT_EQ(form->Edit6->text(), U("123"));
    EXPECT_EQ(form->Edit7->text(), U("1"));
    EXPECT_EQ(form->Edit7->maxLength(), 2);
    EXPECT_EQ(form->Edit8->text(), U("1"));
    EXPECT_EQ(form->Edit9->text(), U("0"));
    EXPECT_EQ(form->Edit11->text(), U("1"));
    EXPECT_EQ(form->ComboBox1->currentText(), U("0"));
    EXPECT_TRUE(form->ListBox1->font().fixedPitch());
    EXPECT_EQ(form->ListBox1->font().pixelSize(), 13);
    // The gauge is shown only while a fill runs.
    EXPECT_FALSE(form->Gauge1->isVisible());
    EXPECT_EQ(form->Button22->text(), U("Скрыть окно  ELVBase"));
    EXPECT_EQ(form->Button23->text(), U("Показать окно ELVBAse"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DemoWindow, EveryLabelWholeAndClearOfItsNeighbours)
{
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    // For every label: its text fits its contents width, it lies wholly inside its parent, and it
    // keeps clear of every visible sibling.
    ASSERT_GE(labels.size(), 14);
    for (QLabel *l : labels) {
        SCOPED_TRACE(l->text().toStdString());
        EXPECT_GE(l->contentsRect().width(), QFontMetrics(l->font()).horizontalAdvance(l->text()));
        EXPECT_TRUE(l->parentWidget()->rect().contains(l->geometry()));
        // Two pixels at least between a label and whatever stands beside it.
        const QRect room = l->geometry().adjusted(-2, 0, 2, 0);
        for (QObject *o : l->parentWidget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w != l && !w->isHidden()) {
                EXPECT_FALSE(room.intersects(w->geometry())) << w->objectName().toStdString();
            }
        }
    }
    // The buttons beside them keep their captions whole too.
    for (QPushButton *b : form->findChildren<QPushButton *>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        // The caption's advance must fit in the button's width less the style's button margin.
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - margin);
    }
}

TEST_F(DemoWindow, CodeLinesOfTheErrorCodes)
{
    // Codes 0 to 16 have texts; anything else, e.g. 17 or -1, is listed as the bare number.
    EXPECT_EQ(demo::CodeLineText(0), U("0 - O.K."));
    EXPECT_EQ(demo::CodeLineText(5), U("5 - Неверный номер ЗВН"));
    EXPECT_EQ(demo::CodeLineText(16), U("16 - Неверная товарная группа"));
    EXPECT_EQ(demo::CodeLineText(17), U("17"));
    EXPECT_EQ(demo::CodeLineText(-1), U("-1"));
}

// One button case: the slot to click, how to prepare the fake, the member names expected in order
// and the lines expected in the list.
struct ButtonCase {
    const char *name;
    void (demo::TForm1::*click)();
    std::function<void(FakeServer &)> arrange;
    QStringList calls;
    QStringList lines;
};

TEST_F(DemoWindow, ButtonsCallTheirMembersAndListTheirLines)
{
    const std::vector<ButtonCase> cases = {
        {"GetBaseError", &demo::TForm1::Button2Click, [](FakeServer &s) { s.code = 7; },
         {"GetBaseError"}, {"7"}},
        {"SetRange", &demo::TForm1::Button1Click,
         [](FakeServer &s) { s.Returns("SetRange", 0, 3); }, {"SetRange", "GetBaseError"},
         {U("3 - Неверный диапазон базы")}},
        {"SelectBase idle", &demo::TForm1::Button13Click,
         [](FakeServer &s) {
             // BaseStatus 2 lets SelectBase go on; with 1, as in the next case, the server counts
             // as busy and only a line is listed.
             s.Returns("BaseStatus", 2);
             s.Returns("SelectBase", 1, 0);
         },
         {"BaseStatus", "SelectBase", "GetBaseError"}, {U("0 - O.K.")}},
        {"SelectBase busy", &demo::TForm1::Button13Click,
         [](FakeServer &s) { s.Returns("BaseStatus", 1); }, {"BaseStatus"},
         {U("Сервер недоступен (не завершен обмен по RS)")}},
        {"ClearTable", &demo::TForm1::Button12Click,
         [](FakeServer &s) { s.Returns("ClearTable", 1, 0); }, {"ClearTable", "GetBaseError"},
         {U("0 - O.K.")}},
        {"GetNextTovar at the end", &demo::TForm1::Button11Click,
         [](FakeServer &s) { s.Returns("GetNextTovar", 0, 8); },
         {"GetNextTovar", "GetBaseError"}, {U("8 - Достигнут конец таблицы")}},
        {"GetNextTovar", &demo::TForm1::Button11Click,
         [](FakeServer &s) {
             s.Returns("GetNextTovar", 1);
             for (const char *p : {"Number", "Name", "Price", "Section", "Sh_Code", "Uchet", "TovGr", "PrVes"})
                 s.Returns(p, QString::fromLatin1(p).toLower());
         },
         {"GetNextTovar", "Number", "Name", "Price", "Section", "Sh_Code", "Uchet", "TovGr", "PrVes"},
         {U("Номер - number"), U("Наименование - name"), U("Цена - price"), U("Отдел - section"),
          U("Штрих-код - sh_code"), U("Учет - uchet"), U("Товарная группа - tovgr"),
          U("Признак весов - prves")}},
        {"ReadBlockKL", &demo::TForm1::Button15Click,
         [](FakeServer &s) {
             // Accepted, ReadBlockKL asks for no error code and lists two lines and an empty line;
             // refused, it asks GetBaseError and lists the code line.
             s.Returns("ReadBlockKL", 1);
             s.Returns("SlotKLCount", 3);
         },
         {"ReadBlockKL", "SlotKLCount"},
         {U("ReadBlockKL          - Ok."), U("Количество слотов КЛ - 3"), QString()}},
        {"ReadBlockKL refused", &demo::TForm1::Button15Click,
         [](FakeServer &s) { s.Returns("ReadBlockKL", 0, 12); }, {"ReadBlockKL", "GetBaseError"},
         {U("12 - Неверное значение удаленной базы")}},
        {"GetNextBlockKL", &demo::TForm1::Button17Click,
         [](FakeServer &s) {
             s.Returns("GetNextBlockKL", 1);
             s.Returns("KLNumber", U("Текущая"));
             s.Returns("KLDate", QString());
             s.Returns("KLKolvo", U("2"));
         },
         {"GetNextBlockKL", "KLNumber", "KLDate", "KLKolvo"},
         {U("Номер КЛ    - Текущая"), U("Дата вывода - "), U("Количество  - 2"), QString()}},
        {"SetPrVes accepted", &demo::TForm1::Button24Click,
         [](FakeServer &s) { s.Returns("SetPrVes", 1); }, {"SetPrVes"}, {}},
        {"SetTovGr refused", &demo::TForm1::Button25Click,
         [](FakeServer &s) { s.Returns("SetTovGr", 0, 12); }, {"SetTovGr", "GetBaseError"},
         {U("12 - Неверное значение удаленной базы")}},
        {"Visible", &demo::TForm1::Button22Click, [](FakeServer &s) { s.Returns("Visible", 0); },
         {"Visible"}, {}},
    };
    // Each case starts with an empty list and no recorded calls; handlers set by earlier cases
    // stay, except BaseStatus, which is erased so that a case that does not set it gets "Unknown
    // name" if it reads it.
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(c.name);
        form->ListBox1->clear();
        server->calls.clear();
        server->members.erase("BaseStatus");
        c.arrange(*server);
        // Guarded turns an error into a dialog, and the dialog check below fails the case if one
        // appears.
        elv::Guarded([&] { (form.get()->*c.click)(); });
        EXPECT_EQ(server->Names(), c.calls);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

TEST_F(DemoWindow, ArgumentsGoAsIntegersOrTextsAndResultsAsMethodOrPropertyRead)
{
    server->Returns("AddTovar", 1);
    server->Returns("SetRange", 1);
    form->Edit1->setText("5");
    form->Edit2->setText("12");
    // The calls are, in order: SetRange, GetBaseError, AddTovar, GetBaseError, GetNext and
    // GetBaseError, six in all; GetNext answers 0 with code 8, which ends the listing after one
    // call.
    form->Button1Click();
    form->Button8Click();
    server->Returns("GetNext", 0, 8);
    form->Button10Click();
    ASSERT_EQ(server->calls.size(), 6u);
    // SetRange gets Edit1 and Edit2 as integers; AddTovar gets Edit3 to Edit6 as texts, even the
    // ones holding digits.
    EXPECT_EQ(server->calls[0].args, (QVariantList{5, 12}));
    EXPECT_EQ(server->calls[0].flags, demo::InvokeMethod);
    EXPECT_EQ(server->calls[2].args,
              (QVariantList{U("Товар"), U("0000001.00"), U("3"), U("123")}));
    EXPECT_EQ(server->calls[2].args[0].typeId(), QMetaType::QString);
    EXPECT_EQ(server->calls[4].member, U("GetNext"));
    EXPECT_EQ(server->calls[4].flags, demo::InvokeMethod | demo::InvokePropertyGet);
    EXPECT_EQ(server->calls[5].flags, demo::InvokeMethod | demo::InvokePropertyGet);
}

TEST_F(DemoWindow, AFieldThatIsNoNumberCallsNothing)
{
    // "abc" fails the integer conversion before any member is called, and only the error text
    // appears.
    form->Edit1->setText("abc");
    server->Returns("SetRange", 1);
    elv::Guarded([&] { form->Button1Click(); });
    EXPECT_TRUE(server->calls.empty());
    EXPECT_EQ(dialogs.LastText(), U("'abc' is not a valid integer value"));
    // SelectBase has read BaseStatus before its field.
    server->Returns("BaseStatus", 2);
    form->Edit7->setText("x");
    elv::Guarded([&] { form->Button13Click(); });
    EXPECT_EQ(server->Names(), QStringList{"BaseStatus"});
}

TEST_F(DemoWindow, JobButtonListsTheCodeBeforeAndAfterTheWait)
{
    // Polls 1 and 2 answer 1 (busy); poll 3 sets code 4 and answers 2, ending the wait; the button
    // lists the code after starting the job (0) and the code after the wait (4).
    int polls = 0;
    server->Returns("ReadBase", 1, 0);
    server->members["BaseStatus"] = [&](const QVariantList &) {
        if (++polls == 3)
            server->code = 4; // the job failed at its third poll
        return QVariant(polls < 3 ? 1 : 2);
    };
    form->Button4Click();
    EXPECT_EQ(Lines(), (QStringList{U("0 - O.K."), U("4 - Сбой последовательного интерфейса")}));
    EXPECT_EQ(polls, 3);
}

TEST_F(DemoWindow, GetNextListsEveryProductWithAccountingThenTheEnd)
{
    // With left at 2, two calls answer 1 with code 0 and the third answers 0 with code 8; Button10
    // reads only Number and Uchet of each product, since the other members are unknown here.
    int left = 2;
    server->members["GetNext"] = [&](const QVariantList &) {
        server->code = left > 0 ? 0 : 8;
        return QVariant(left-- > 0 ? 1 : 0);
    };
    server->Returns("Number", U("7"));
    server->Returns("Uchet", U("1.500"));
    form->Button10Click();
    EXPECT_EQ(Lines(), (QStringList{U("Номер - 7"), U("Учет - 1.500"), U("Номер - 7"),
                                    U("Учет - 1.500"), U("8 - Достигнут конец таблицы")}));
}

TEST_F(DemoWindow, FillAddsNumberedProductsUntilTheFirstRefusal)
{
    std::vector<QVariantList> added;
    // AddTovar accepts the first two calls and refuses the third with code 8; for range 10..20
    // that adds 10 and 11, is refused at 12 and stops after 3 of 11 calls.
    server->members["AddTovar"] = [&](const QVariantList &a) {
        added.push_back(a);
        server->code = added.size() < 3 ? 0 : 8;
        return QVariant(added.size() < 3 ? 1 : 0);
    };
    form->Edit1->setText("10");
    form->Edit2->setText("20");
    form->Edit3->setText(U("Хлеб"));
    form->Button14Click();
    ASSERT_EQ(added.size(), 3u);
    // Arguments: the name with the number appended, the number as text, the text "1", and the
    // number as an integer.
    EXPECT_EQ(added[0], (QVariantList{U("Хлеб10"), U("10"), U("1"), 10}));
    EXPECT_EQ(added[0][3].typeId(), QMetaType::Int);
    EXPECT_EQ(added[2][0], U("Хлеб12"));
    EXPECT_EQ(Lines(), QStringList{U("8 - Достигнут конец таблицы")});
    EXPECT_EQ(form->ListBox1->currentRow(), -1); // the fill's code line does not move the selection
    EXPECT_FALSE(form->Gauge1->isVisible());

    // A range that runs backwards adds nothing.
    added.clear();
    // From 10 to 9 runs backwards: one dialog and no AddTovar call.
    form->Edit2->setText("9");
    elv::Guarded([&] { form->Button14Click(); });
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(DemoWindow, WithoutAnObjectEveryButtonShowsAnErrorAndListsNothing)
{
    // own is made after the fixture's dialogs, and the assertion shows the boxes from here go to
    // own: the failing factory's one at construction, then one per press, three in all.
    elv::ScriptedDialogs own;
    auto failing = std::make_unique<demo::TForm1>(
        []() -> std::unique_ptr<demo::AutomationObject> { throw elv::ElvError(U("Invalid class string")); });
    ASSERT_EQ(own.Texts(), QStringList{U("Invalid class string")});
    EXPECT_FALSE(failing->BaseServer);
    elv::Guarded([&] { failing->Button2Click(); });
    elv::Guarded([&] { failing->Button21Click(); });
    EXPECT_EQ(own.shown.size(), 3u);
    EXPECT_EQ(failing->ListBox1->count(), 0);
}

// "Выход" ends the message loop whatever SavePos did, after its error box.
TEST(DemoExit, EndsAfterShowingWhatWentWrong)
{
    struct Case {
        const char *name;
        std::function<std::unique_ptr<demo::AutomationObject>()> factory;
        QStringList shown;
    };
    // No object: the construction error and then the exit's own message; a FakeServer without
    // SavePos throws "Unknown name"; SavePos answering 1 shows nothing; in every case exec must
    // return 0.
    const Case cases[] = {
        {"no object",
         []() -> std::unique_ptr<demo::AutomationObject> { throw elv::ElvError(U("Invalid class string")); },
         {U("Invalid class string"), U("Нет ссылки на объект автоматизации")}},
        {"call fails", [] { return std::make_unique<FakeServer>(); }, {U("Unknown name")}},
        {"saved",
         [] {
             auto s = std::make_unique<FakeServer>();
             s->Returns("SavePos", 1);
             return s;
         },
         {}},
    };
    for (const Case &c : cases) {
        elv::ScriptedDialogs dialogs;
        demo::TForm1 form(c.factory);
        bool stuck = false;
        // The click is queued so that it runs inside exec's loop; both timers take the form as
        // context, so they are dropped with the form and a pending 20 s timer cannot end a later
        // case's loop.
        QTimer::singleShot(0, &form, [&] { form.Button7->click(); });
        // Only reached when the loop did not end.
        QTimer::singleShot(20000, &form, [&] {
            stuck = true;
            QCoreApplication::exit(1);
        });
        EXPECT_EQ(QCoreApplication::exec(), 0) << c.name;
        EXPECT_FALSE(stuck) << c.name;
        EXPECT_EQ(dialogs.Texts(), c.shown) << c.name;
    }
}

// ---- all tapes into one file ----------------------------------------------

struct Tape {
    // Header fields as the server gives them; each sale holds Number, Name, Price and Uchet in
    // that order.
    QString number, date, count;
    std::vector<std::array<QString, 4>> sales;
};

class AllTapes : public DemoWindow {
protected:
    void SetUp() override
    {
        // The current directory is switched before the form exists, so the file lands in dir;
        // TearDown switches it back.
        ASSERT_TRUE(dir.isValid());
        old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        DemoWindow::SetUp();
    }
    void TearDown() override { QDir::setCurrent(old); }
    // A server with these tapes: the block and sale cursors walk them.
    void Serve(std::vector<Tape> t)
    {
        tapes = std::move(t);
        server->Returns("ReadBlockKL", 1, 0);
        server->Returns("SlotKLCount", int(tapes.size()));
        server->members["SetTopBlockKL"] = [this](const QVariantList &) {
            block = 0;
            server->code = 0;
            return QVariant(1);
        };
        server->members["GetNextBlockKL"] = [this](const QVariantList &) {
            if (block >= int(tapes.size())) {
                server->code = 8;
                return QVariant(0);
            }
            current = block++;
            server->code = 0;
            return QVariant(1);
        };
        server->members["KLNumber"] = [this](const QVariantList &) { return QVariant(tapes[current].number); };
        server->members["KLDate"] = [this](const QVariantList &) { return QVariant(tapes[current].date); };
        server->members["KLKolvo"] = [this](const QVariantList &) { return QVariant(tapes[current].count); };
        server->members["ReadKL"] = [this](const QVariantList &a) {
            readArgs.push_back(a);
            // E.g. ReadKL(2) makes read 1, the second tape.
            read = a.value(0).toInt() - 1;
            server->code = 0;
            return QVariant(1);
        };
        // BaseStatus answers 2 at once, so each wait after ReadKL ends on its first poll.
        server->Returns("BaseStatus", 2);
        server->members["SetTopTovarKL"] = [this](const QVariantList &) {
            sale = 0;
            return QVariant(1);
        };
        server->members["GetNextTovarKL"] = [this](const QVariantList &) {
            if (sale >= int(tapes[read].sales.size())) {
                server->code = 8;
                return QVariant(0);
            }
            currentSale = sale++;
            server->code = 0;
            return QVariant(1);
        };
        const char *props[] = {"Number", "Name", "Price", "Uchet"};
        // Index i follows the order of props, matching the order of a sale's four texts.
        for (int i = 0; i < 4; ++i)
            server->members[props[i]] = [this, i](const QVariantList &) {
                return QVariant(tapes[read].sales[currentSale][i]);
            };
    }
    QByteArray File() const
    {
        QFile f(dir.path() + "/KL_from_Zvn3.txt");
        // A missing file gives "<missing>", which can never equal the empty file expected in some
        // tests.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
    QString old;
    std::vector<Tape> tapes;
    std::vector<QVariantList> readArgs;
    int block = 0, current = 0, read = 0, sale = 0, currentSale = 0;
};

TEST_F(AllTapes, TwoTapesWithTwoSalesEachByteForByte)
{
    Serve({{U("12"), U("01.02.26"), U("2"),
            {{{U("6"), U("ХЛЕБ"), U("12.50"), U("1.000")}}, {{U("3"), U("Молоко"), U("45.00"), U("0.250")}}}},
           {U("Текущая"), QString(), U("2"),
            {{{U("1"), U("A"), U("1.00"), U("2.000")}}, {{U("2"), U("B"), U("2.00"), U("3.000")}}}}});
    form->Button21Click();
    const char *expected =
        "\r\n"
        "************************************************\r\n"
        "Номер КЛ    - 12\r\n"
        "Дата вывода - 01.02.26\r\n"
        "Количество  - 2\r\n"
        "\r\n"
        "Номер товара в базе          - 6\r\n"
        "Наименование товара          - ХЛЕБ\r\n"
        "Стоимость товара             - 12.50\r\n"
        "Проданное количество товара  - 1.000\r\n"
        "\r\n"
        "Номер товара в базе          - 3\r\n"
        "Наименование товара          - Молоко\r\n"
        "Стоимость товара             - 45.00\r\n"
        "Проданное количество товара  - 0.250\r\n"
        "\r\n"
        "\r\n"
        "************************************************\r\n"
        "Номер КЛ    - Текущая\r\n"
        "Дата вывода - \r\n"
        "Количество  - 2\r\n"
        "\r\n"
        "Номер товара в базе          - 1\r\n"
        "Наименование товара          - A\r\n"
        "Стоимость товара             - 1.00\r\n"
        "Проданное количество товара  - 2.000\r\n"
        "\r\n"
        "Номер товара в базе          - 2\r\n"
        "Наименование товара          - B\r\n"
        "Стоимость товара             - 2.00\r\n"
        "Проданное количество товара  - 3.000\r\n"
        "\r\n";
    EXPECT_EQ(File(), elv::ToCp1251(U(expected)));
    // Each tape gives 6 CRLFs of header and blank lines plus 5 per sale: (6 + 2 × 5) × 2 = 32.
    EXPECT_EQ(File().count("\r\n"), 32);
    ASSERT_EQ(readArgs.size(), 2u);
    // The second tape is read with argument 2, the slot number counting from 1.
    EXPECT_EQ(readArgs[1], QVariantList{2});
    EXPECT_EQ(Lines(), (QStringList{U("ReadBlockKL          - Ok."), U("Количество слотов КЛ - 2"),
                                    U("SetTopBlockKL - Ok."), U("Идет чтение КЛ"), U("ReadKL - Ok."),
                                    U("SetTopTovarKL - Ok."), U("Контрольная лента прочитана"),
                                    U("Идет чтение КЛ"), U("ReadKL - Ok."), U("SetTopTovarKL - Ok."),
                                    U("Контрольная лента прочитана"), QString(),
                                    U("Чтение контрольных лент завершено !"),
                                    U("В текущем директории создан файл KL_from_Zvn3.txt")}));
}

TEST_F(AllTapes, NoTapeGivesAnEmptyFileAndAnOldFileIsReplaced)
{
    // An existing file with content must end up empty when there is no tape to write.
    QFile old(dir.path() + "/KL_from_Zvn3.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content\r\n");
    old.close();
    Serve({});
    form->Button21Click();
    EXPECT_EQ(File(), QByteArray());
    EXPECT_EQ(Lines(), (QStringList{U("ReadBlockKL          - Ok."), U("Количество слотов КЛ - 0"),
                                    U("SetTopBlockKL - Ok."), QString(),
                                    U("Чтение контрольных лент завершено !"),
                                    U("В текущем директории создан файл KL_from_Zvn3.txt")}));
}

TEST_F(AllTapes, ARefusedReadLeavesTheTapeHeaderAtTheEnd)
{
    Serve({{U("1"), U("01.01.26"), U("0"), {}}});
    // Returns replaces the ReadKL handler from Serve, so the read is refused with code 13; the
    // header written before the read stays in the file.
    server->Returns("ReadKL", 0, 13);
    form->Button21Click();
    EXPECT_EQ(File(), elv::ToCp1251(U("\r\n************************************************\r\n"
                                      "Номер КЛ    - 1\r\nДата вывода - 01.01.26\r\nКоличество  - 0\r\n\r\n")));
    EXPECT_EQ(Lines().last(), U("13 - Несуществующий слот КЛ"));
}

TEST_F(AllTapes, ASecondPressDuringTheWaitCannotTakeTheFile)
{
    Serve({{U("1"), U("01.01.26"), U("0"), {}}});
    bool nested = false;
    server->members["BaseStatus"] = [&](const QVariantList &) {
        // The first poll presses again while the first press waits for its tape; the nested press
        // must fail with a box naming the file, and the poll then answers 1, the next one 2.
        if (!nested) {
            nested = true;
            // Another press while the first waits for its tape.
            elv::Guarded([&] { form->Button21Click(); });
            return QVariant(1);
        }
        return QVariant(2);
    };
    form->Button21Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains("KL_from_Zvn3.txt"));
    // The first press went on and wrote its tape.
    EXPECT_EQ(File(), elv::ToCp1251(U("\r\n************************************************\r\n"
                                      "Номер КЛ    - 1\r\nДата вывода - 01.01.26\r\nКоличество  - 0\r\n\r\n")));
    EXPECT_EQ(Lines().last(), U("В текущем директории создан файл KL_from_Zvn3.txt"));
}

TEST_F(AllTapes, AFifoInThePlaceOfTheFileIsAnErrorAndNoWait)
{
    // Opening a FIFO for writing would block until a reader appears, so the press must refuse it
    // with an error box, without waiting and without listing anything.
    ASSERT_EQ(::mkfifo("KL_from_Zvn3.txt", 0644), 0);
    Serve({});
    elv::Guarded([&] { form->Button21Click(); });
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, U("Ошибка ввода-вывода: KL_from_Zvn3.txt: не обычный файл"));
    EXPECT_TRUE(Lines().isEmpty());
}

TEST_F(AllTapes, AWriteThatFailsLeavesTheOldFile)
{
    // A 64 KB tmpfs; without root the test is skipped with the reason given.
    elv::test::SmallTmpfs disk(64);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    QDir::setCurrent(disk.Path());
    {
        QFile old("KL_from_Zvn3.txt");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content\r\n");
    }
    // A tape whose sales fill the disk.
    Tape tape{U("1"), U("01.01.26"), U("3000"), {}};
    // 3000 sales of five lines each come to far more than 64 KB, so the write runs out of space.
    for (int i = 0; i < 3000; ++i)
        tape.sales.push_back({{QString::number(i), U("Товар"), U("1.00"), U("1.000")}});
    Serve({tape});
    elv::Guarded([&] { form->Button21Click(); });
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, U("Ошибка ввода-вывода: KL_from_Zvn3.txt: ") +
                                         QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QFile f("KL_from_Zvn3.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old content\r\n"));
    // No other file, hidden or not, is left beside the old one.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"KL_from_Zvn3.txt"});
    // The current directory leaves the tmpfs before disk is destroyed, since a busy directory
    // would keep it from being unmounted.
    QDir::setCurrent(dir.path());
}

TEST_F(AllTapes, ARefusedBlockReadLeavesAnEmptyFile)
{
    server->Returns("ReadBlockKL", 0, 12);
    // The line added here disappears: the list is cleared first, leaving only the refusal's code
    // line, and the file is still written, empty.
    form->ListBox1->addItem("old line");
    form->Button21Click();
    EXPECT_EQ(File(), QByteArray());
    EXPECT_EQ(Lines(), QStringList{U("12 - Неверное значение удаленной базы")});
}

} // namespace
