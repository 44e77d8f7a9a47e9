#pragma once
// A template that cannot be loaded: unreadable bytes, malformed XML, an
// unsupported version or a value the format does not allow.

#include <QString>
#include <stdexcept>

namespace zorvel::reports {

class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    QString message() const { return message_; }

private:
    QString message_;
};

} // namespace zorvel::reports
