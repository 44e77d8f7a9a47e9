/*
 * Runs one income query for both the report and the charts. query() leaves its series in charts_
 * and the range it covered in drawnRange_; rows() passes the same rows on to the report, while
 * chartClicked() stops at the charts. Printing and exporting run no query of their own: they draw
 * what those two members hold, and stop with a notice while the charts are empty. A query
 * therefore has to come first, and whatever changes the charts must change drawnRange_ with them.
 */
#include "TForm_SRTJBB.h"

#include "IncomeCharts.h"
#include "PagePrint.h"
#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvel {

namespace {
QString noChartMessage()
{
    return QStringLiteral("没有可以统计的记录！");
}
} // namespace

TForm_SRTJBB::TForm_SRTJBB(LoginContext& ctx, QWidget* parent)
    : SettlementWindow(ctx, QStringLiteral("收入统计报表"), parent)
{
    setObjectName(QStringLiteral("TForm_SRTJBB"));
    resize(1000, 680);

    // 确定 图表 打印 导出 | 退出
    QToolBar* bar = toolBar();
    QAction* exit = action(QStringLiteral("退出"));
    QAction* chart = form::addTool(bar, QStringLiteral("图表"));
    QAction* print = form::addTool(bar, QStringLiteral("打印"));
    QAction* save = form::addTool(bar, QStringLiteral("导出"));
    // The three actions were added behind 退出 and are moved in front of the item just before it.
    // With 确定, separator, 退出 the position of 退出 is 2, so 图表 goes in before item 1, the separator;
    // 退出 is then at 3 and 打印 lands after 图表. Looking the position up again for each action keeps
    // this order. 退出 must not be the first item, or the index would be -1.
    for (QAction* a : {chart, print, save}) {
        bar->removeAction(a);
        bar->insertAction(bar->actions().at(bar->actions().indexOf(exit) - 1), a);
        addAction(a);
    }
    connect(chart, &QAction::triggered, this, [this] { chartClicked(); });
    connect(print, &QAction::triggered, this, [this] { printCharts(); });
    connect(save, &QAction::triggered, this, [this] { exportCharts(); });

    auto* choice = new QGroupBox(QStringLiteral("统计范围"), this);
    drugs_ = new QRadioButton(QStringLiteral("药品收入"), choice);
    all_ = new QRadioButton(QStringLiteral("全部收入"), choice);
    auto* choiceLayout = new QHBoxLayout(choice);
    choiceLayout->addWidget(drugs_);
    choiceLayout->addWidget(all_);
    // One button has to start checked, as income() reads the choice from the buttons alone.
    drugs_->setChecked(true);
    // The choice spans both rows of column 2. Column 3 takes the spare width, so the group stays
    // next to the fields on its left.
    fields()->addWidget(choice, 0, 2, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    fields()->setColumnStretch(2, 0);
    fields()->setColumnStretch(3, 1);

    charts_ = new IncomeCharts(this);
    body()->addWidget(charts_, 1);
}

// The reverse of income(): anything other than All gives the drugs button.
QRadioButton* TForm_SRTJBB::choice(settlement::Income i) const
{
    return i == settlement::Income::All ? all_ : drugs_;
}

settlement::Income TForm_SRTJBB::income() const
{
    return all_->isChecked() ? settlement::Income::All : settlement::Income::Drugs;
}

QString TForm_SRTJBB::templateName() const
{
    return settlement::incomeTemplate();
}

// Takes the text as the boxes show it at this moment, so query() has to keep a copy for later
// captions.
QString TForm_SRTJBB::rangeText() const
{
    return QStringLiteral("%1 至 %2").arg(fromBox()->text(), toBox()->text());
}

// The rows are fetched before anything is changed: if that throws, the earlier charts and their
// drawnRange_ stay together. The series is built by day, so the time of day is cut off here;
// "2024-03-01 08:00:00" gives 2024-03-01. The format must match the strings that readRange()
// delivers, since a mismatch gives an invalid date.
std::vector<settlement::IncomeRow> TForm_SRTJBB::query(const QString& from, const QString& to)
{
    std::vector<settlement::IncomeRow> rows = settlement::incomeRows(ctx_, income(), from, to);
    const QDate first = QDateTime::fromString(from, QStringLiteral("yyyy-MM-dd hh:mm:ss")).date();
    const QDate last = QDateTime::fromString(to, QStringLiteral("yyyy-MM-dd hh:mm:ss")).date();
    // Kept from the time of the query, so that editing the boxes afterwards does not put a wrong
    // range on printed or saved charts.
    drawnRange_ = rangeText();
    charts_->setSeries(settlement::incomeSeries(rows, first, last),
                       (income() == settlement::Income::All ? QStringLiteral("全部收入") : QStringLiteral("药品收入")));
    return rows;
}

// Producing the report redraws the charts too, through query(), so both show the same rows.
reports::ReportData TForm_SRTJBB::rows(const QString& from, const QString& to)
{
    return settlement::incomeReport(query(from, to));
}

// A range that is not accepted or a DbError leaves the earlier charts standing. An empty result
// does not: query() has already replaced them by the time the notice appears.
bool TForm_SRTJBB::chartClicked()
{
    QString from, to;
    if (!readRange(&from, &to))
        return false;
    try {
        query(from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    if (charts_->isEmpty()) {
        Messages::instance().notice(this, noChartMessage());
        return false;
    }
    return true;
}

QImage TForm_SRTJBB::chartImage(const QSize& size) const
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the background must be filled before the charts are
    // painted.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    charts_->paint(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

bool TForm_SRTJBB::printCharts()
{
    if (charts_->isEmpty()) {
        Messages::instance().notice(this, noChartMessage());
        return false;
    }
    const QString title = QStringLiteral("收 入 统 计 图 表");
    const QString line = QStringLiteral("统计时间：%1    制表人：%2").arg(drawnRange_, *variable(QStringLiteral("CZY")));
    // The lambda copies title and line, so it does not depend on this function's locals. It
    // answers the two names BT and FBT, and nullopt tells the engine that a name is not handled
    // here.
    return pageprint::preview(ctx_, this, pageprint::pictureTemplate(chartImage(pageprint::picturePixels())),
                              pageprint::pictureData(), [=](const QString& name) -> std::optional<QString> {
                                  if (name == QLatin1String("BT"))
                                      return title;
                                  if (name == QLatin1String("FBT"))
                                      return line;
                                  return std::nullopt;
                              });
}

void TForm_SRTJBB::paintSheet(QPainter* p, const QRect& page) const
{
    // A saved chart names what it shows and when, as the printed page does.
    QFont f = font();
    f.setPixelSize(std::max(12, page.height() / 40));
    f.setBold(true);
    p->setFont(f);
    // Read after setFont(), as the metrics belong to the painter's current font; the same holds
    // for lineHeight.
    const int titleHeight = p->fontMetrics().height() * 3 / 2;
    p->drawText(QRect(page.left(), page.top(), page.width(), titleHeight), Qt::AlignCenter, sheetTitle());
    f.setBold(false);
    f.setPixelSize(std::max(10, page.height() / 60));
    p->setFont(f);
    const int lineHeight = p->fontMetrics().height() * 3 / 2;
    p->drawText(QRect(page.left(), page.top() + titleHeight, page.width(), lineHeight), Qt::AlignCenter, sheetRange());
    p->setRenderHint(QPainter::Antialiasing);
    const int top = titleHeight + lineHeight;
    charts_->paint(p, QRectF(page.left(), page.top() + top, page.width(), page.height() - top));
}

QString TForm_SRTJBB::sheetTitle() const
{
    return QStringLiteral("收入统计图表");
}

QString TForm_SRTJBB::sheetRange() const
{
    return QStringLiteral("统计时间：%1").arg(drawnRange_);
}

// A ".pdf" ending in upper or lower case selects PDF; every other name gets PNG data. Empty charts
// are not checked here, exportCharts() does that.
bool TForm_SRTJBB::saveCharts(const QString& path)
{
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(path);
        // The page is set up before begin(), because the painter's viewport comes from it. A4
        // landscape less 10 mm on each side is 190 mm high, about 1122 pixels at 150 dpi, which
        // gives a 28 pixel title.
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        pdf.setResolution(150);
        pdf.setTitle(sheetTitle() + QStringLiteral("（%1）").arg(drawnRange_));
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        paintSheet(&p, p.viewport());
        return p.end();
    }
    QImage image(QSize(2000, 1300), QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setText(QStringLiteral("Title"), sheetTitle());
    image.setText(QStringLiteral("Description"), sheetRange());
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        paintSheet(&p, QRect(QPoint(0, 0), image.size()).adjusted(20, 10, -20, -10));
    }
    return image.save(path, "PNG");
}

// An empty path stands for no charts, a cancelled file dialog or a failed write. Cancelling is
// silent, the other two show a notice.
QString TForm_SRTJBB::exportCharts()
{
    if (charts_->isEmpty()) {
        Messages::instance().notice(this, noChartMessage());
        return {};
    }
    const QString path = gridexport::chooseFile(this, {QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("PDF 文件 (*.pdf)")},
                                                {QStringLiteral("png"), QStringLiteral("pdf")}, nullptr);
    if (path.isEmpty())
        return {};
    if (!saveCharts(path)) {
        Messages::instance().notice(this, gridexport::failureMessage(QStringLiteral("无法写入文件 ") + path));
        return {};
    }
    Messages::instance().notice(this, gridexport::doneMessage(path));
    return path;
}

} // namespace zorvel
