#include "TFSHK1.h"

#include <QCoreApplication>

#include "State.h"

// Start-up and close-down: the first activation loads the active base.
namespace elv {

void TFSHK1::FormActivate()
{
    if (FirstActivationDone == 1)
        return;
    FirstActivationDone = 1;
    Edit11->setText("0001");
    Edit12->setText("4096");
    CheckBaseRange();
    ReleaseRangeEditing();
    SelectZvn();
    if (PageControl1->currentWidget() == TabSheet1)
        StringGrid1->setFocus();
}

void TFSHK1::FormClose()
{
    StopRequested = 1;
    QCoreApplication::quit();
}

void TFSHK1::SpeedButton8Click() {}
void TFSHK1::SpeedButton11Click() { FormClose(); }
void TFSHK1::N2Click() {}
void TFSHK1::SavePos() {}

} // namespace elv
