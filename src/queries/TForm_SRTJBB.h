#pragma once
// 收入统计报表: income by department and doctor ("药品收入": Western and
// patent drugs; "全部收入": every fee type), as the report and as charts
// drawn from the same rows, which print and save as PNG or PDF.

#include "Settlement.h"
#include "SettlementWindow.h"

class QPainter;
class QRadioButton;

namespace zorvel {

class IncomeCharts;

class TForm_SRTJBB : public SettlementWindow {
    Q_OBJECT
public:
    explicit TForm_SRTJBB(LoginContext& ctx, QWidget* parent = nullptr);

    QRadioButton* choice(settlement::Income income) const;
    IncomeCharts* charts() const { return charts_; }

    // "图表": the charts of the range, without the report. True when drawn.
    bool chartClicked();
    // "打印": the charts through the report engine's preview.
    bool printCharts();
    // "导出": the charts as a PNG picture or a PDF page; returns the path written.
    QString exportCharts();
    // Writes the charts to a file; the format follows the extension (".png"
    // or ".pdf"). False when the file could not be written.
    bool saveCharts(const QString& path);

protected:
    reports::ReportData rows(const QString& from, const QString& to) override;
    QString templateName() const override;

private:
    settlement::Income income() const;
    // Runs the income query and draws its charts. Throws DbError.
    std::vector<settlement::IncomeRow> query(const QString& from, const QString& to);
    QString rangeText() const;
    QImage chartImage(const QSize& size) const;
    // The saved sheet: title, range, then the charts, inside page.
    void paintSheet(QPainter* painter, const QRect& page) const;
    QString sheetTitle() const;
    QString sheetRange() const;

    QRadioButton* drugs_;
    QRadioButton* all_;
    IncomeCharts* charts_;
    QString drawnRange_;
};

} // namespace zorvel
