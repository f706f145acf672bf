#include "TImportForm.h"

namespace elv {

TImportForm *ImportForm = nullptr;

TImportForm::TImportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("ImportForm");
    if (!ImportForm)
        ImportForm = this;
}

} // namespace elv
