/*
 * Builds the demo window with fixed geometry and wires each button, through Guarded, to a handler
 * that calls one member of the automation object by name. Handlers list results and error-code
 * lines in ListBox1. The constructor creates the object through the factory after the window is
 * built, and every call goes through Invoke, which refuses when BaseServer is empty. Job buttons
 * and tape reading poll BaseStatus while letting the message loop run, so other presses can arrive
 * during a wait. Button21 walks every control tape and writes its lines through KLFile, which
 * replaces the old file only when the press ends.
 */
#include "Unit1.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstring>

#include "Cp1251.h"
#include "Errors.h"
#include "SafeFile.h"

namespace demo {

using elv::ElvError;
using elv::Guarded;
using elv::StrToInt;

// Indexed by the interface's error code. CodeLineText checks the range 0 to 16 before indexing,
// and Button13Click lists entry 1 directly.
const char *const BaseErrorText[17] = {
    "O.K.",
    "Сервер недоступен (не завершен обмен по RS)",
    "Сервер доступен",
    "Неверный диапазон базы",
    "Сбой последовательного интерфейса",
    "Неверный номер ЗВН",
    "Неверный номер отдела",
    "Неверный формат цены",
    "Достигнут конец таблицы",
    "Неверное начальное значение базы",
    "Неверный тип прибора",
    "Неверный номер ККМ",
    "Неверное значение удаленной базы",
    "Несуществующий слот КЛ",
    "Неверный номер товара",
    "Неверный признак весов",
    "Неверная товарная группа",
};

const char *const TForm1::KLFileName = "KL_from_Zvn3.txt";

namespace {
// Converts a UTF-8 literal; every caption and message text shown in the window passes through it.
QString U(const char *s) { return QString::fromUtf8(s); }
// Error code 8, the end of the table. After a refused GetNextBlockKL or GetNextTovarKL it marks a
// normal finish in ReadAllTapes, while any other code is listed and stops the walk.
constexpr int kEndOfTable = 8;
} // namespace

QString CodeLineText(int code)
{
    // A negative code or one above 16 shows only its number, so 17 gives "17". Code 8 gives "8 - "
    // followed by entry 8.
    if (code < 0 || code > 16)
        return QString::number(code);
    return QString::number(code) + U(" - ") + U(BaseErrorText[code]);
}

// Builds the window and centres it first, then creates the server last, so a factory failure
// handled by Guarded leaves the window in place with BaseServer empty.
TForm1::TForm1(ServerFactory factory, QWidget *parent)
    : QWidget(parent), factory_(std::move(factory))
{
    setObjectName("Form1");
    setWindowTitle(U("ELVBase OLE Demo"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Fixed at 519 by 495; BuildWindow places Button7 from the bottom edge using the same 495.
    setFixedSize(519, 495);
    // The layout is measured for a small dialog font, as such windows have, of
    // the widths of Arial where a font of its widths is at hand.
    QFont small = font();
    small.setPointSize(8);
    const QStringList installed = QFontDatabase::families();
    // Arial is tried first, then Liberation Sans; if neither is installed the default family
    // stays, at 8 points.
    for (const char *family : {"Arial", "Liberation Sans"})
        if (installed.contains(QString::fromLatin1(family))) {
            small.setFamily(QString::fromLatin1(family));
            break;
        }
    setFont(small);
    BuildWindow();
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        // Centres the window in the available area: a 1920 by 1040 area at the origin gives x =
        // (1920 - 519) / 2 = 700 and y = (1040 - 495) / 2 = 272.
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
    FormCreate();
}

TForm1::~TForm1() = default;

QPushButton *TForm1::AddButton(QWidget *parent, const char *name, const char *caption, int x,
                               int y, int w, int h, void (TForm1::*handler)())
{
    auto *b = new QPushButton(U(caption), parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);
    // The handler is a member pointer captured by value and called on this inside Guarded, so an
    // exception from a call is handled there rather than escaping the slot.
    connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return b;
}

void TForm1::BuildWindow()
{
    // A label is sized to its text only after any bold font is set, so its width can be measured
    // later in BuildWindow.
    auto label = [this](QWidget *parent, const char *name, const char *text, int x, int y,
                        bool redBold) {
        auto *l = new QLabel(U(text), parent);
        l->setObjectName(name);
        l->move(x, y);
        if (redBold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            l->setStyleSheet("color: red;");
        }
        l->adjustSize();
        return l;
    };
    auto edit = [this](const char *name, const char *text, int x, int y, int w) {
        auto *e = new QLineEdit(U(text), this);
        e->setObjectName(name);
        e->setGeometry(x, y, w, 21);
        return e;
    };

    Label1 = label(this, "Label1", "Диапазон базы", 8, 10, true);
    Label2 = label(this, "Label2", "С", 124, 10, true);
    Edit1 = edit("Edit1", "1", 140, 7, 64);
    Label3 = label(this, "Label3", "ПО", 214, 10, true);
    Edit2 = edit("Edit2", "4096", 238, 7, 64);
    Label4 = label(this, "Label4", "№ базы", 404, 10, true);
    Edit7 = edit("Edit7", "1", 464, 7, 44);
    // The base number takes at most two characters.
    Edit7->setMaxLength(2);

    Label5 = label(this, "Label5", "Окно сообщений", 8, 34, true);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(8, 50, 503, 150);
    // A fixed-pitch font lets the padded labels of kBlockLines and kSaleLines line up in columns.
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    ListBox1->setFont(mono);
    ListBox1->setUniformItemSizes(true);

    Label6 = label(this, "Label6", "Наименование", 8, 206, false);
    Edit3 = edit("Edit3", "Товар", 8, 222, 100);
    Label7 = label(this, "Label7", "Стоимость", 112, 206, false);
    Edit4 = edit("Edit4", "0000001.00", 112, 222, 76);
    Label8 = label(this, "Label8", "Отд.", 192, 206, false);
    Edit5 = edit("Edit5", "3", 192, 222, 28);
    Label9 = label(this, "Label9", "Штриховой код", 224, 206, false);
    Edit6 = edit("Edit6", "123", 224, 222, 88);

    // Three columns by four rows. Column c sits at x = 8 + c * 102 and row r at y = 252 + r * 26,
    // so Button11 (row 3, column 2) sits at 212, 330.
    const int bw = 98, bh = 24, x0 = 8, y0 = 252, step = 26;
    struct B { QPushButton **b; const char *name; const char *caption; void (TForm1::*h)(); };
    const B grid[4][3] = {
        {{&Button2, "Button2", "GetBaseError", &TForm1::Button2Click},
         {&Button1, "Button1", "SetRange", &TForm1::Button1Click},
         {&Button3, "Button3", "WriteBase", &TForm1::Button3Click}},
        {{&Button13, "Button13", "SelectBase", &TForm1::Button13Click},
         {&Button12, "Button12", "ClearTable", &TForm1::Button12Click},
         {&Button4, "Button4", "ReadBase", &TForm1::Button4Click}},
        {{&Button9, "Button9", "SetTop", &TForm1::Button9Click},
         {&Button8, "Button8", "AddTovar", &TForm1::Button8Click},
         {&Button10, "Button10", "GetNext", &TForm1::Button10Click}},
        {{&Button5, "Button5", "ReadUchet", &TForm1::Button5Click},
         {&Button6, "Button6", "ClearUchet", &TForm1::Button6Click},
         {&Button11, "Button11", "GetNextTovar", &TForm1::Button11Click}},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            *grid[r][c].b = AddButton(this, grid[r][c].name, grid[r][c].caption,
                                      x0 + c * (bw + 4), y0 + r * step, bw, bh, grid[r][c].h);
    // Spans the three columns: 3 * 98 + 8 = 302 pixels, the grid's width including its two 4-pixel
    // gaps.
    Button14 = AddButton(this, "Button14", "Заполнить базу указанным товаром", x0, y0 + 4 * step,
                         3 * bw + 8, bh, &TForm1::Button14Click);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    // Sits under Button14 at y = 252 + 130 + 2 = 384 and stays hidden until Button14Click runs.
    Gauge1->setGeometry(x0, y0 + 5 * step + 2, 3 * bw + 8, 16);
    Gauge1->setStyleSheet("QProgressBar::chunk { background: red; }");
    Gauge1->setTextVisible(true);
    Gauge1->hide();
    Button22 = AddButton(this, "Button22", "Скрыть окно  ELVBase", x0, y0 + 6 * step, 150, bh,
                         &TForm1::Button22Click);
    Button23 = AddButton(this, "Button23", "Показать окно ELVBAse", x0 + 154, y0 + 6 * step, 150,
                         bh, &TForm1::Button23Click);
    // Anchored to the bottom: 495 - 8 - 24 = 463.
    Button7 = AddButton(this, "Button7", "Выход", x0, 495 - 8 - bh, bw, bh, &TForm1::Button7Click);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(320, 206, 191, 108);
    Label10 = label(Panel1, "Label10", "Номер товара", 4, 8, false);
    Label11 = label(Panel1, "Label11", "Для ЗВН 1.5в", 4, 32, false);
    // This bold font is reused for Label14 in Panel2.
    QFont bold = Label11->font();
    bold.setBold(true);
    Label11->setFont(bold);
    Label11->adjustSize();
    Label12 = label(Panel1, "Label12", "Признак весов", 4, 54, false);
    Label13 = label(Panel1, "Label13", "Товарная группа", 4, 82, false);
    // The fields stand clear of the longest label, whatever the font; the
    // buttons take what is left of the row.
    const int fx = 4 + std::max({Label10->width(), Label12->width(), Label13->width()}) + 4;
    // Fields start at fx, the combo box and Edit9 are 32 wide, and the buttons run from bx = fx +
    // 34 to 187. For example, a widest label of 80 gives fx 88 and bx 122, so SetPrVes is 65 wide.
    const int right = 191 - 4, field = 32, bx = fx + field + 2;
    Edit11 = new QLineEdit(U("1"), Panel1);
    Edit11->setObjectName("Edit11");
    Edit11->setGeometry(fx, 5, right - fx, 21);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({U("0"), U("1")});
    ComboBox1->setEditable(true);
    ComboBox1->setGeometry(fx, 51, field, 21);
    Button24 = AddButton(Panel1, "Button24", "SetPrVes", bx, 50, right - bx, 23, &TForm1::Button24Click);
    Edit9 = new QLineEdit(U("0"), Panel1);
    Edit9->setObjectName("Edit9");
    Edit9->setGeometry(fx, 79, field, 21);
    Button25 = AddButton(Panel1, "Button25", "SetTovGr", bx, 78, right - bx, 23, &TForm1::Button25Click);

    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setGeometry(320, 318, 191, 170);
    Label14 = label(Panel2, "Label14", "Для ЗВН-3", 6, 4, false);
    Label14->setFont(bold);
    Label14->adjustSize();
    // The Panel2 buttons are stacked 21 apart from y 22. ReadKL shares its row with Edit8, which
    // takes the 55 pixels to the right of the 120-wide button and its 4-pixel gap.
    const int kx = 6, kw = 179, kh = 20, ky = 22, ks = 21;
    Button15 = AddButton(Panel2, "Button15", "ReadBlockKL", kx, ky, kw, kh, &TForm1::Button15Click);
    Button16 = AddButton(Panel2, "Button16", "SetTopBlockKL", kx, ky + ks, kw, kh, &TForm1::Button16Click);
    Button17 = AddButton(Panel2, "Button17", "GetNextBlockKL", kx, ky + 2 * ks, kw, kh, &TForm1::Button17Click);
    Button18 = AddButton(Panel2, "Button18", "ReadKL №", kx, ky + 3 * ks, 120, kh, &TForm1::Button18Click);
    Edit8 = new QLineEdit(U("1"), Panel2);
    Edit8->setObjectName("Edit8");
    Edit8->setGeometry(kx + 124, ky + 3 * ks, kw - 124, kh);
    Button20 = AddButton(Panel2, "Button20", "SetTopTovarKL", kx, ky + 4 * ks, kw, kh, &TForm1::Button20Click);
    Button19 = AddButton(Panel2, "Button19", "GetNextTovarKL", kx, ky + 5 * ks, kw, kh, &TForm1::Button19Click);
    Button21 = AddButton(Panel2, "Button21", "Read All KL to File", kx, ky + 6 * ks, kw, kh, &TForm1::Button21Click);
    Label15 = nullptr;
}

void TForm1::FormCreate()
{
    // BaseServer is assigned only when the factory returns, so after a failure every later call
    // raises the ElvError in Invoke.
    Guarded([this] { BaseServer = factory_(); });
}

void TForm1::ReleaseServer() { BaseServer.reset(); }

// ---- calls ---------------------------------------------------------------

QVariant TForm1::Invoke(const char *member, const QVariantList &args, int flags)
{
    // Every call checks for an object, since its creation may have failed.
    if (!BaseServer)
        throw ElvError(U("Нет ссылки на объект автоматизации"));
    // Member names are ASCII literals, read as Latin-1.
    return BaseServer->Call(QString::fromLatin1(member), args, flags);
}

void TForm1::Method(const char *member, const QVariantList &args)
{
    Invoke(member, args, InvokeMethod);
}

// A call without arguments whose result is wanted goes as method or property read,
// as a late-bound call from a script does.
int TForm1::MethodValue(const char *member, const QVariantList &args)
{
    // Only calls without arguments add the property-get flag, so GetNext goes with flags 3 and
    // AddTovar with four arguments goes with 1.
    return Invoke(member, args, args.isEmpty() ? InvokeMethod | InvokePropertyGet : InvokeMethod)
        .toInt();
}

QString TForm1::Property(const char *member)
{
    // A property read also carries the method flag, making the combined value 3.
    return Invoke(member, {}, InvokeMethod | InvokePropertyGet).toString();
}

int TForm1::PropertyInt(const char *member)
{
    return Invoke(member, {}, InvokeMethod | InvokePropertyGet).toInt();
}

// ---- lines ---------------------------------------------------------------

void TForm1::Add(const QString &line, bool select)
{
    ListBox1->addItem(line);
    // Selecting makes the newest line the current row; a line added unselected leaves the current
    // row where it was.
    if (select)
        ListBox1->setCurrentRow(ListBox1->count() - 1);
}

// Reads GetBaseError as a property each time, so the line shows the server's code at that moment.
void TForm1::AddCodeLine(bool select) { Add(CodeLineText(PropertyInt("GetBaseError")), select); }

// Loops until BaseStatus reads 2, running the event queue first on each pass so the window stays
// responsive and other presses can run inside the wait. Any other status keeps the loop going.
void TForm1::WaitForJobEnd()
{
    int status;
    do {
        QCoreApplication::processEvents();
        status = PropertyInt("BaseStatus");
    } while (status != 2);
}

void TForm1::WaitWhileBusy()
{
    // Unlike WaitForJobEnd, this polls only while the status is 1 and returns at once if the first
    // read is anything else.
    int status = PropertyInt("BaseStatus");
    while (status == 1) {
        QCoreApplication::processEvents();
        status = PropertyInt("BaseStatus");
    }
}

// Lists the code right after the call and again once the job reaches status 2, so the list shows
// both the starting and the final code.
void TForm1::JobButton(const char *member)
{
    Method(member);
    AddCodeLine();
    WaitForJobEnd();
    AddCodeLine();
}

// ---- buttons -------------------------------------------------------------

void TForm1::Button2Click() { Add(QString::number(PropertyInt("GetBaseError")), false); }

void TForm1::Button1Click()
{
    const int from = StrToInt(Edit1->text());
    const int to = StrToInt(Edit2->text());
    Method("SetRange", {from, to});
    AddCodeLine();
}

void TForm1::Button13Click()
{
    // SelectBase is sent only when the status reads 2; otherwise entry 1 of BaseErrorText is
    // listed and nothing is called.
    if (PropertyInt("BaseStatus") != 2) {
        Add(U(BaseErrorText[1]));
        return;
    }
    Method("SelectBase", {StrToInt(Edit7->text())});
    AddCodeLine();
}

void TForm1::Button3Click() { JobButton("WriteBase"); }
void TForm1::Button4Click() { JobButton("ReadBase"); }
void TForm1::Button5Click() { JobButton("ReadUchet"); }
void TForm1::Button6Click() { JobButton("ClearUchet"); }

void TForm1::Button12Click()
{
    Method("ClearTable");
    AddCodeLine();
}

void TForm1::Button9Click()
{
    Method("SetTop", {StrToInt(Edit1->text())});
    AddCodeLine();
}

void TForm1::Button8Click()
{
    Method("AddTovar", {Edit3->text(), Edit4->text(), Edit5->text(), Edit6->text()});
    AddCodeLine();
}

void TForm1::Button10Click()
{
    // Each nonzero GetNext result yields a Number line and an Uchet line; the code line follows
    // the result of 0.
    while (MethodValue("GetNext") != 0) {
        Add(U("Номер - ") + Property("Number"));
        Add(U("Учет - ") + Property("Uchet"));
    }
    AddCodeLine();
}

void TForm1::Button11Click()
{
    // A result of 0 lists the code and stops; otherwise the eight property lines in lines follow,
    // in order.
    if (MethodValue("GetNextTovar") == 0) {
        AddCodeLine();
        return;
    }
    struct L { const char *label; const char *member; };
    const L lines[] = {{"Номер - ", "Number"},      {"Наименование - ", "Name"},
                       {"Цена - ", "Price"},        {"Отдел - ", "Section"},
                       {"Штрих-код - ", "Sh_Code"}, {"Учет - ", "Uchet"},
                       {"Товарная группа - ", "TovGr"}, {"Признак весов - ", "PrVes"}};
    for (const L &l : lines)
        Add(U(l.label) + Property(l.member));
}

void TForm1::Button14Click()
{
    // Computed in 64 bits so that a range such as -1 to 2147483647 does not overflow int.
    const qint64 maximum = qint64(StrToInt(Edit2->text())) - StrToInt(Edit1->text());
    // A gauge cannot run backwards: a negative maximum is refused before anything is added.
    if (maximum < 0)
        throw ElvError(U("Неверное значение диапазона: %1").arg(maximum));
    // Clamped to INT_MAX because QProgressBar takes int; the loop below stops raising the value at
    // the maximum.
    Gauge1->setMaximum(int(std::min<qint64>(maximum, INT_MAX)));
    Gauge1->setValue(0);
    Gauge1->show();
    // Hides the gauge on every exit: a return, an exception or the loop's end.
    struct HideGauge {
        QProgressBar *g;
        ~HideGauge() { g->hide(); }
    } hide{Gauge1};
    const int first = StrToInt(Edit1->text());
    const int last = StrToInt(Edit2->text());
    for (int n = first; n <= last; ++n) {
        const QString num = QString::number(n);
        // Each product gets the name text plus its number, the number as price text, section "1"
        // and the number itself. For example, n = 5 with name "Товар" sends "Товар5", "5", "1", 5.
        if (MethodValue("AddTovar", {Edit3->text() + num, num, U("1"), n}) == 0) {
            // A refused add lists its code without selecting it and stops the fill.
            AddCodeLine(false);
            return;
        }
        if (Gauge1->value() < Gauge1->maximum())
            Gauge1->setValue(Gauge1->value() + 1);
        if (n == last) // n + 1 would overflow at the top of the range
            break;
    }
}

// Returns false on a nonzero result. On 0 it lists the code line and returns true, so the caller
// returns at once.
bool TForm1::Refused(const char *member, const QVariantList &args)
{
    if (MethodValue(member, args) != 0)
        return false;
    AddCodeLine();
    return true;
}

namespace {
// The labels of one group have one width, so that the values line up.
const ValueLine kBlockLines[] = {
    {"Номер КЛ    - ", "KLNumber"}, {"Дата вывода - ", "KLDate"}, {"Количество  - ", "KLKolvo"}};
const ValueLine kSaleLines[] = {{"Номер товара в базе          - ", "Number"},
                                {"Наименование товара          - ", "Name"},
                                {"Стоимость товара             - ", "Price"},
                                {"Проданное количество товара  - ", "Uchet"}};
} // namespace

// Reads each property by its member name in order and hands label plus text to out, which is
// either ListBox1 or the file.
void TForm1::ValueLines(const ValueLine *lines, int n,
                        const std::function<void(const QString &)> &out)
{
    for (int i = 0; i < n; ++i)
        out(U(lines[i].label) + Property(lines[i].member));
}

void TForm1::Button15Click()
{
    if (Refused("ReadBlockKL"))
        return;
    Add(U("ReadBlockKL          - Ok."));
    Add(U("Количество слотов КЛ - ") + QString::number(PropertyInt("SlotKLCount")));
    Add(QString());
}

void TForm1::Button16Click()
{
    if (Refused("SetTopBlockKL"))
        return;
    Add(U("SetTopBlockKL - Ok."));
    Add(QString());
}

void TForm1::Button17Click()
{
    if (Refused("GetNextBlockKL"))
        return;
    ValueLines(kBlockLines, int(std::size(kBlockLines)), [this](const QString &l) { Add(l); });
    Add(QString());
}

void TForm1::Button18Click()
{
    if (Refused("ReadKL", {Edit8->text()}))
        return;
    Add(U("Идет чтение КЛ"));
    // Waits for the server to leave status 1 before listing the read as done.
    WaitWhileBusy();
    Add(U("ReadKL - Ok."));
    Add(QString());
}

void TForm1::Button20Click()
{
    if (Refused("SetTopTovarKL"))
        return;
    Add(U("SetTopTovarKL - Ok."));
    Add(QString());
}

void TForm1::Button19Click()
{
    if (Refused("GetNextTovarKL"))
        return;
    ValueLines(kSaleLines, int(std::size(kSaleLines)), [this](const QString &l) { Add(l); });
    Add(QString());
}

// Visible takes 0 to hide the ELVBase window and 1 to show it.
void TForm1::Button22Click() { Method("Visible", {0}); }
void TForm1::Button23Click() { Method("Visible", {1}); }

void TForm1::Button24Click()
{
    const int num = StrToInt(Edit11->text());
    const int prVes = StrToInt(ComboBox1->currentText());
    // Only a result of 0 lists the code line; success lists nothing.
    if (MethodValue("SetPrVes", {num, prVes}) == 0)
        AddCodeLine();
}

void TForm1::Button25Click()
{
    const int num = StrToInt(Edit11->text());
    const int tovGr = StrToInt(Edit9->text());
    if (MethodValue("SetTovGr", {num, tovGr}) == 0)
        AddCodeLine();
}

void TForm1::Button7Click()
{
    // The program ends whatever the call did; what went wrong is shown first.
    Guarded([this] { Method("SavePos"); });
    // Ends the message loop, after which main releases the server.
    QCoreApplication::quit();
}

// ---- all control tapes into one file ---------------------------------------

namespace {

// The file of one press, written whole or not at all: held for writing alone, so
// that a second press during a wait cannot write into it, and put in the place
// of the old file when the press ends. A write that fails leaves the old file.
class KLFile {
public:
    explicit KLFile(const char *name) : name_(QString::fromLatin1(name)), file_(name_, elv::WholeFile::Exclusive)
    {
        // Begin opens the file for writing alone; a nonzero error code throws EInOutError naming
        // the file.
        if (const int err = file_.Begin())
            Fail(err);
    }
    void Line(const QString &text)
    {
        // Each line is converted to CP1251 and ended with CR LF. On failure the partial file is
        // abandoned and done_ is set, so the Close that follows in Button21Click's catch commits
        // nothing and the old file stays.
        if (const int err = file_.Write(elv::ToCp1251(text) + "\r\n")) {
            file_.Abandon();
            done_ = true;
            Fail(err);
        }
    }
    // The lines written so far become the file.
    void Close()
    {
        // Close acts once: a second call, or one after an abandoned write, does nothing.
        if (done_)
            return;
        done_ = true;
        if (const int err = file_.Commit())
            Fail(err);
    }

private:
    [[noreturn]] void Fail(int err)
    {
        throw elv::EInOutError(QStringLiteral("Ошибка ввода-вывода: %1: %2").arg(name_, elv::FileErrorText(err)));
    }
    QString name_;
    elv::WholeFile file_;
    // Set once the file has been abandoned or committed.
    bool done_ = false;
};

} // namespace

void TForm1::Button21Click()
{
    // Clears the list so it shows only this run's messages.
    ListBox1->clear();
    KLFile file(KLFileName);
    // Every end keeps the lines written so far, a failed call's too.
    try {
        // The file receives only tape data; progress and result messages go to ListBox1.
        ReadAllTapes([&file](const QString &line) { file.Line(line); });
    } catch (...) {
        file.Close();
        throw;
    }
    file.Close();
}

void TForm1::ReadAllTapes(const std::function<void(const QString &)> &toFile)
{
    // Counts ReadKL calls from 1, one per block walked.
    int tape = 1;
    if (Refused("ReadBlockKL"))
        return;
    Add(U("ReadBlockKL          - Ok."));
    Add(U("Количество слотов КЛ - ") + QString::number(PropertyInt("SlotKLCount")));
    if (Refused("SetTopBlockKL"))
        return;
    Add(U("SetTopBlockKL - Ok."));
    for (;;) {
        // A result of 0 ends the walk. Code 8 means every block is done and the completion lines
        // are listed; any other code is shown as a code line.
        if (MethodValue("GetNextBlockKL") == 0) {
            const int code = PropertyInt("GetBaseError");
            if (code != kEndOfTable) {
                Add(CodeLineText(code));
                return;
            }
            Add(QString());
            Add(U("Чтение контрольных лент завершено !"));
            Add(U("В текущем директории создан файл KL_from_Zvn3.txt"));
            return;
        }
        // Each block starts in the file with a blank line and a row of 48 asterisks, followed by
        // its three padded value lines.
        toFile(QString());
        toFile(QString(48, QChar('*')));
        ValueLines(kBlockLines, int(std::size(kBlockLines)), toFile);
        toFile(QString());
        // The tape is read by its position in the walk, counting up from 1, not by the KLNumber
        // just written.
        if (Refused("ReadKL", {tape}))
            return;
        Add(U("Идет чтение КЛ"));
        WaitWhileBusy();
        Add(U("ReadKL - Ok."));
        ++tape;
        if (Refused("SetTopTovarKL"))
            return;
        Add(U("SetTopTovarKL - Ok."));
        // Each sale of the tape goes to the file as four value lines and a blank line, until
        // GetNextTovarKL returns 0.
        while (MethodValue("GetNextTovarKL") != 0) {
            ValueLines(kSaleLines, int(std::size(kSaleLines)), toFile);
            toFile(QString());
        }
        const int code = PropertyInt("GetBaseError");
        // Code 8 here means the tape's sales are done and the walk moves to the next block. Any
        // other code stops the walk; Button21Click then commits the lines written so far.
        if (code != kEndOfTable) {
            Add(CodeLineText(code));
            return;
        }
        // Added without selection, so the current row is left unchanged.
        Add(U("Контрольная лента прочитана"), false);
    }
}

} // namespace demo
