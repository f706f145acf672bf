/*
 * Builds the about dialog: a 32-pixel icon beside a column of three labels (product name, a
 * description line and the version), with a centred OK button below that accepts the dialog. The
 * first instance constructed becomes the global AboutBox, and later instances leave that pointer
 * alone. Each time the dialog is shown it is centred on the screen before the base show handling
 * runs.
 */
#include "TAboutBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "Dialogs.h"

#ifndef ELV_VERSION
// Used only when the build passes no ELV_VERSION, so the version label always has a value.
#define ELV_VERSION "1.0.0"
#endif

namespace elv {

TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ProgramIcon = new QLabel(this);
    QIcon icon = QApplication::windowIcon();
    // A standard style icon fills the slot when the application has no window icon, so the icon
    // label is never blank.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ProgramIcon->setPixmap(icon.pixmap(32, 32));
    ProductName = new QLabel(QStringLiteral("ELVBase"), this);
    ProductName->setObjectName("ProductName");
    QFont bold = ProductName->font();
    bold.setBold(true);
    // Four points above the label's default size.
    bold.setPointSize(bold.pointSize() + 4);
    ProductName->setFont(bold);
    Version = new QLabel(QStringLiteral("Версия ") + QStringLiteral(ELV_VERSION), this);
    Version->setObjectName("Version");
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->addWidget(ProductName);
    texts->addWidget(new QLabel(QStringLiteral("Менеджер удаленных баз товаров"), this));
    texts->addWidget(Version);
    top->addLayout(texts, 1);
    v->addLayout(top);
    auto *h = new QHBoxLayout();
    h->addStretch(1);
    h->addWidget(OKButton);
    h->addStretch(1);
    v->addLayout(h);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    if (!AboutBox)
        AboutBox = this;
}

void TAboutBox::OKButtonClick() { accept(); }

void TAboutBox::showEvent(QShowEvent *e)
{
    // Centring runs before QDialog::showEvent, so the dialog is placed before the base show
    // handling.
    CentreOnScreen(this);
    QDialog::showEvent(e);
}

} // namespace elv
