#pragma once
// The import log window; its caption is set at each import.
#include <QDialog>

namespace elv {

class TImportForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportForm(QWidget *parent = nullptr);
};

extern TImportForm *ImportForm;

} // namespace elv
