// What the operator reads and where the windows open, on the screen sizes the
// program is used on (the test runs once per size, the screen given by the
// platform's configuration): the fixed main window, the active base read at text
// contrast, the slot lists and the keys, the port dialog's size, and the places
// of the bar-code window, the help and the import log.
#include "ProgramFixture.h"

#include <QDir>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest/QTest>
#include <cmath>

#include "HelpWindow.h"
#include "TImportForm.h"
#include "TVV_shk.h"
#include "WindowPlaces.h"

using namespace elv;
using namespace elv::test;

namespace {

// WCAG 2 contrast ratio of two colours.
double Luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The frame a window manager puts round a window at the least: a title bar and
// thin borders.
const QMargins kWmFrame(6, 32, 6, 6);

class OperatorView : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        Start();
        dialogs.Clear();
    }
    // The main window shown as the program shows it, active.
    void ShowMain()
    {
        CentreOnScreen(FSHK1);
        FSHK1->show();
        FSHK1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FSHK1));
    }
    QRect Screen() const { return FSHK1->screen()->availableGeometry(); }
    // The cells of the bar-code column in the table's view, on the screen.
    QRect BarcodeCells() const
    {
        TStringGrid *g = FSHK1->StringGrid1;
        QWidget *view = g->viewport();
        return QRect(view->mapToGlobal(QPoint(g->columnViewportPosition(ColShCode), 0)),
                     QSize(g->columnWidth(ColShCode), view->height()));
    }
    // Centred over the main window, but for the difference a title bar makes
    // between the frame the window was placed with and the one it has.
    static void ExpectCentredOverMain(QWidget *w)
    {
        const QPoint off = w->frameGeometry().center() - FSHK1->frameGeometry().center();
        EXPECT_LE(std::abs(off.x()), kWmFrame.left() + kWmFrame.right()) << off.x();
        EXPECT_LE(std::abs(off.y()), kWmFrame.top() + kWmFrame.bottom()) << off.y();
        // Not merely on the screen's centre: the main window is away from it.
        const QPoint fromScreen = FSHK1->frameGeometry().center() - FSHK1->screen()->availableGeometry().center();
        EXPECT_GT(fromScreen.manhattanLength(), 100);
    }
    // Tab pressed in the focused control until one of wanted has the focus;
    // false after limit presses.
    static bool TabReaches(QWidget *wanted, int limit, Qt::Key key = Qt::Key_Tab)
    {
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget *f = QApplication::focusWidget();
            if (f && (f == wanted || wanted->isAncestorOf(f)))
                return true;
        }
        return false;
    }
};

TEST_F(OperatorView, RunsOnTheScreenItWasGiven)
{
    // The configuration file is named by the screen's size.
    const QRegularExpressionMatch given =
        QRegularExpression("screen-([0-9]+x[0-9]+)[.]json").match(qEnvironmentVariable("QT_QPA_PLATFORM"));
    ASSERT_TRUE(given.hasMatch());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(QString("%1x%2").arg(screen.width()).arg(screen.height()), given.captured(1));
}

TEST_F(OperatorView, MainWindowHasAFixedBorderWithMinimiseAndCloseOnly)
{
    const Qt::WindowFlags f = FSHK1->windowFlags();
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    ShowMain();
    EXPECT_EQ(FSHK1->minimumSize(), FSHK1->maximumSize());
    EXPECT_EQ(FSHK1->size(), FSHK1->minimumSize());
    const QSize before = FSHK1->size();
    FSHK1->resize(before + QSize(200, 150));
    FSHK1->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(FSHK1->size(), before);
    // The fixed size holds everything the window lays out.
    const QSize least = FSHK1->minimumSizeHint();
    EXPECT_LE(least.width(), before.width());
    EXPECT_LE(least.height(), before.height());
}

TEST_F(OperatorView, ActiveBaseIsNotEditableAndReadAtTextContrast)
{
    ShowMain();
    struct Field {
        QWidget *w;
        QPalette::ColorRole text, back;
    };
    const Field fields[] = {
        {FSHK1->ComboBox1, QPalette::ButtonText, QPalette::Button},
        {FSHK1->ComboBox1->lineEdit(), QPalette::Text, QPalette::Base},
        {FSHK1->Edit1, QPalette::Text, QPalette::Base},
        {FSHK1->Edit13, QPalette::Text, QPalette::Base},
    };
    for (const Field &f : fields) {
        EXPECT_FALSE(f.w->isEnabled()) << f.w->objectName().toStdString();
        // The colours it is drawn with: the palette of its present state.
        const QPalette p = f.w->palette();
        EXPECT_EQ(p.currentColorGroup(), QPalette::Disabled);
        const double ratio = Contrast(p.color(f.text), p.color(f.back));
        EXPECT_GE(ratio, 4.5) << f.w->objectName().toStdString() << " " << p.color(f.text).name().toStdString()
                              << " on " << p.color(f.back).name().toStdString();
    }
    // A label beside them is ordinary text, the measure they are read by.
    const QPalette label = FSHK1->Label7->palette();
    EXPECT_GE(Contrast(label.color(QPalette::WindowText), label.color(QPalette::Window)), 4.5);
}

TEST_F(OperatorView, SlotTypeListsOfferTheTypesInTheirOrder)
{
    const QStringList all = {U("ЗВН 1.5"), U("ЗВН 1.5в"), U("ЗВН 3"),  U("ЗВН 3+"),
                             U("ЗВН 2.0"), U("ККМ ЭЛВ-200Ф"), U("ЗВН 200")};
    for (int n = 1; n <= kSlotCount; ++n) {
        QStringList items;
        for (int i = 0; i < Slots().ComboBox[n - 1]->count(); ++i)
            items << Slots().ComboBox[n - 1]->itemText(i);
        EXPECT_EQ(items, n == 1 ? all : all.mid(0, 6)) << n;
    }
}

TEST_F(OperatorView, PortDialogHasOneSizeThatShowsItsCaptionWhole)
{
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setBold(true);
    const int captionWidth =
        QFontMetrics(title).horizontalAdvance(U("Инициализация последовательного порта")) + kTitleBarRoom;
    EXPECT_GE(kTitleBarRoom, 100); // an icon and three buttons
    QSize first;
    for (const DeviceTypeInfo &t : DeviceTypes()) {
        FSHK1->ComboBox1->setCurrentText(t.Text());
        QSize size;
        bool speedShown = false;
        dialogs.PushModal([&](QDialog *d) {
            d->show();
            QApplication::processEvents();
            size = d->size();
            speedShown = Init_Comm->ComboBox1->isVisible();
            d->hide();
            return mrOk;
        });
        FSHK1->SpeedButton9Click();
        EXPECT_EQ(speedShown, t.speedCaption != nullptr) << t.text;
        EXPECT_GE(size.width(), captionWidth) << t.text;
        if (first.isEmpty())
            first = size;
        EXPECT_EQ(size, first) << t.text;
    }
}

TEST_F(OperatorView, BarcodeWindowOpensClearOfTheBarcodeCells)
{
    ShowMain();
    ASSERT_GT(FSHK1->StringGrid1->RowCount(), 20);
    FSHK1->SpeedButton5Click();
    ASSERT_EQ(ShkInputState, 1);
    VV_shk->Timer1Timer();
    ASSERT_TRUE(VV_shk->isVisible());
    QApplication::processEvents();
    const QRect cells = BarcodeCells();
    ASSERT_GT(cells.height(), 10 * FSHK1->StringGrid1->rowHeight(0));
    const QRect frame = VV_shk->frameGeometry();
    EXPECT_FALSE(frame.intersects(cells)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
    // With a window manager's title bar round it, too, and whole on the screen.
    const QRect framed = VV_shk->geometry().marginsAdded(kWmFrame);
    EXPECT_FALSE(framed.intersects(cells));
    EXPECT_TRUE(Screen().contains(framed));
    EXPECT_TRUE(VV_shk->windowFlags() & Qt::WindowStaysOnTopHint);
    VV_shk->BitBtn1Click();
}

TEST(WindowPlaces, ClearOfWhatItKeepsAndOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize frame(300, 200);
    struct Case {
        QRect keep;
        QPoint at;
    };
    const Case cases[] = {
        {QRect(400, 100, 93, 500), QPoint(501, 100)},  // right of it
        {QRect(800, 100, 93, 500), QPoint(492, 100)},  // no room on the right: left
        {QRect(200, 50, 624, 300), QPoint(200, 358)},  // neither side: below
        {QRect(200, 400, 624, 368), QPoint(200, 192)}, // nor below: above
        {QRect(100, 600, 100, 100), QPoint(208, 568)}, // near the bottom: raised onto the screen
    };
    for (const Case &c : cases) {
        const QPoint at = PlaceClearOf(c.keep, frame, screen);
        EXPECT_EQ(at, c.at) << c.keep.x() << "," << c.keep.y();
        EXPECT_TRUE(screen.contains(QRect(at, frame)));
        EXPECT_FALSE(QRect(at, frame).intersects(c.keep));
    }
    // Nowhere clear of it: on the screen, to its right as far as it goes.
    EXPECT_EQ(PlaceClearOf(QRect(0, 0, 1024, 768), frame, screen), QPoint(724, 0));
}

TEST_F(OperatorView, TabLeavesTheTableForTheOtherControls)
{
    ShowMain();
    TStringGrid *g = FSHK1->StringGrid1;
    g->setFocus();
    g->SetCell(1, 3);
    ASSERT_EQ(QApplication::focusWidget(), g);
    QTest::keyClick(g, Qt::Key_Tab);
    QWidget *after = QApplication::focusWidget();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, g);
    EXPECT_FALSE(g->isAncestorOf(after));
    EXPECT_EQ(g->Row(), 3); // no cell was moved to
    EXPECT_EQ(g->Col(), 1);
    // On round the window: "Выбор базы" and the range fields are reached.
    g->setFocus();
    EXPECT_TRUE(TabReaches(FSHK1->Button1, 20));
    g->setFocus();
    EXPECT_TRUE(TabReaches(FSHK1->Edit11, 20));
    g->setFocus();
    EXPECT_TRUE(TabReaches(FSHK1->Edit12, 20, Qt::Key_Backtab));

    // From the cell editor too: the text is kept and the table left.
    g->setFocus();
    g->SetCell(1, 2);
    QTest::keyClick(g, 'a');
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && g->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_Tab);
    after = QApplication::focusWidget();
    EXPECT_TRUE(after && after != g && !g->isAncestorOf(after));
    EXPECT_EQ(g->Cells(1, 2), "a");
    EXPECT_EQ(g->Row(), 2);
}

TEST_F(OperatorView, SlotDialogKeysFollowTheFieldsInReadingOrder)
{
    TZvn_select &s = Slots();
    s.show();
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    struct Case {
        const char *type;
        std::vector<QWidget *> order;
    };
    const Case cases[] = {
        {"ЗВН 1.5", {s.ZvnEdit(1), s.ComboBox[0], s.KkmEdit(1), s.Button1}},
        {"ЗВН 3", {s.ZvnEdit(1), s.ComboBox[0], s.Button1}},
        {"ККМ ЭЛВ-200Ф", {s.ComboBox[0], s.KkmEdit(1), s.Button1}},
    };
    for (const Case &c : cases) {
        s.PageControl1->setCurrentIndex(0);
        s.ComboBox[0]->setEditText(U(c.type));
        s.ComboBoxChange(1);
        s.CheckBox[0]->setFocus();
        QTest::keyClick(s.CheckBox[0], Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s.RadioButton[0]) << c.type;
        for (QWidget *w : c.order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *f = QApplication::focusWidget();
            EXPECT_TRUE(f == w || w->isAncestorOf(f)) << c.type << " " << w->objectName().toStdString() << " "
                                                      << (f ? f->objectName().toStdString() : "none");
        }
    }
    s.hide();
}

TEST_F(OperatorView, HelpIsCentredOverTheMainWindowAndClosesByEscOrItsButton)
{
    QDir(dir.Path()).mkdir("Help");
    dir.Write("Help/ELVBase.html", "<html><body><a name=\"Cont\"></a>help</body></html>");
    ShowMain();
    // Off the screen's centre, so that centred over it shows.
    FSHK1->move(Screen().topLeft() + QPoint(20, 10));
    QApplication::processEvents();
    for (const bool byButton : {false, true}) {
        FSHK1->SpeedButton8Click();
        THelpWindow *help = HelpWindow();
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(help));
        ExpectCentredOverMain(help);
        EXPECT_EQ(help->CloseButton->text(), U("Закрыть"));
        if (byButton)
            help->CloseButton->click();
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(help->isHidden()) << byButton;
    }
}

TEST_F(OperatorView, ImportLogIsCentredOverTheMainWindowAndEscClosesItOnceTheImportEnded)
{
    ShowMain();
    FSHK1->move(Screen().topLeft() + QPoint(20, 10));
    QApplication::processEvents();
    dir.Write("in.txt", "A;1.00;1;1\r\nB;x;1;2\r\n");
    dialogs.PushFile(dir.Path() + "in.txt", 1);
    FSHK1->SpeedButton7Click();
    ASSERT_TRUE(ImportForm->isVisible());
    ASSERT_EQ(ImportForm->ListBox1->count(), 5);
    ExpectCentredOverMain(ImportForm);
    ImportForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ImportForm));
    ImportForm->ListBox1->setFocus();
    QTest::keyClick(ImportForm->ListBox1, Qt::Key_Escape);
    EXPECT_TRUE(ImportForm->isHidden());
    EXPECT_EQ(FSHK1->StringGrid1->Cells(1, 1), "A");
}

} // namespace
