/*
 * Lists registrations from MZ_GH and copies the picked one into the PrescriptionHeader the caller
 * passed by reference. The constructor loads appointments from today on, and queryClicked()
 * replaces them with those of a time range; both go through load() with the same columns and
 * order. The search box narrows the loaded rows without a new query. Double click, the toolbar and
 * the search box all lead to chooseCurrent(), which fills the header before it closes the dialog.
 */
#include "TForm_HZXXCX.h"

#include "PrescriptionHeader.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"
#include "ui/DateFormats.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// The text stops after WHERE, so whoever uses it must add a condition and then the order.
// chooseCurrent() reads these columns by name, so dropping one here would lose a header field.
const QString kSelect = QStringLiteral("SELECT XH, MZID, GHYYDate, MZNAME, MZSEX, SFZH, MZAGEONE, MZAGETWO, MZADDRESS, "
                                       "MZTEL FROM MZ_GH WHERE ");
// Visit numbers rise with the row key, so this is "highest visit number first"
// without comparing numbers held as text.
QString order(SqlDialect d)
{
    return QStringLiteral(" ORDER BY ") + dialect::keyOrder(d, QStringLiteral("XH")) + QStringLiteral(" DESC");
}

} // namespace

QString TForm_HZXXCX::openingSql(const LoginContext& ctx)
{
    return kSelect + dialect::onOrAfterToday(ctx.dialect, QStringLiteral("GHYYDate")) + order(ctx.dialect);
}

// Only a title bar is asked for, without a close button, so the user leaves by a choice, by the
// toolbar or with Escape.
TForm_HZXXCX::TForm_HZXXCX(const LoginContext& ctx, PrescriptionHeader& header, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ctx_(ctx)
    , header_(header)
{
    setObjectName(QStringLiteral("TForm_HZXXCX"));
    setWindowTitle(QStringLiteral("患者信息"));
    form::fitToScreen(this, QSize(900, 520));

    QToolBar* bar = form::toolBar(this);
    QAction* ok = form::addTool(bar, QStringLiteral("确定"));
    QAction* quit = form::addTool(bar, QStringLiteral("退出"));
    connect(ok, &QAction::triggered, this, [this] { chooseCurrent(); });
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    search_ = new QLineEdit(this);
    const QDateTime now = QDateTime::currentDateTime();
    // This range is only a proposal for the query button; the opening list does not use it. An
    // appointment three days ahead is in the opening list but falls outside the proposed seven
    // days up to now.
    from_ = form::timeBox(this, now.addDays(-7));
    to_ = form::timeBox(this, now);
    auto* query = new QPushButton(QStringLiteral("查询"), this);
    // Otherwise Enter in one of the dialog's boxes could press this button and run the query.
    query->setAutoDefault(false);
    form::bindCommandKey(query);
    connect(query, &QPushButton::clicked, this, &TForm_HZXXCX::queryClicked);
    auto* top = new QHBoxLayout;
    for (auto [caption, box] : {std::pair{QStringLiteral("检索："), search_}, std::pair{QStringLiteral("起始时间"), from_},
                                std::pair{QStringLiteral("终止时间"), to_}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        top->addWidget(label);
        top->addWidget(box, box == search_ ? 1 : 0);
    }
    top->addWidget(query);

    using K = ColumnSpec::Kind;
    // The filter below addresses these columns by position, so adding or moving one means changing
    // its numbers too.
    model_ = new RowsModel({{"MZID", "就诊号"},
                            {"GHYYDate", "挂号预约时间", K::DateTime},
                            {"MZNAME", "姓名"},
                            {"MZSEX", "性别"},
                            {"SFZH", "身份证号"},
                            {"MZAGEONE", "年龄"},
                            {"MZAGETWO", "月"},
                            {"MZADDRESS", "住址"},
                            {"MZTEL", "电话"}},
                           this);
    filter_ = new ContainsFilter({2, 8, 0}, this); // name, telephone, visit number
    filter_->setSourceModel(model_);
    list_ = new QTableView(this);
    list_->setModel(filter_);
    setupListView(list_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bindSearchBox(search_, list_, filter_, [this] { chooseCurrent(); });
    connect(list_, &QTableView::doubleClicked, this, [this] { chooseCurrent(); });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("双击选择"), this));
    layout->addWidget(list_, 1);

    load(openingSql(ctx_), {});
    search_->setFocus();
}

void TForm_HZXXCX::load(const QString& sql, const QVariantList& binds)
{
    try {
        model_->load(*ctx_.connection, sql, binds);
    } catch (const DbError& e) {
        // The error is reported and not passed on, so the constructor can finish and the user can
        // try another range.
        Messages::instance().plain(this, e.message());
    }
    list_->resizeColumnsToContents();
    if (filter_->rowCount() > 0)
        list_->setCurrentIndex(filter_->index(0, 0));
}

void TForm_HZXXCX::queryClicked()
{
    QString from, to;
    // When no usable range is read, the list stays as it was.
    if (!form::readTimeRange(this, from_, to_, &from, &to))
        return;
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("GHYYDate"), from, to);
    load(kSelect + range.sql + order(ctx_.dialect), range.binds);
}

bool TForm_HZXXCX::chooseCurrent()
{
    const QModelIndex i = list_->currentIndex();
    try {
        // A missing selection is thrown so that it takes the same path as a failure while copying:
        // one notice with the reason, false as the result and the dialog left open.
        if (!i.isValid())
            throw std::runtime_error("没有选中的患者");
        // The search may hide rows, so the view's row number is not the model's until it is
        // mapped.
        const int row = filter_->mapToSource(i).row();
        auto text = [&](const char* field) { return model_->value(row, QString::fromLatin1(field)).toString().trimmed(); };
        header_.name = text("MZNAME");
        header_.nameLocked = true;
        // setSex() looks the text up among the header's choices: "女" gives index 1, and a text
        // that is not among them gives -1, nothing selected.
        header_.setSex(text("MZSEX"));
        header_.ageYears = text("MZAGEONE");
        header_.ageMonths = text("MZAGETWO");
        header_.address = text("MZADDRESS");
        header_.tel = text("MZTEL");
        header_.idNumber = text("SFZH");
        // Kept as the stored day, whatever the workstation's date format.
        header_.appointment = readStamp(model_->value(row, QStringLiteral("GHYYDate"))).left(10);
        header_.visitNumber = text("MZID");
        // The history page starts its search with the same trimmed name as the header.
        header_.westernHistorySearch = header_.name;
        header_.showPrescriptionPage = true;
    } catch (const std::exception& e) {
        Messages::instance().notice(this, QStringLiteral("调用患者信息失败！\n") + QString::fromUtf8(e.what()));
        return false;
    }
    // Closing comes after the whole copy, so a caller that sees the dialog accepted finds the
    // header filled.
    accept();
    return true;
}

} // namespace zorvel
