#pragma once
#include <QLineEdit>
#include <QValidator>

namespace elv {

// Limits what the operator types into a field, not what the program puts in: a
// longer value read from the settings stays as it is and may be shortened by hand.
// (A field's maximum length would also cut what the program sets.)
class TypedLength : public QValidator {
public:
    TypedLength(QLineEdit *edit, int max) : QValidator(edit), max_(max), before_(edit->text())
    {
        // Typed text is validated before the field takes it; this keeps the text
        // it held before.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &t) { before_ = t; });
    }
    State validate(QString &input, int &) const override
    {
        return input.size() > max_ && input.size() > before_.size() ? Invalid : Acceptable;
    }

private:
    int max_;
    QString before_;
};

} // namespace elv
