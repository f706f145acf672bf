#include "TVV_shk.h"

namespace elv {

TVV_shk *VV_shk = nullptr;

TVV_shk::TVV_shk(QWidget *parent) : QDialog(parent)
{
    setObjectName("VV_shk");
    setWindowTitle(QStringLiteral("Ввод штриховых кодов"));
    if (!VV_shk)
        VV_shk = this;
}

} // namespace elv
