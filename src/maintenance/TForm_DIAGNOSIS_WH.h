#pragma once
// 常用诊断-维护: the common diagnoses the doctor station picks from.

#include "startup/LoginContext.h"
#include "ui/CommonEntryPicker.h"

namespace zorvel {

class TForm_DIAGNOSIS_WH : public CommonEntryPicker {
    Q_OBJECT
public:
    explicit TForm_DIAGNOSIS_WH(LoginContext& ctx, QWidget* parent = nullptr)
        : CommonEntryPicker(*ctx.connection, maintained(diagnoses(QStringLiteral("常用诊断-维护"), false)), parent)
    {
        setObjectName(QStringLiteral("TForm_DIAGNOSIS_WH"));
    }
};

} // namespace zorvel
