#include "TVV_shk.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <cstring>

#include "Cp1251.h"
#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Frames.h"
#include "KkmCommands.h"
#include "Port.h"
#include "Records.h"
#include "State.h"
#include "TFSHK1.h"
#include "WindowPlaces.h"
#include "Zvn15Commands.h"
#include "Zvn20Commands.h"
#include "Zvn3Commands.h"

namespace elv {

TVV_shk *VV_shk = nullptr;

namespace {

// Clears the poll's busy mark and restarts the timer on every way out of a poll.
struct PollScope {
    QTimer *timer;
    explicit PollScope(QTimer *t) : timer(t)
    {
        timer->stop();
        ShkPollActive = 1;
    }
    ~PollScope()
    {
        ShkPollActive = 0;
        timer->start();
        if (FSHK1)
            FSHK1->RunCommandAfterPoll();
    }
    PollScope(const PollScope &) = delete;
    PollScope &operator=(const PollScope &) = delete;
};

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    // Enter must not assign a code by itself.
    b->setAutoDefault(false);
    return b;
}

void SetBold(QLabel *l)
{
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
}

} // namespace

bool WeightCode(const QString &code) { return code.size() == 12 && code.startsWith(QLatin1String("20")); }

QString WeightForm(const QString &code, const QString &deviceType)
{
    const DeviceTypeInfo *type = FindDeviceType(deviceType);
    if (type && (type->kind == DeviceKind::Zvn15 || type->kind == DeviceKind::Zvn15v))
        return code.mid(2, 5).remove(QLatin1Char('0'));
    return code.left(7) + QStringLiteral("00000");
}

TVV_shk::TVV_shk(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("VV_shk");
    setWindowTitle(QStringLiteral("Ввод штриховых кодов"));
    setModal(false);
    // Light text on the navy window, so every label on it can be read.
    QPalette navy = palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    navy.setColor(QPalette::WindowText, Qt::white);
    setPalette(navy);
    setAutoFillBackground(true);

    Label2 = MakeLabel(this, "Label2", QStringLiteral("Текущий штриховой код:"));
    Label1 = MakeLabel(this, "Label1", QString());
    SetBold(Label1);
    Label3 = MakeLabel(this, "Label3", QString());
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setAutoFillBackground(true);
    QPalette onLight = Label3->palette(); // the result stands on yellow or red
    onLight.setColor(QPalette::WindowText, Qt::black);
    Label3->setPalette(onLight);
    SetBold(Label3);
    Label5 = MakeLabel(this, "Label5", QStringLiteral("Запомнить штрих-код"));
    BitBtn2 = MakeButton(this, "BitBtn2", "как штучный товар");
    Button1 = MakeButton(this, "Button1", "как весовой товар");
    Button1->setEnabled(false);
    BitBtn1 = MakeButton(this, "BitBtn1", "Завершить ввод ш.кодов");

    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(Label2);
    codeRow->addWidget(Label1, 1);
    auto *assign = new QHBoxLayout;
    assign->addWidget(BitBtn2);
    assign->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(codeRow);
    layout->addWidget(Label3);
    layout->addWidget(Label5);
    layout->addLayout(assign);
    layout->addWidget(BitBtn1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn2, &QPushButton::clicked, this, &TVV_shk::BitBtn2Click);
    connect(Button1, &QPushButton::clicked, this, &TVV_shk::Button1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TVV_shk::BitBtn1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &TVV_shk::Timer1Timer);
    Timer1->start();

    if (!VV_shk)
        VV_shk = this;
}

TVV_shk::~TVV_shk()
{
    if (VV_shk == this)
        VV_shk = nullptr;
}

void TVV_shk::showEvent(QShowEvent *e)
{
    PlaceClearOfCodes();
    QDialog::showEvent(e);
}

void TVV_shk::PlaceClearOfCodes()
{
    if (!FSHK1 || !FSHK1->isVisible())
        return;
    // It stays on top: the bar-code cells that a code goes into, and the table
    // rows round them, must stay in view and within reach of the mouse.
    TStringGrid *g = FSHK1->StringGrid1;
    QWidget *view = g->viewport();
    const QRect cells(view->mapToGlobal(QPoint(g->columnViewportPosition(ColShCode), 0)),
                      QSize(g->columnWidth(ColShCode), view->height()));
    const QMargins frame = FrameAround(this);
    QScreen *screen = FSHK1->screen();
    if (!screen)
        return;
    // Vertically along the table as a whole, its header included.
    const QRect keep(cells.left(), g->mapToGlobal(QPoint(0, 0)).y(), cells.width(),
                     cells.bottom() + 1 - g->mapToGlobal(QPoint(0, 0)).y());
    move(PlaceClearOf(keep, size().grownBy(frame), screen->availableGeometry()));
}

void TVV_shk::reject() {}

void TVV_shk::closeEvent(QCloseEvent *e) { e->ignore(); }

void TVV_shk::Timer1Timer()
{
    if (ShkInputState == 1) {
        show();
        ShkInputState = 2;
    }
    // A device job owns the port; so does an exchange whose wait runs this tick,
    // and a command the operator gave during the last poll goes first.
    if (ShkInputState != 2 || OperationStatus == 1 || PortBusy() || !FSHK1 || FSHK1->CommandAfterPoll() ||
        ProgramEnding())
        return;
    const DeviceTypeInfo *type = FindDeviceType(FSHK1->DeviceType());
    if (!type)
        return;
    const PollScope poll(Timer1);
    switch (type->kind) {
    case DeviceKind::Zvn15:
    case DeviceKind::Zvn15v:
        obr_strih();
        break;
    case DeviceKind::Zvn3:
    case DeviceKind::Zvn3Plus:
    case DeviceKind::Zvn200:
        obr_strih16();
        break;
    case DeviceKind::Zvn20:
        obr_strih2();
        break;
    case DeviceKind::Kkm:
        obr_strih200();
        break;
    }
}

void TVV_shk::ReadAfterRequest(uint32_t size)
{
    PortDelay(20);
    uint32_t got = 0;
    ReadFile(ComHandle, Reply_, size, &got);
}

void TVV_shk::ShowReply16()
{
    TShkReply16 reply;
    std::memcpy(&reply, Reply_, sizeof reply);
    if (ShkReply16Valid(reply))
        ShowAndSearch(ShkReply16Code(reply));
}

void TVV_shk::obr_strih()
{
    Zvn15ShkRequest(); // an unacknowledged request still gets its reply read
    ReadAfterRequest(sizeof(TShkReply16));
    ShowReply16();
}

void TVV_shk::obr_strih16()
{
    Zvn3RequestBarcode();
    ReadAfterRequest(sizeof(TShkReply13));
    TShkReply13 reply;
    std::memcpy(&reply, Reply_, sizeof reply);
    if (ShkReply13Valid(reply))
        ShowAndSearch(ShkReply13Code(reply));
}

void TVV_shk::obr_strih2()
{
    Zvn20ShkRequest(); // as ЗВН 1.5: the reply is read whatever the acknowledgement
    int got = 0;
    if (ReadWithTimeout(ComHandle, Reply_, int(sizeof(TShkReply16)), 50, got))
        ShowReply16();
}

void TVV_shk::obr_strih200()
{
    if (KkmReadLastBarcode())
        ShowAndSearch(FromCp1251(reinterpret_cast<const char *>(FrameBuffer), 12));
}

void TVV_shk::SetResult(const QString &text, Qt::GlobalColor colour)
{
    QPalette p = Label3->palette();
    p.setColor(QPalette::Window, colour);
    Label3->setPalette(p);
    Label3->setText(text);
}

void TVV_shk::ShowAndSearch(const QString &code)
{
    Label1->setText(code);
    TStringGrid *grid = FSHK1->StringGrid1;
    const bool weight = WeightCode(code);
    const QString form = weight ? WeightForm(code, FSHK1->DeviceType()) : QString();
    for (int r = 1; r < grid->RowCount(); ++r) {
        const QString cell = grid->Cells(ColShCode, r);
        if (cell == code || (weight && cell == form)) {
            BitBtn2->setEnabled(false);
            Button1->setEnabled(false);
            SetResult(QStringLiteral("Номер товара - ") + grid->Cells(ColNumber, r), Qt::yellow);
            return;
        }
    }
    BitBtn2->setEnabled(true);
    Button1->setEnabled(weight);
    SetResult(QStringLiteral("Код в базе отсутствует."), Qt::red);
}

void TVV_shk::BitBtn2Click()
{
    if (!FSHK1)
        return;
    // With no current product row (no cell chosen, or the header) there is
    // nothing to assign the code to.
    TStringGrid *g = FSHK1->StringGrid1;
    const int row = g->Row();
    if (row >= 1 && row < g->RowCount())
        g->SetCells(ColShCode, row, Label1->text());
}

void TVV_shk::Button1Click()
{
    // After one press Label1 holds the weight form, no longer a weight label; a
    // second press before the next reply would shorten it again.
    if (!FSHK1 || !WeightCode(Label1->text()))
        return;
    const QString form = WeightForm(Label1->text(), FSHK1->DeviceType());
    Label1->setText(form);
    FSHK1->StringGrid1->SetCells(ColShCode, EditRow, form);
}

void TVV_shk::BitBtn1Click()
{
    ShkInputState = 0;
    hide();
}

} // namespace elv
