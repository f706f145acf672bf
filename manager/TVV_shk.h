#pragma once
// The bar-code capture window.
#include <QDialog>

namespace elv {

class TVV_shk : public QDialog {
    Q_OBJECT
public:
    explicit TVV_shk(QWidget *parent = nullptr);
};

extern TVV_shk *VV_shk;

} // namespace elv
