/*
 * Draws income as bars per department, bars per doctor and a line per day, and paints the three
 * together onto a page. setSeries redraws everything through drawBars and drawDays, which empty
 * the chart with resetChart and then build series and axes afresh. The amounts at the bars are
 * separate tagged text items, which resetChart deletes and barLabels reads back. A series must be
 * in its chart before an axis is attached to it, and labelBars runs last because it maps values
 * through the finished axes.
 */
#include "IncomeCharts.h"

#include "ui/Money.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>

namespace zorvel {

namespace {

QChartView* chartView(const QString& title, const QString& name, QWidget* parent)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont f = parent->font();
    f.setPointSizeF(f.pointSizeF() + 1);
    f.setBold(true);
    chart->setTitleFont(f);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setAccessibleName(name);
    view->setFocusPolicy(Qt::NoFocus);
    return view;
}

// A value axis that shows zero and every value, amounts with two decimals.
QValueAxis* amountAxis(double low, double high)
{
    auto* axis = new QValueAxis;
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    // low is at most 0 and high at least 0 by now, so this is the case of amounts that are all
    // zero or nearly so: the axis runs from 0 to 1 instead of having no height.
    if (high - low < 0.01)
        high = low + 1;
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%.2f"));
    axis->setTitleText(QStringLiteral("金额（元）"));
    return axis;
}

// The bars' own labels print a value's shortest digits ("3" beside
// "163.14"); the amounts are labelled here instead, to the cent, each above
// its bar (below one that goes down), following the plot as it resizes.
const char* const kBarLabel = "incomeBarLabel";

// sums[i] belongs to the bar at x = i, since a category's bar is centred on its index. The labels
// are child items of the chart, not part of the series, so removing the series does not remove
// them.
void labelBars(QChart* chart, QBarSeries* series, const QList<double>& sums)
{
    QList<QGraphicsSimpleTextItem*> labels;
    for (double sum : sums) {
        auto* label = new QGraphicsSimpleTextItem(money::text(sum), chart);
        label->setData(0, QString::fromLatin1(kBarLabel));
        label->setBrush(QColor(0x20, 0x20, 0x20));
        label->setZValue(10);
        labels << label;
    }
    auto place = [chart, series, sums, labels] {
        for (int i = 0; i < labels.size(); ++i) {
            const QPointF end = chart->mapToPosition(QPointF(i, sums[i]), series);
            const QRectF box = labels[i]->boundingRect();
            labels[i]->setPos(end.x() - box.width() / 2, sums[i] < 0 ? end.y() + 1 : end.y() - box.height() - 1);
        }
    };
    // series is the context object: when resetChart deletes it the connection ends, and the lambda
    // can no longer reach deleted labels. The direct call below does the first placing, as the
    // signal comes only with a change.
    QObject::connect(chart, &QChart::plotAreaChanged, series, place);
    place();
}

// childItems() and axes() return lists of their own, so deleting inside the loops does not disturb
// them. removeAxis hands ownership back to the caller, hence the delete.
void resetChart(QChart* chart)
{
    for (QGraphicsItem* item : chart->childItems())
        if (item->data(0).toString() == QLatin1String(kBarLabel))
            delete item;
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
}

void drawBars(QChart* chart, const QList<QPair<QString, double>>& values)
{
    resetChart(chart);
    if (values.isEmpty())
        return;
    auto* set = new QBarSet(QStringLiteral("收入"));
    set->setColor(QColor(0x34, 0x6e, 0xbe));
    QStringList categories;
    QList<double> sums;
    double low = 0, high = 0;
    for (const auto& [name, exact] : values) {
        // Bars and their labels show the amount as the report prints it: to the cent.
        const double sum = money::fromCents(money::cents(exact));
        categories << name;
        *set << sum;
        sums << sum;
        low = std::min(low, sum);
        high = std::max(high, sum);
    }
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    // The extra 12 percent leaves room for the label over the tallest bar: a top of 1000 asks for
    // 1120 before the axis rounds to nice numbers.
    QValueAxis* y = amountAxis(low, high * 1.12);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    labelBars(chart, series, sums);
}

// values must be in date order, because the first and last entries set the range of the axis. Each
// point's x is midnight in milliseconds since the epoch, the unit a QDateTimeAxis works in.
void drawDays(QChart* chart, const QList<QPair<QDate, double>>& values)
{
    resetChart(chart);
    if (values.isEmpty())
        return;
    auto* series = new QLineSeries;
    series->setName(QStringLiteral("收入"));
    series->setPointsVisible(values.size() <= 62);
    QPen pen(QColor(0x2e, 0x8b, 0x57));
    pen.setWidthF(2);
    series->setPen(pen);
    double low = 0, high = 0;
    for (const auto& [day, exact] : values) {
        const double sum = money::fromCents(money::cents(exact));
        series->append(static_cast<qreal>(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch()), sum);
        low = std::min(low, sum);
        high = std::max(high, sum);
    }
    chart->addSeries(series);
    auto* x = new QDateTimeAxis;
    x->setFormat(values.size() > 400 ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy-MM-dd"));
    // Between 2 and 12 ticks: one day gives 2, seven days give 7, thirty-one give 12.
    x->setTickCount(std::clamp(static_cast<int>(values.size()), 2, 12));
    const QDate first = values.constFirst().first;
    const QDate last = values.constLast().first;
    // A single day would make a range of no width, so its end moves to the next midnight and the
    // point sits at the left edge.
    x->setRange(QDateTime(first, QTime(0, 0)), QDateTime(last == first ? last.addDays(1) : last, QTime(0, 0)));
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis* y = amountAxis(low, high * 1.08);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

} // namespace

IncomeCharts::IncomeCharts(QWidget* parent)
    : QWidget(parent)
{
    departments_ = chartView(QStringLiteral("各科室收入"), QStringLiteral("各科室收入图"), this);
    doctors_ = chartView(QStringLiteral("各医生收入"), QStringLiteral("各医生收入图"), this);
    days_ = chartView(QStringLiteral("每日收入"), QStringLiteral("每日收入图"), this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(departments_, 0, 0);
    grid->addWidget(doctors_, 0, 1);
    grid->addWidget(days_, 1, 0, 1, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
}

QChart* IncomeCharts::departmentChart() const
{
    return departments_->chart();
}

QChart* IncomeCharts::doctorChart() const
{
    return doctors_->chart();
}

QChart* IncomeCharts::dayChart() const
{
    return days_->chart();
}

QStringList IncomeCharts::barLabels(const QChart* chart)
{
    QStringList out;
    // Only labelBars sets this tag, and only on QGraphicsSimpleTextItem objects, which is what
    // makes the static_cast below valid.
    for (const QGraphicsItem* item : chart->childItems())
        if (item->data(0).toString() == QLatin1String(kBarLabel))
            out << static_cast<const QGraphicsSimpleTextItem*>(item)->text();
    return out;
}

void IncomeCharts::setSeries(const settlement::IncomeSeries& series, const QString& range)
{
    series_ = series;
    drawBars(departmentChart(), series.byDepartment);
    drawBars(doctorChart(), series.byDoctor);
    drawDays(dayChart(), series.byDay);
    const QString suffix = range.isEmpty() ? QString() : QStringLiteral("（%1）").arg(range);
    departmentChart()->setTitle(QStringLiteral("各科室收入") + suffix);
    doctorChart()->setTitle(QStringLiteral("各医生收入") + suffix);
    dayChart()->setTitle(QStringLiteral("每日收入") + suffix);
}

void IncomeCharts::clear()
{
    setSeries({}, {});
}

void IncomeCharts::paint(QPainter* painter, const QRectF& target) const
{
    // The page keeps the widget's proportions between the three charts.
    const QSizeF whole = size();
    // Scales a view's place by width and height separately: with an 800 by 600 widget and a 1600
    // by 900 target, a view at x 320 and 480 wide lands at x 640 and 960 wide. The widget's size
    // is the divisor, so it must not be zero.
    auto place = [&](const QChartView* v) {
        const QRectF r = v->geometry();
        return QRectF(target.left() + r.left() / whole.width() * target.width(),
                      target.top() + r.top() / whole.height() * target.height(),
                      r.width() / whole.width() * target.width(), r.height() / whole.height() * target.height());
    };
    // render keeps the source's aspect ratio by default, so a page of another shape leaves margins
    // round a chart instead of stretching it.
    for (QChartView* v : {departments_, doctors_, days_})
        v->render(painter, place(v), v->viewport()->rect());
}

} // namespace zorvel
