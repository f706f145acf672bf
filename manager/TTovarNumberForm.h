#pragma once
// The small window that shows the product number typed with Ctrl held.
#include <QLineEdit>
#include <QWidget>

namespace elv {

class TTovarNumberForm : public QWidget {
    Q_OBJECT
public:
    explicit TTovarNumberForm(QWidget *parent = nullptr);
    ~TTovarNumberForm() override;
    QLineEdit *Edit1;
};

extern TTovarNumberForm *TovarNumberForm;

} // namespace elv
