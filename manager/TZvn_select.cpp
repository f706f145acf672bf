/*
 * Builds the dialog of sixteen base slots, one tab each, with a disable box, an activate radio
 * button, a device number, a type list and a cash-register number. The slot state lives only in
 * these widgets: LoadSlots fills them from the settings, and WriteSlots saves them on every close
 * through done and FormClose. The radio handler and the box handler share the globals ActiveBaseNo
 * and SelectDialogShown. A ticked radio records its slot and unticks the rest, a ticked box runs
 * the disable step, and that step asks WarningBaseForm only after FormActivate has set
 * SelectDialogShown. TSlotTabs draws PageControl1's tabs in rows because its own tab bar is
 * hidden.
 */
#include "TZvn_select.h"

#include "TypedLength.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <vector>

#include "BaseFile.h"
#include "Dialogs.h"
#include "DeviceTypes.h"
#include "Errors.h"
#include "IniFile.h"
#include "Settings.h"
#include "State.h"
#include "TFSHK1.h"
#include "TWarningBaseForm.h"

namespace elv {

int ActiveBaseNo = 0;
int SelectDialogShown = 0;
TZvn_select *Zvn_select = nullptr;

// For example, n = 3 gives "ЗВН 3 конт".
QString SlotSection(int n) { return QStringLiteral("ЗВН %1 конт").arg(n); }

namespace {

// The order in which the slots' type lists offer the types; ЗВН 200 is the
// first slot's only.
const char *const kSlotListTypes[] = {"ЗВН 1.5", "ЗВН 1.5в", "ЗВН 3", "ЗВН 3+", "ЗВН 2.0", "ККМ ЭЛВ-200Ф", "ЗВН 200"};

// Pads on the left with zeros and never cuts: Digits(7, 4) is "0007", and a number wider than
// width keeps all its digits.
QString Digits(int n, int width) { return QString::number(n).rightJustified(width, '0'); }

// The sixteen radio buttons lie on different tabs and are unticked by ResetRB;
// clicking a ticked one leaves it ticked.
class SlotRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // Leaves out the unticking step of a click, so only code can untick a button.
    void nextCheckState() override
    {
        if (!isChecked())
            setChecked(true);
    }
};

} // namespace

TSlotTabs::TSlotTabs(QTabWidget *pages, int perRow, QWidget *parent)
    : QWidget(parent), pages_(pages), perRow_(perRow)
{
    setObjectName("TabRows");
    setFocusPolicy(Qt::TabFocus);
    // The pages' own tab bar is hidden and this widget draws the tabs instead; a change of page
    // repaints it so the current row moves next to the page.
    pages_->tabBar()->hide();
    connect(pages_, &QTabWidget::currentChanged, this, qOverload<>(&QWidget::update));
}

// Rounds up: 16 pages at 8 per row give (16 + 7) / 8 = 2 rows, and 9 pages also give 2.
int TSlotTabs::Rows() const { return (pages_->count() + perRow_ - 1) / perRow_; }

int TSlotTabs::TabHeight() const
{
    QStyleOptionTab opt;
    opt.initFrom(this);
    // Every tab is measured with the same sample caption, so all rows share one height.
    opt.text = QStringLiteral("База 16");
    // Measured as a tab bar measures its tabs.
    const QSize text(fontMetrics().horizontalAdvance(opt.text) +
                         style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this),
                     fontMetrics().height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this));
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, text, this).height();
}

QSize TSlotTabs::sizeHint() const
{
    int widest = 0;
    for (int i = 0; i < pages_->count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(pages_->tabText(i)));
    // Each column is as wide as the widest caption plus 24 pixels.
    return {perRow_ * (widest + 24), Rows() * TabHeight()};
}

QRect TSlotTabs::TabRect(int index) const
{
    if (index < 0 || index >= pages_->count())
        return {};
    const int rows = Rows();
    // A current index of -1, when there are no pages, counts as row 0.
    const int currentRow = std::max(pages_->currentIndex(), 0) / perRow_;
    const int row = index / perRow_, col = index % perRow_;
    // Rows keep their order, turned so that the current one comes last.
    const int line = (row - currentRow - 1 + 2 * rows) % rows;
    const int h = TabHeight();
    // Integer division makes the columns abut with no gaps: at width 803, column 0 spans 0..100
    // and column 7 spans 702..803.
    const int left = col * width() / perRow_, right = (col + 1) * width() / perRow_;
    return QRect(left, line * h, right - left, h);
}

void TSlotTabs::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    const int current = pages_->currentIndex();
    for (int i = 0; i < pages_->count(); ++i) {
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.rect = TabRect(i);
        opt.text = pages_->tabText(i);
        opt.shape = QTabBar::RoundedNorth;
        const int col = i % perRow_;
        // The last column, or the very last tab in a short row, is drawn as the row's end.
        opt.position = col == 0 ? QStyleOptionTab::Beginning
                       : col == perRow_ - 1 || i == pages_->count() - 1 ? QStyleOptionTab::End
                                                                      : QStyleOptionTab::Middle;
        if (i == current) {
            opt.state |= QStyle::State_Selected;
            if (hasFocus())
                opt.state |= QStyle::State_HasFocus;
        } else {
            // initFrom copies the widget's focus onto every option, so the focus mark is removed
            // from every tab but the current one.
            opt.state &= ~QStyle::State_HasFocus;
        }
        p.drawControl(QStyle::CE_TabBarTab, opt);
    }
}

void TSlotTabs::mousePressEvent(QMouseEvent *e)
{
    for (int i = 0; i < pages_->count(); ++i)
        if (TabRect(i).contains(e->position().toPoint()) && pages_->isTabEnabled(i)) {
            pages_->setCurrentIndex(i);
            return;
        }
    QWidget::mousePressEvent(e);
}

void TSlotTabs::keyPressEvent(QKeyEvent *e)
{
    // Left and Right move one tab. At either end, and for any other key, the event is passed on.
    const int step = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
    const int next = pages_->currentIndex() + step;
    if (step && next >= 0 && next < pages_->count())
        pages_->setCurrentIndex(next);
    else
        QWidget::keyPressEvent(e);
}

TZvn_select::TZvn_select(QWidget *parent) : QDialog(parent)
{
    setObjectName("Zvn_select");
    setWindowTitle(QStringLiteral("Менеджер удаленных баз товаров"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *v = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // Sixteen tabs in two rows of eight.
    TabRows = new TSlotTabs(PageControl1, 8, this);
    v->setSpacing(0);
    v->addWidget(TabRows);
    v->addWidget(PageControl1);
    for (int n = 1; n <= kSlotCount; ++n) {
        const int i = n - 1;
        QWidget *sheet = new QWidget(PageControl1);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(n));
        TabSheet[i] = sheet;
        auto *g = new QGridLayout(sheet);
        CheckBox[i] = new QCheckBox(QStringLiteral("Отключить "), sheet);
        CheckBox[i]->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        // Slot 1 starts enabled and active, and every other slot starts disabled. No handler runs,
        // because the signals are connected below.
        CheckBox[i]->setChecked(n != 1);
        RadioButton[i] = new SlotRadio(QStringLiteral("Активизировать"), sheet);
        RadioButton[i]->setObjectName(QStringLiteral("RadioButton%1").arg(n));
        // Qt refuses to untick the checked button of an auto-exclusive group; turning that off
        // lets ResetRB and DisableStep untick these buttons.
        RadioButton[i]->setAutoExclusive(false);
        RadioButton[i]->setChecked(n == 1);
        const char *captions[3] = {"ЗВН №", "Тип прибора", "ККМ №"};
        for (int k = 0; k < 3; ++k) {
            Label[3 * i + k] = new QLabel(QString::fromUtf8(captions[k]), sheet);
            // Object names continue across slots: slot 2 gets Label4 to Label6 and Edit3 to Edit4.
            Label[3 * i + k]->setObjectName(QStringLiteral("Label%1").arg(3 * n - 2 + k));
        }
        for (int k = 0; k < 2; ++k) {
            QLineEdit *e = new QLineEdit(sheet);
            e->setObjectName(QStringLiteral("Edit%1").arg(2 * n - 1 + k));
            e->setValidator(new TypedLength(e, k == 0 ? 4 : 8));
            Edit[2 * i + k] = e;
        }
        // For example, slot 12 starts as "0012" and "00000012".
        ZvnEdit(n)->setText(Digits(n, 4));
        KkmEdit(n)->setText(Digits(n, 8));
        ComboBox[i] = new QComboBox(sheet);
        ComboBox[i]->setObjectName(QStringLiteral("ComboBox%1").arg(n));
        ComboBox[i]->setEditable(true);
        ComboBox[i]->setInsertPolicy(QComboBox::NoInsert);
        // A typed text is kept as typed: without a completer the list neither
        // completes it nor takes an item that differs from it in case only.
        ComboBox[i]->setCompleter(nullptr);
        // Types FindDeviceType does not know are skipped, and first-slot-only types appear in slot
        // 1's list only.
        for (const char *text : kSlotListTypes) {
            const DeviceTypeInfo *t = FindDeviceType(QString::fromUtf8(text));
            if (t && (n == 1 || !FirstSlotOnly(*t)))
                ComboBox[i]->addItem(t->Text());
        }
        // The default type is set as text, so it shows even if the list lacks it.
        ComboBox[i]->setEditText(ini::DefaultType());

        g->addWidget(CheckBox[i], 0, 0);
        g->addWidget(RadioButton[i], 0, 2);
        g->addWidget(ZvnLabel(n), 1, 0);
        g->addWidget(TypeLabel(n), 1, 1);
        g->addWidget(KkmLabel(n), 1, 2);
        g->addWidget(ZvnEdit(n), 2, 0);
        g->addWidget(ComboBox[i], 2, 1);
        g->addWidget(KkmEdit(n), 2, 2);
        g->setRowStretch(3, 1);
        // The keys follow the fields as they are read, left to right.
        setTabOrder(CheckBox[i], RadioButton[i]);
        setTabOrder(RadioButton[i], ZvnEdit(n));
        setTabOrder(ZvnEdit(n), ComboBox[i]);
        setTabOrder(ComboBox[i], KkmEdit(n));
        PageControl1->addTab(sheet, QStringLiteral("База %1").arg(n));

        // Only ticking reacts. The unticking that ResetRB causes emits toggled(false) and is
        // ignored, so no loop arises.
        connect(RadioButton[i], &QRadioButton::toggled, this, [this, n](bool on) {
            if (on)
                Guarded([&] { RadioButtonClick(n); });
        });
        // Fires both ways and also on setChecked from code, so a box set without a QSignalBlocker
        // runs a step.
        connect(CheckBox[i], &QCheckBox::toggled, this, [this, n] { Guarded([&] { CheckBoxClick(n); }); });
        // The type list's handler runs on the operator's changes only.
        connect(ComboBox[i], &QComboBox::textActivated, this, [this, n] { Guarded([&] { ComboBoxChange(n); }); });
        connect(ComboBox[i]->lineEdit(), &QLineEdit::textEdited, this,
                [this, n] { Guarded([&] { ComboBoxChange(n); }); });
    }
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName("Button1");
    auto *h = new QHBoxLayout();
    h->setContentsMargins(0, 6, 0, 0);
    h->addStretch(1);
    h->addWidget(Button1);
    v->addLayout(h);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Both globals are reset whenever a dialog is built.
    ActiveBaseNo = 0;
    SelectDialogShown = 0;
    if (!Zvn_select)
        Zvn_select = this;
}

TBaseSlot TZvn_select::Slot(int n) const
{
    TBaseSlot s;
    s.Disabled = CheckBox[n - 1]->isChecked();
    s.Active = RadioButton[n - 1]->isChecked();
    s.DeviceNumber = ZvnEdit(n)->text();
    s.DeviceType = ComboBox[n - 1]->currentText();
    s.KkmNumber = KkmEdit(n)->text();
    return s;
}

void TZvn_select::RadioButtonClick(int n)
{
    // Recorded before ResetRB so that ResetRB keeps this slot ticked.
    ActiveBaseNo = n;
    ResetRB();
}

void TZvn_select::ResetRB()
{
    for (int m = 1; m <= kSlotCount; ++m)
        if (m != ActiveBaseNo)
            RadioButton[m - 1]->setChecked(false);
}

// Ticks the lowest-numbered enabled slot, which runs RadioButtonClick through toggled and returns
// 1; it returns 0 when every slot is disabled.
int TZvn_select::SetNext()
{
    for (int m = 1; m <= kSlotCount; ++m) {
        if (SlotEnabled(m)) {
            RadioButton[m - 1]->setChecked(true);
            return 1;
        }
    }
    return 0;
}

void TZvn_select::CreateBase(const QString &fileName)
{
    CreateBaseFile(BaseFolder() + fileName);
}

void TZvn_select::CheckBoxClick(int n)
{
    if (CheckBox[n - 1]->isChecked())
        DisableStep(n);
    else
        EnableStep(n);
}

void TZvn_select::UntickBox(int n)
{
    // Restores the box only: the enable step does not run.
    const QSignalBlocker block(CheckBox[n - 1]);
    CheckBox[n - 1]->setChecked(false);
}

void TZvn_select::ShowSlot(int n, bool shown)
{
    // The disable box stays visible so the slot can be enabled again.
    for (QWidget *w : std::initializer_list<QWidget *>{ZvnEdit(n), KkmEdit(n), ComboBox[n - 1],
                                                       RadioButton[n - 1], ZvnLabel(n), TypeLabel(n),
                                                       KkmLabel(n)})
        w->setVisible(shown);
}

void TZvn_select::EnableStep(int n)
{
    // For example, slot 5 uses "Base5.bsd"; an existing file is kept, and only a missing one is
    // created.
    const QString name = QStringLiteral("Base%1.bsd").arg(n);
    if (!QFileInfo::exists(BaseFolder() + name))
        CreateBase(name);
    // setEditText emits neither textActivated nor textEdited, so ComboBoxChange does not run here.
    ComboBox[n - 1]->setEditText(ini::DefaultType());
    ShowSlot(n, true);
}

void TZvn_select::DisableStep(int n)
{
    const bool active = RadioButton[n - 1]->isChecked();
    bool otherEnabled = false;
    for (int m = 1; m <= kSlotCount; ++m)
        otherEnabled = otherEnabled || (m != n && SlotEnabled(m));
    // The only enabled slot, if active, cannot be disabled: its box is restored at once.
    if (active && !otherEnabled) {
        UntickBox(n);
        return;
    }
    // The question is asked only when the form exists, its "don't warn" box is clear and the
    // dialog has been activated. Any answer but 1 restores the box.
    if (WarningBaseForm && !WarningBaseForm->CheckBox1->isChecked() && SelectDialogShown == 1 &&
        WarningBaseForm->Ask() != 1) {
        UntickBox(n);
        return;
    }
    // The question lets the message loop run: an automation client may have made
    // another slot active meanwhile, and that choice stands.
    if (RadioButton[n - 1]->isChecked())
        SetNext();
    // Works because auto-exclusivity is off; the slot keeps no tick while disabled.
    RadioButton[n - 1]->setChecked(false);
    ShowSlot(n, false);
}

void TZvn_select::ComboBoxChange(int n)
{
    // Compared exactly; a text that is no device type, or a type only the first
    // slot offers, leaves the fields as they are.
    const DeviceTypeInfo *type = FindDeviceType(ComboBox[n - 1]->currentText());
    if (!type || FirstSlotOnly(*type))
        return;
    ZvnLabel(n)->setVisible(type->showsDeviceNo);
    ZvnEdit(n)->setVisible(type->showsDeviceNo);
    KkmLabel(n)->setVisible(type->showsKkmNo);
    KkmEdit(n)->setVisible(type->showsKkmNo);
}

void TZvn_select::LoadSlots(const TIniFile &ini)
{
    // Setting the boxes runs neither step by itself; the disable step is run
    // here where a box ends ticked, and asks nothing.
    std::vector<std::unique_ptr<QSignalBlocker>> detached;
    // Each blocker frees its box's signals when the vector goes out of scope at return.
    for (QCheckBox *box : CheckBox)
        detached.push_back(std::make_unique<QSignalBlocker>(box));
    SelectDialogShown = 0;
    for (int n = 1; n <= kSlotCount; ++n) {
        const QString s = SlotSection(n);
        // Missing keys give the constructor's defaults. The radio toggles are not blocked, so a
        // later slot read as active unticks the earlier ones through RadioButtonClick, and the
        // highest-numbered active slot stands.
        RadioButton[n - 1]->setChecked(ini.ReadBool(s, ini::Select(), n == 1));
        ZvnEdit(n)->setText(ini.ReadString(s, ini::Zvn(), Digits(n, 4)));
        ComboBox[n - 1]->setEditText(ini.ReadString(s, ini::Version(), ini::DefaultType()));
        KkmEdit(n)->setText(ini.ReadString(s, ini::Kkm(), Digits(n, 8)));
        // Called directly, because setEditText does not fire the handlers connected to the list.
        ComboBoxChange(n);
        // The radio is set first, so DisableStep sees whether this slot is active.
        CheckBox[n - 1]->setChecked(ini.ReadBool(s, ini::Set(), n != 1));
        if (CheckBox[n - 1]->isChecked())
            DisableStep(n);
    }
    const int page = ini.ReadInteger(ini::General(), ini::ActivePage(), 1);
    // The page is stored 1-based, and values outside 1..16 are ignored.
    if (page >= 1 && page <= kSlotCount)
        PageControl1->setCurrentIndex(page - 1);
}

void TZvn_select::WriteSlots(TIniFile &ini) const
{
    for (int n = 1; n <= kSlotCount; ++n) {
        const QString s = SlotSection(n);
        const TBaseSlot slot = Slot(n);
        ini.WriteBool(s, ini::Set(), slot.Disabled);
        ini.WriteBool(s, ini::Select(), slot.Active);
        ini.WriteString(s, ini::Zvn(), slot.DeviceNumber);
        ini.WriteString(s, ini::Version(), slot.DeviceType);
        ini.WriteString(s, ini::Kkm(), slot.KkmNumber);
    }
}

void TZvn_select::WriteActivePage(TIniFile &ini) const
{
    ini.WriteInteger(ini::General(), ini::ActivePage(), PageControl1->currentIndex() + 1);
}

void TZvn_select::FormActivate() { SelectDialogShown = 1; }

void TZvn_select::FormClose()
{
    // Before the settings have been read, nothing is written, so the dialog's defaults cannot
    // replace the stored slots.
    if (!IniFile || !SettingsRead)
        return;
    // The active base settings, the slots and the page are all written inside one Update call, the
    // first only when FSHK1 exists.
    IniFile->Update([this] {
        if (FSHK1)
            FSHK1->WriteActiveBaseSettings();
        WriteSlots(*IniFile);
        WriteActivePage(*IniFile);
    });
}

// Closing by the button is a reject, and done still writes the slots.
void TZvn_select::Button1Click() { reject(); }

void TZvn_select::done(int result)
{
    // However the dialog is closed, the slots are written.
    Guarded([this] { FormClose(); });
    QDialog::done(result);
}

void TZvn_select::showEvent(QShowEvent *e)
{
    CentreOnScreen(this);
    QDialog::showEvent(e);
    // Called after the base show so the question in DisableStep is allowed from now on.
    FormActivate();
}

void TZvn_select::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Every later activation of the window sets the flag again.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

} // namespace elv
