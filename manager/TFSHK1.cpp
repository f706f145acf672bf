/*
 * Builds the main window and connects its controls to their handlers. The window holds a toolbar
 * and a menu bar whose actions share the same handler methods, a range bar, a hidden red server
 * banner with a progress bar, three tab pages each holding a TStringGrid, the active-base group
 * box and a status strip with a hidden gauge and a Stop button. The constructor calls BuildWindow,
 * BuildMenus, WireTable, WireControlTapes and then FormCreate, in that order, because FormCreate
 * fills grids and a combo box that must already exist. Every signal handler runs inside Guarded.
 * The first instance becomes the global FSHK1 and clears it when destroyed.
 */
#include "TFSHK1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "DeviceTypes.h"
#include "Errors.h"
#include "State.h"
#include "TovarRecord.h"
#include "TypedLength.h"

namespace elv {

TFSHK1 *FSHK1 = nullptr;

namespace {
QString U(const char *s) { return QString::fromUtf8(s); }
} // namespace

TFSHK1::TFSHK1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("FSHK1");
    setWindowTitle(U("Менеджер удаленных баз товаров"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Only the first window registers itself; the destructor clears the pointer only if it still
    // refers to this window.
    if (!FSHK1)
        FSHK1 = this;
    BuildWindow();
    BuildMenus();
    WireTable();
    WireControlTapes();
    FormCreate();
}

TFSHK1::~TFSHK1()
{
    if (FSHK1 == this)
        FSHK1 = nullptr;
}

// The hint becomes both the text and the tooltip; BuildWindow then replaces the text with a short
// caption. The member-function pointer is captured by value, so each action calls its own handler
// on this window.
QAction *TFSHK1::AddTool(const char *hint, void (TFSHK1::*handler)())
{
    QAction *a = ToolBar1->addAction(U(hint));
    a->setToolTip(U(hint));
    connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return a;
}

// Follows the same pattern as AddTool, except that the caption is the visible text and the object
// name is set here.
QAction *TFSHK1::AddMenuItem(QMenu *menu, const char *name, const char *caption,
                             void (TFSHK1::*handler)())
{
    QAction *a = menu->addAction(U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return a;
}

void TFSHK1::BuildWindow()
{
    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    // One toolbar button: where to store its action, its object name, its long tooltip, its short
    // caption and its handler. The array order is the order of the buttons on the toolbar.
    struct T { QAction **button; const char *name; const char *hint; const char *text; void (TFSHK1::*h)(); };
    const T tools[] = {
        {&SpeedButton1, "SpeedButton1", "Чтение содержимого активной базы", "Чтение", &TFSHK1::SpeedButton1Click},
        {&SpeedButton2, "SpeedButton2", "Запись в активную базу ", "Запись", &TFSHK1::SpeedButton2Click},
        {&SpeedButton3, "SpeedButton3", "Обнуление товароучета активной базы", "Сброс учета", &TFSHK1::SpeedButton3Click},
        {&SpeedButton4, "SpeedButton4", "Чтение товароучета активной базы", "Учет", &TFSHK1::SpeedButton4Click},
        {&SpeedButton5, "SpeedButton5", "Ввод штрих-кода", "Штрих-код", &TFSHK1::SpeedButton5Click},
        {&SpeedButton6, "SpeedButton6", "Экспорт содержимого таблицы", "Экспорт", &TFSHK1::SpeedButton6Click},
        {&SpeedButton7, "SpeedButton7", "Импортировать данные из файла", "Импорт", &TFSHK1::SpeedButton7Click},
        {&SpeedButton9, "SpeedButton9", "Конфигурация COM порта", "COM", &TFSHK1::SpeedButton9Click},
        {&SpeedButton10, "SpeedButton10", "Очистить таблицу", "Очистить", &TFSHK1::SpeedButton10Click},
        {&SpeedButton8, "SpeedButton8", "Помощь", "?", &TFSHK1::SpeedButton8Click},
        {&SpeedButton11, "SpeedButton11", "Выход", "Выход", &TFSHK1::SpeedButton11Click},
    };
    for (const T &t : tools) {
        QAction *a = AddTool(t.hint, t.h);
        a->setObjectName(t.name);
        // Only the text is replaced, so the tooltip keeps the long hint while the button shows the
        // short word.
        a->setText(U(t.text));
        *t.button = a;
    }

    // Range bar.
    Panel6 = new QFrame(central);
    Panel6->setObjectName("Panel6");
    auto *h6 = new QHBoxLayout(Panel6);
    h6->setContentsMargins(4, 2, 4, 2);
    Label4 = new QLabel(U("Диапазон базы с "), Panel6);
    Edit11 = new QLineEdit(Panel6);
    Edit11->setObjectName("Edit11");
    // The validator is parented to its edit, so Qt deletes it with the edit.
    Edit11->setValidator(new TypedLength(Edit11, 5));
    Edit11->setFixedWidth(60);
    Label5 = new QLabel(U("по"), Panel6);
    Edit12 = new QLineEdit(Panel6);
    Edit12->setObjectName("Edit12");
    Edit12->setValidator(new TypedLength(Edit12, 5));
    Edit12->setFixedWidth(60);
    Button3 = new QPushButton(U("Изменить диапазон"), Panel6);
    Button3->setObjectName("Button3");
    Button3->setEnabled(false);
    CheckBox1 = new QCheckBox(U("Блокировка ККМ"), Panel6);
    CheckBox1->setObjectName("CheckBox1");
    h6->addWidget(Label4);
    h6->addWidget(Edit11);
    h6->addWidget(Label5);
    h6->addWidget(Edit12);
    h6->addWidget(Button3);
    h6->addSpacing(16);
    h6->addWidget(CheckBox1);
    h6->addStretch(1);
    v->addWidget(Panel6);

    // Server banner.
    Panel1 = new QFrame(central);
    Panel1->setObjectName("Panel1");
    // Without auto-fill the red Window colour set below would not be painted behind the banner.
    Panel1->setAutoFillBackground(true);
    {
        QPalette p = Panel1->palette();
        p.setColor(QPalette::Window, Qt::red);
        Panel1->setPalette(p);
    }
    auto *h1 = new QHBoxLayout(Panel1);
    Label3 = new QLabel(U("Сервер осуществляет обмен данными с активной базой"), Panel1);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setTextVisible(false);
    {
        QPalette p = ProgressBar1->palette();
        // The bar's Base colour is set to the Button colour, so the empty part of the bar takes
        // the button shade.
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        ProgressBar1->setPalette(p);
    }
    h1->addWidget(Label3);
    h1->addWidget(ProgressBar1, 1);
    // The banner is hidden but already in the layout, so showing it later pushes the pages down
    // instead of overlapping them.
    Panel1->hide();
    v->addWidget(Panel1);

    // Pages and the active base beside them.
    auto *middle = new QHBoxLayout();
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName("PageControl1");
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName("TabSheet1");
    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName("TabSheet2");
    TabSheet3 = new QWidget(PageControl1);
    TabSheet3->setObjectName("TabSheet3");
    // The stored column counts are 8, 4 and 5; FormCreate gives them 6, 4 and 5 headers.
    StringGrid1 = new TStringGrid(8, TabSheet1);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid2 = new TStringGrid(4, TabSheet2);
    StringGrid2->setObjectName("StringGrid2");
    StringGrid3 = new TStringGrid(5, TabSheet3);
    StringGrid3->setObjectName("StringGrid3");
    // Each page gets a layout with no margins that holds its grid, so the grid fills the whole
    // page.
    const std::pair<QWidget *, TStringGrid *> sheets[] = {
        {TabSheet1, StringGrid1}, {TabSheet2, StringGrid2}, {TabSheet3, StringGrid3}};
    for (auto &s : sheets) {
        auto *l = new QVBoxLayout(s.first);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(s.second);
    }
    PageControl1->addTab(TabSheet1, U("Таблица базы товаров"));
    PageControl1->addTab(TabSheet2, U("Информация о блоках КЛ"));
    PageControl1->addTab(TabSheet3, U("Контрольные ленты"));
    middle->addWidget(PageControl1, 1);

    auto *right = new QVBoxLayout();
    GroupBox1 = new QGroupBox(U("Активная база товаров"), central);
    GroupBox1->setObjectName("GroupBox1");
    auto *g = new QVBoxLayout(GroupBox1);
    Label1 = new QLabel(U("Тип прибора"), GroupBox1);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setEnabled(false);
    Label7 = new QLabel(U("ЗВН №"), GroupBox1);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName("Edit1");
    Edit1->setEnabled(false);
    Label8 = new QLabel(U("ККМ №"), GroupBox1);
    Edit13 = new QLineEdit(GroupBox1);
    Edit13->setObjectName("Edit13");
    Edit13->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, ComboBox1, Label7, Edit1, Label8, Edit13})
        g->addWidget(w);
    // Changed only through the base-slot dialog, yet read as often as any text:
    // drawn in the text colour on the window's background rather than greyed.
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, Edit1, Edit13}) {
        // Only the Disabled group changes: the text roles copy their Active colours and the fill
        // roles take the window colour, so the widgets still refuse input.
        QPalette p = w->palette();
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
        p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Window));
        p.setColor(QPalette::Disabled, QPalette::Button, p.color(QPalette::Active, QPalette::Window));
        w->setPalette(p);
    }
    right->addWidget(GroupBox1);
    Button1 = new QPushButton(U("Выбор базы"), central);
    Button1->setObjectName("Button1");
    right->addWidget(Button1);
    right->addStretch(1);
    middle->addLayout(right);
    v->addLayout(middle, 1);

    // Status bar.
    Panel7 = new QFrame(central);
    Panel7->setObjectName("Panel7");
    // Its children are placed by fixed geometry, not by a layout. The Stop button starts at x 470,
    // just after the gauge ends at 96 + 361 = 457.
    Panel7->setFixedHeight(28);
    Label2 = new QLabel(Panel7);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 6, 128, 16);
    Label2->hide();
    Gauge1 = new QProgressBar(Panel7);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setGeometry(96, 5, 361, 18);
    Gauge1->hide();
    Button2 = new QPushButton(U("Стоп"), Panel7);
    Button2->setObjectName("Button2");
    Button2->setGeometry(470, 3, 75, 22);
    Button2->hide();
    v->addWidget(Panel7);

    setCentralWidget(central);
    // The combo box items follow the order of DeviceTypes().
    for (const DeviceTypeInfo &t : DeviceTypes())
        ComboBox1->addItem(t.Text());
    // A fixed single border: neither resized nor maximised.
    setFixedSize(820, 560);

    // The Return key in either range edit reaches its KeyPress handler as the character 13, the
    // same argument a typed carriage return would give.
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Edit11, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit11Change(); }); });
    connect(Edit12, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit12Change(); }); });
    connect(Edit11, &QLineEdit::returnPressed, this, [this] { Guarded([this] { Edit11KeyPress(QChar(13)); }); });
    connect(Edit12, &QLineEdit::returnPressed, this, [this] { Guarded([this] { Edit12KeyPress(QChar(13)); }); });
}

// Most menu items reuse toolbar handlers (import, export, exit, COM, read, write, accounting,
// barcode, clear table, help), so a menu choice and its toolbar button do the same thing.
void TFSHK1::BuildMenus()
{
    QMenuBar *bar = menuBar();
    FileMM = bar->addMenu(U("Файл"));
    FileMM->setObjectName("FileMM");
    ActionsMM = bar->addMenu(U("Действия"));
    ActionsMM->setObjectName("ActionsMM");
    Actions3MM = bar->addMenu(U("ЗВН3"));
    Actions3MM->setObjectName("Actions3MM");
    HelpMM = bar->addMenu(U("Справка"));
    HelpMM->setObjectName("HelpMM");

    ImportMM = AddMenuItem(FileMM, "ImportMM", "Импорт данных из файла", &TFSHK1::SpeedButton7Click);
    ExportMM = AddMenuItem(FileMM, "ExportMM", "Экспорт данных в файл", &TFSHK1::SpeedButton6Click);
    FileMM->addSeparator();
    SaveBlockKLMM = AddMenuItem(FileMM, "SaveBlockKLMM", "Сохранить информацию о блоках контрольных лент",
                                &TFSHK1::SaveBlockKLMMClick);
    SaveKLMM = AddMenuItem(FileMM, "SaveKLMM", "Сохранить информацию о контролной ленте", &TFSHK1::SaveKLMMClick);
    FileMM->addSeparator();
    QuitMM = AddMenuItem(FileMM, "QuitMM", "Выход", &TFSHK1::SpeedButton11Click);

    ComMM = AddMenuItem(ActionsMM, "ComMM", "Настройка последовательного интерфейса", &TFSHK1::SpeedButton9Click);
    ActionsMM->addSeparator();
    ReadBaseMM = AddMenuItem(ActionsMM, "ReadBaseMM", "Чтение активной базы", &TFSHK1::SpeedButton1Click);
    WriteBaseMM = AddMenuItem(ActionsMM, "WriteBaseMM", "Запись активной базы", &TFSHK1::SpeedButton2Click);
    ReadUchetMM = AddMenuItem(ActionsMM, "ReadUchetMM", "Чтение данных товароучета", &TFSHK1::SpeedButton4Click);
    ClearUchetMM = AddMenuItem(ActionsMM, "ClearUchetMM", "Сброс данных товароучета", &TFSHK1::SpeedButton3Click);
    ActionsMM->addSeparator();
    ReadShkMM = AddMenuItem(ActionsMM, "ReadShkMM", "Чтение последнего штрихового кода", &TFSHK1::SpeedButton5Click);
    ClearTableMM = AddMenuItem(ActionsMM, "ClearTableMM", "Очистка таблицы базы товаров", &TFSHK1::SpeedButton10Click);

    ReadKLInfoMM = AddMenuItem(Actions3MM, "ReadKLInfoMM", "Читать информацию о блоках КЛ", &TFSHK1::ReadKLInfoMMClick);
    ReadKlMM = AddMenuItem(Actions3MM, "ReadKlMM", "Читать выбранную контрольну ленту", &TFSHK1::ReadKlMMClick);
    WarningMM = AddMenuItem(Actions3MM, "WarningMM", "Напоминание перед чтением КЛ", &TFSHK1::WarningMMClick);
    // The item is checkable and starts checked. Qt flips the check state before it emits
    // triggered, so WarningMMClick sees the new state.
    WarningMM->setCheckable(true);
    WarningMM->setChecked(true);
    ClearKLMM = AddMenuItem(Actions3MM, "ClearKLMM", "Очистить блок контрольных лент", &TFSHK1::ClearKLMMClick);

    Contents = AddMenuItem(HelpMM, "Contents", "Содержание", &TFSHK1::SpeedButton8Click);
    N2 = AddMenuItem(HelpMM, "N2", "О программе", &TFSHK1::N2Click);
}

int TFSHK1::TabIndexOf(QWidget *sheet) const { return PageControl1->indexOf(sheet); }

// Tabs are addressed by sheet rather than by a stored index, so callers never track tab positions.
void TFSHK1::SetTabVisible(QWidget *sheet, bool visible)
{
    PageControl1->setTabVisible(TabIndexOf(sheet), visible);
}

bool TFSHK1::TabVisible(QWidget *sheet) const
{
    return PageControl1->isTabVisible(TabIndexOf(sheet));
}

// The combo box is editable, so this is the edit text, which need not match any item.
QString TFSHK1::DeviceType() const { return ComboBox1->currentText(); }

void TFSHK1::FormCreate()
{
    // The path ends with '/', so file names are appended directly, as the help path is.
    ExeDir = QCoreApplication::applicationDirPath() + '/';
    BaseDir = ExeDir;
    HelpFile = ExeDir + QStringLiteral("Help/ELVBase.html");
    // Headers keep a leading space as padding; these six head columns 0 to 5 of the eight stored.
    const char *headers1[] = {" N", " Наименование", " Стоимость", " Отдел", " Штрих-код", " Учет"};
    for (int c = 0; c < 6; ++c)
        StringGrid1->SetCells(c, 0, U(headers1[c]));
    // The +1 is for header row 0; data rows are 1..kBaseRecordCount.
    StringGrid1->SetRowCount(kBaseRecordCount + 1);
    // Nobody sees the table yet: one change notice for all the numbers.
    for (int r = 1; r <= kBaseRecordCount; ++r) {
        const QString number = QString::number(r);
        // With notify false the model sends no signal per row; the single NotifyRows call below
        // covers the whole range.
        StringGrid1->Model()->SetRowCells(r, ColNumber, &number, 1, false);
    }
    StringGrid1->Model()->NotifyRows(1, kBaseRecordCount);
    FitTableFont();
    // The barcode input state starts at 0 each time the form is created.
    ShkInputState = 0;
    PageControl1->setCurrentWidget(TabSheet1);
    const char *headers2[] = {" Выбор", " Номер КЛ", " Дата вывода", " Кол-во покупок"};
    for (int c = 0; c < 4; ++c)
        StringGrid2->SetCells(c, 0, U(headers2[c]));
    const char *headers3[] = {"№ в базе", "Наименование", "Стоимость", "Количество", "Прод/Возвр"};
    for (int c = 0; c < 5; ++c)
        StringGrid3->SetCells(c, 0, U(headers3[c]));
    FitTapeTables();
}

void TFSHK1::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // FormActivate runs on every activation of the window, not only the first.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded([this] { FormActivate(); });
    // A window manager that maximises a window of a fixed size anyway gets it
    // back at its size.
    if (e->type() == QEvent::WindowStateChange && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen)); },
            Qt::QueuedConnection);
}

void TFSHK1::closeEvent(QCloseEvent *e)
{
    // The close event is always refused here; whether the window closes is left to FormClose.
    e->ignore();
    Guarded([this] { FormClose(); });
}

} // namespace elv
