#pragma once
// File and conversion errors are exceptions. One that no handler catches is shown
// in the application's error box and the program goes on: every window handler
// runs inside Guarded().
#include <QString>
#include <functional>
#include <stdexcept>

namespace elv {

class ElvError : public std::runtime_error {
public:
    explicit ElvError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString Message() const { return message_; }

private:
    QString message_;
};

// A file could not be opened, read, written or positioned.
class EInOutError : public ElvError {
public:
    using ElvError::ElvError;
};

// A text is not the number it should be.
class EConvertError : public ElvError {
public:
    using ElvError::ElvError;
};

// Integer reading as the settings and the windows do it: optional blanks before,
// optional sign, decimal or hex with "$" or "0x"; nothing after; 32 bits.
bool TryStrToInt(const QString &text, int &value);
// As TryStrToInt, but raises EConvertError "'text' is not a valid integer value".
int StrToInt(const QString &text);

// Runs f; an exception that escapes is shown in the application's error box.
// Returns false when one escaped.
bool Guarded(const std::function<void()> &f);

} // namespace elv
