#include "TForm_DRCFH.h"

#include "TillHeader.h"
#include "TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"
#include "registration/VisitNumbers.h"
#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// Visits carry the registration's department and doctor; lines found by
// "查询" take them from the registration of their visit.
// A withdrawn registration is marked in the list.
const QString kVisitColumns = QStringLiteral("g.MZID, g.MZNAME, g.MZSEX, g.GHDoctor, g.GHKS, ")
    + visit::withdrawnMarkColumn(QStringLiteral("g.")) + QStringLiteral(" AS THMark");
const QString kDrugColumns = QStringLiteral("MZID, MZCFH, MAINFZH, SUBFZH, CFLR, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, "
                                            "SLDW, LSDW, LSDJ, JE");

QString text(const QVariant& v)
{
    return v.toString().trimmed();
}

} // namespace

TForm_DRCFH::TForm_DRCFH(const LoginContext& ctx, TillHeader& header, TillLines& lines, RowsModel& drugDetail,
                         QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , header_(header)
    , lines_(lines)
    , detail_(drugDetail)
{
    setObjectName(QStringLiteral("TForm_DRCFH"));
    setWindowTitle(QStringLiteral("调入处方号"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(1000, 640));

    QToolBar* bar = form::toolBar(this);
    connect(form::addTool(bar, QStringLiteral("调入")), &QAction::triggered, this, [this] { takeOver(false); });
    connect(form::addTool(bar, QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);

    search_ = new QLineEdit(this);
    const QDateTime now = QDateTime::currentDateTime();
    from_ = form::timeBox(this, now.addDays(-7));
    to_ = form::timeBox(this, now);
    auto* query = new QPushButton(QStringLiteral("查询"), this);
    query->setAutoDefault(false);
    form::bindCommandKey(query);
    connect(query, &QPushButton::clicked, this, &TForm_DRCFH::queryClicked);
    auto* top = new QHBoxLayout;
    for (auto [caption, box] : {std::pair{QStringLiteral("请输入姓名或就诊号："), search_},
                                std::pair{QStringLiteral("起始时间"), from_}, std::pair{QStringLiteral("终止时间"), to_}}) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(box);
        top->addWidget(l);
        top->addWidget(box, box == search_ ? 1 : 0);
    }
    top->addWidget(query);

    using K = ColumnSpec::Kind;
    visitModel_ = new RowsModel({{"MZID", "就诊号"}, {"MZNAME", "姓名"}, {"THMark", "退号"}, {"MZSEX", "性别"},
                                 {"GHDoctor", "就诊医师"}, {"GHKS", "就诊科室"}},
                                this);
    visitModel_->rowBackground = [this](int row) {
        return visitModel_->value(row, QStringLiteral("THMark")).toString().isEmpty() ? QVariant()
                                                                                      : QVariant(look::kWithdrawn);
    };
    filter_ = new ContainsFilter({0, 1, 5, 4}, this);
    filter_->setSourceModel(visitModel_);
    visits_ = readOnlyList(filter_, this);
    visits_->horizontalHeader()->setStretchLastSection(false); // its columns as wide as their texts
    // Enter in the search box takes over the chosen visit, as a double click does.
    bindSearchBox(search_, visits_, filter_, [this] {
        if (currentVisit() >= 0)
            takeOver(true);
    });
    open_ = new RowsModel({{"MZNAME", "姓名"}, {"MZSEX", "性别"}, {"MZCFH", "门诊处方号"}, {"FYLX", "费用类型"},
                           {"SFXM", "收费项目"}, {"ZXKS", "执行科室"}, {"DJ", "单价", K::Money}, {"SL", "数量", K::Number},
                           {"SUMJE", "金额", K::Money}, {"CreateDate", "创建时间", K::DateTime}},
                          this);
    auto* openView = readOnlyList(open_, this);
    setCompactWidths(openView, *open_); // 金额 in view beside the visits
    drugs_ = new RowsModel({{"SUBFZH", "序号"}, {"MAINFZH", "组号"}, {"CFLR", "处方内容"}, {"GG", "规格"},
                            {"YYFS", "用药方式"}, {"ZXPL", "执行频率"}, {"YCJL", "一次剂量", K::Number},
                            {"JLDW", "剂量单位"}, {"ZYFS", "中药副数"}, {"SL", "领用总量", K::Number},
                            {"SLDW", "总量单位"}, {"LSDJ", "单价", K::Money}, {"JE", "金额", K::Money}},
                           this);
    auto* drugView = readOnlyList(drugs_, this);
    setCompactWidths(drugView, *drugs_);
    connect(visits_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { previewVisit(i.row()); });
    connect(openView, &QTableView::clicked, this, &TForm_DRCFH::previewLines);
    connect(visits_, &QTableView::doubleClicked, this, [this] { takeOver(true); });

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QSplitter(this);
    upper->addWidget(visits_);
    upper->addWidget(openView);
    upper->setStretchFactor(1, 2);
    split->addWidget(upper);
    split->addWidget(drugView);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    // Recent registrations: the server's today, or the last 24 hours of the embedded file.
    const QString recent = ctx_.dialect == SqlDialect::SqlServer
        ? dialect::onOrAfterToday(ctx_.dialect, QStringLiteral("g.GHCreateDate"))
        : QStringLiteral("g.GHCreateDate >= (SELECT datetime('now', 'localtime', '-1 day'))");
    fill(QStringLiteral("SELECT ") + kVisitColumns + QStringLiteral(" FROM MZ_GH g WHERE ") + recent + QStringLiteral(" ORDER BY ")
             + dialect::keyOrder(ctx_.dialect, QStringLiteral("g.XH")),
         {});
    search_->setFocus();
}

void TForm_DRCFH::fill(const QString& sql, const QVariantList& binds)
{
    try {
        visitModel_->load(*ctx_.connection, sql, binds);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    visits_->resizeColumnsToContents();
    // Wide enough for every column, the withdrawal's mark included, within
    // half of a 1024-pixel screen.
    const int whole = visits_->horizontalHeader()->length()
        + (visits_->verticalHeader()->isVisible() ? visits_->verticalHeader()->width() : 0) + 2 * visits_->frameWidth()
        + visits_->verticalScrollBar()->sizeHint().width();
    visits_->setMinimumWidth(std::min(whole, 480));
    if (filter_->rowCount() > 0)
        visits_->setCurrentIndex(filter_->index(0, 0));
}

void TForm_DRCFH::queryClicked()
{
    QString from, to;
    if (!form::readTimeRange(this, from_, to_, &from, &to))
        return;
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("m.CreateDate"), from, to);
    fill(QStringLiteral("SELECT m.MZID, m.MZNAME, m.MZSEX, g.GHDoctor, g.GHKS, ")
             + visit::withdrawnMarkColumn(QStringLiteral("g."))
             + QStringLiteral(" AS THMark, m.MZAGEONE, m.MZAGETWO, m.MZWEIGHT, "
                        "m.MZADDRESS, m.MZTEL, m.MZDIAGNOSIS, m.CreateDate, m.GHYYDate FROM MZ_MXZ m "
                        "LEFT JOIN MZ_GH g ON g.MZID = m.MZID WHERE ")
             + range.sql + QStringLiteral(" ORDER BY m.XH"),
         range.binds);
}

int TForm_DRCFH::currentVisit() const
{
    const QModelIndex i = visits_->currentIndex();
    return i.isValid() ? filter_->mapToSource(i).row() : -1;
}

void TForm_DRCFH::previewVisit(int)
{
    const int row = currentVisit();
    if (row < 0)
        return;
    const SqlDialect d = ctx_.dialect;
    try {
        open_->load(*ctx_.connection,
                    QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZID = ? AND ") + dialect::isEmptyDate(d, QStringLiteral("SFDate"))
                        + QStringLiteral(" AND ") + dialect::isEmptyDate(d, QStringLiteral("TFDate"))
                        + QStringLiteral(" ORDER BY XH"),
                    {visitModel_->value(row, QStringLiteral("MZID"))});
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    drugs_->clear();
}

void TForm_DRCFH::previewLines()
{
    const int row = currentVisit();
    if (row < 0)
        return;
    try {
        drugs_->load(*ctx_.connection,
                     QStringLiteral("SELECT ") + kDrugColumns + QStringLiteral(" FROM MZ_CFXX WHERE MZID = ? ORDER BY RID"),
                     {visitModel_->value(row, QStringLiteral("MZID"))});
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

bool TForm_DRCFH::takeOver(bool fromDoubleClick)
{
    const int row = currentVisit();
    if (row < 0) {
        reject();
        return false;
    }
    const QString visit = visitModel_->value(row, QStringLiteral("MZID")).toString();
    Connection& c = *ctx_.connection;
    try {
        lines_.loadOpenLines(c, visit);
        TillHeader h;
        h.visitNumber = visit;
        h.withdrawal = visit::withdrawalOf(c, visit);
        if (lines_.count() > 0) {
            auto v = [&](const char* col) { return text(lines_.value(0, QString::fromLatin1(col))); };
            h.name = v("MZNAME");
            h.ageYears = v("MZAGEONE");
            h.ageMonths = v("MZAGETWO");
            h.address = v("MZADDRESS");
            h.tel = v("MZTEL");
            h.diagnosis = v("MZDIAGNOSIS");
            h.weight = v("MZWEIGHT");
            h.doctor = v("MainDoctor");
            h.department = v("JZKS");
            h.setSex(v("MZSEX"));
            if (fromDoubleClick) {
                h.idNumber = v("SFZH");
                h.appointment = readStamp(lines_.value(0, QStringLiteral("GHYYDate")));
            }
        } else if (fromDoubleClick) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT MZNAME, MZAGEONE, MZAGETWO, MZADDRESS, MZTEL, GHDoctor, GHKS, MZSEX, "
                                                "SFZH, GHYYDate FROM MZ_GH WHERE MZID = ?"),
                                 {visit});
            if (q.next()) {
                h.name = text(q.value(0));
                h.ageYears = text(q.value(1));
                h.ageMonths = text(q.value(2));
                h.address = text(q.value(3));
                h.tel = text(q.value(4));
                h.doctor = text(q.value(5));
                h.department = text(q.value(6));
                h.setSex(text(q.value(7)));
                h.idNumber = text(q.value(8));
                h.appointment = readStamp(q.value(9));
            }
        }
        header_ = h;

        // The drug detail ends with the drugs of the last drug prescription.
        for (int i = 0; i < lines_.count(); ++i) {
            const QString fylx = text(lines_.value(i, QStringLiteral("FYLX")));
            if (fylx != QStringLiteral("中草药费") && fylx != QStringLiteral("中西药费"))
                continue;
            const QVariantList key{visit, lines_.value(i, QStringLiteral("MZCFH"))};
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ?"), key).toInt() > 0)
                detail_.load(c, QStringLiteral("SELECT ") + kDrugColumns
                                    + QStringLiteral(" FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ? ORDER BY SUBFZH"),
                             key);
        }
    } catch (const DbError& e) {
        Messages::instance().notice(this, QStringLiteral("调用患者信息失败！\n") + e.message());
        return false;
    }
    accept();
    return true;
}

} // namespace zorvel
