#pragma once
// 收费交款报表: the till's takings and refunds per operator and fee type.

#include "SettlementWindow.h"

namespace zorvel {

class TForm_SFJKBB : public SettlementWindow {
    Q_OBJECT
public:
    explicit TForm_SFJKBB(LoginContext& ctx, QWidget* parent = nullptr);

protected:
    reports::ReportData rows(const QString& from, const QString& to) override;
    QString templateName() const override;
};

} // namespace zorvel
