#pragma once
// 常用住址-维护: the common addresses the registration desk and the doctor
// station pick from.

#include "startup/LoginContext.h"
#include "ui/CommonEntryPicker.h"

namespace zorvel {

class TForm_ADDRESS_WH : public CommonEntryPicker {
    Q_OBJECT
public:
    explicit TForm_ADDRESS_WH(LoginContext& ctx, QWidget* parent = nullptr)
        : CommonEntryPicker(*ctx.connection, maintained(addresses(QStringLiteral("常用住址-维护"), false)), parent)
    {
        setObjectName(QStringLiteral("TForm_ADDRESS_WH"));
    }
};

} // namespace zorvel
