#pragma once
// 挂号交款报表: the registration desk's takings and withdrawals per operator.

#include "SettlementWindow.h"

namespace zorvel {

class TForm_GHJKBB : public SettlementWindow {
    Q_OBJECT
public:
    explicit TForm_GHJKBB(LoginContext& ctx, QWidget* parent = nullptr);

protected:
    reports::ReportData rows(const QString& from, const QString& to) override;
    QString templateName() const override;
};

} // namespace zorvel
