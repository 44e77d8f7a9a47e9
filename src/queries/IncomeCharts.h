#pragma once
// The picture of the income statistics: retail income with refunds netted,
// per department and per doctor as bars, and per day over the range as a
// line. Drawn from the rows of the income report's own query.

#include "Settlement.h"

#include <QWidget>

class QChart;
class QChartView;
class QPainter;

namespace zorvel {

class IncomeCharts : public QWidget {
    Q_OBJECT
public:
    explicit IncomeCharts(QWidget* parent = nullptr);

    // Draws the series; range: the period in words for the titles.
    void setSeries(const settlement::IncomeSeries& series, const QString& range);
    void clear();
    bool isEmpty() const { return series_.isEmpty(); }
    const settlement::IncomeSeries& series() const { return series_; }

    QChart* departmentChart() const;
    QChart* doctorChart() const;
    QChart* dayChart() const;
    // The amounts written over a bar chart's bars, in the bars' order.
    static QStringList barLabels(const QChart* chart);

    // Paints the three charts into target as they stand on the page: the two
    // bar charts side by side above, the day line below.
    void paint(QPainter* painter, const QRectF& target) const;

private:
    QChartView* departments_;
    QChartView* doctors_;
    QChartView* days_;
    settlement::IncomeSeries series_;
};

} // namespace zorvel
