/*
 * Lets the cashier add examination and treatment items to the visit being charged and passes them
 * on to the till's list. TillItems holds the hand-over without widgets; the dialog owns the lines
 * that its panel works on and refers to the header and till list of its caller. The header has to
 * be filled before the hand-over, because patient data and visit number are copied from it into
 * each line. Confirming finishes any open edit, hands over and accepts; leaving by another way
 * goes through reject().
 */
#include "TForm_JCZLMZSH.h"

#include "TillHeader.h"
#include "TillLines.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/DiscardMarker.h"
#include "doctor/ItemLinesPanel.h"
#include "doctor/VisitNumber.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridDelegates.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

// The order has to match TillItems::Column: the constructor places delegates, the item width and
// the total columns by those numbers.
QList<ColumnSpec> TillItems::gridColumns()
{
    using K = ColumnSpec::Kind;
    return {{"SFXM", "收费项目"},
            {"DJ", "单价", K::Money},
            {"SL", "数量", K::Number, true},
            {"JZKS", "就诊科室", K::Text, true},
            {"MainDoctor", "就诊医生", K::Text, true},
            {"ZXKS", "执行科室", K::Text, true},
            {"SUMJE", "金额", K::Money}};
}

// Names are trimmed before they are compared, so two users whose names differ only in outer blanks
// give one entry, at the place of the lower RID.
QStringList TillItems::doctors(Connection& c)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT UserName FROM MZ_User WHERE UseFlag = ? AND DocNurseType = ? ORDER BY RID"),
                         {QStringLiteral("启用"), QStringLiteral("医生")});
    QStringList out;
    while (q.next())
        if (!out.contains(q.value(0).toString().trimmed()))
            out << q.value(0).toString().trimmed();
    return out;
}

TillItems::Outcome TillItems::handOver(const LoginContext& ctx, const TillHeader& header, const ItemLines& lines,
                                       TillLines& till, QString* cleanupError)
{
    if (!lines.hasLines())
        return Outcome::NothingToSave;
    // Read once, so that the MZCFH code and CreateDate of all lines in one hand-over come from the
    // same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Stands for "has not happened yet" in the date fields. The till's reprint page tests SFDate
    // for this value to tell uncharged lines from charged ones.
    const QString empty = stampText(emptyDate());
    const QVariantMap common = {
        {QStringLiteral("MZCFH"), MakeTimeCode(now)},
        {QStringLiteral("MZNAME"), header.name},
        {QStringLiteral("MZSEX"), header.sex()},
        {QStringLiteral("MZAGEONE"), header.ageYears},
        {QStringLiteral("MZAGETWO"), header.ageMonths},
        {QStringLiteral("MZWEIGHT"), header.weight},
        {QStringLiteral("MZADDRESS"), header.address},
        {QStringLiteral("MZTEL"), header.tel},
        {QStringLiteral("MZDIAGNOSIS"), header.diagnosis},
        {QStringLiteral("GHYYDate"), header.appointment.isEmpty() ? empty : header.appointment},
        {QStringLiteral("CreateDate"), stampText(now)},
        {QStringLiteral("SFDate"), empty},
        {QStringLiteral("TFDate"), empty},
        {QStringLiteral("FYDate"), empty},
        {QStringLiteral("TYDate"), empty},
    };
    const QList<QVariantMap> prepared = lines.linesForSave(common);
    try {
        deleteMarkedRows(*ctx.connection, QStringLiteral("MZ_MXZ"), QStringLiteral("ZXKS"));
    } catch (const DbError& e) {
        if (cleanupError)
            *cleanupError = e.message();
    }
    // Each line is a copy, because the visit number and department are filled in here while the
    // prepared list stays const.
    for (QVariantMap line : prepared) {
        if (ItemLines::isMarked(line))
            continue;
        line[QStringLiteral("MZID")] = header.visitNumber;
        // A department picked in the grid stays; otherwise the cashier's.
        if (line.value(QStringLiteral("JZKS")).toString().trimmed().isEmpty())
            line[QStringLiteral("JZKS")] = ctx.medOffice;
        till.addLine(line);
    }
    return Outcome::HandedOver;
}

TForm_JCZLMZSH::TForm_JCZLMZSH(LoginContext& ctx, TillHeader& header, TillLines& till, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , header_(header)
    , till_(till)
    , lines_(*ctx.connection, TillItems::gridColumns())
{
    setObjectName(QStringLiteral("TForm_JCZLMZSH"));
    setWindowTitle(QStringLiteral("检查治疗-门诊收费"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(980, 640));

    QToolBar* bar = form::toolBar(this);
    // The order of the captions fixes the indexes 0 to 3 used by the connects below.
    for (const char* caption : {"删除", "取消", "退出", "确定"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));

    panel_ = new ItemLinesPanel(lines_, QStringLiteral("收费明细"), this);
    // A double-click takes the visit's department and doctor; Enter neither.
    panel_->addedValues = [this](ItemLinesPanel::AddedBy how) {
        if (how == ItemLinesPanel::AddedBy::Enter)
            return QVariantMap{};
        return QVariantMap{{QStringLiteral("JZKS"), header_.department},
                           {QStringLiteral("MainDoctor"), header_.doctor}};
    };
    QTableView* grid = panel_->lineGrid();
    grid->setItemDelegateForColumn(TillItems::Quantity, new NumberDelegate(grid));
    // One delegate serves both department columns, so a single setChoices() below fills the two
    // pick lists.
    auto* departments = new PickListDelegate(grid);
    auto* doctors = new PickListDelegate(grid);
    grid->setItemDelegateForColumn(TillItems::Department, departments);
    grid->setItemDelegateForColumn(TillItems::ExecutingDepartment, departments);
    grid->setItemDelegateForColumn(TillItems::Doctor, doctors);
    grid->setColumnWidth(TillItems::Item, 200);
    panel_->setTotalColumns(TillItems::ExecutingDepartment, TillItems::Amount);

    connect(actions_[0], &QAction::triggered, panel_, &ItemLinesPanel::deleteCurrentLine);
    connect(actions_[1], &QAction::triggered, panel_, &ItemLinesPanel::dropLines);
    // reject() is virtual, so this reaches the override that asks about unsaved lines.
    connect(actions_[2], &QAction::triggered, this, &QDialog::reject);
    connect(actions_[3], &QAction::triggered, this, &TForm_JCZLMZSH::confirmClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(panel_);
    // A database error is shown and the dialog still opens; the steps after the failing one are
    // skipped, which can leave the pick lists without choices.
    try {
        panel_->open();
        departments->setChoices(lines_.executionDepartments());
        doctors->setChoices(TillItems::doctors(*ctx.connection));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    panel_->searchBox()->setFocus();
}

bool TForm_JCZLMZSH::hasUnsavedWork() const
{
    return lines_.hasLines();
}

void TForm_JCZLMZSH::reject()
{
    // Has to come before the check, so that an entry still being edited is finished when the lines
    // are looked at.
    panel_->finishEditing();
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

QAction* TForm_JCZLMZSH::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TForm_JCZLMZSH::confirmClicked()
{
    panel_->finishEditing();
    QString cleanupError;
    // With no lines the dialog stays open for more input.
    if (TillItems::handOver(ctx_, header_, lines_, till_, &cleanupError) == TillItems::Outcome::NothingToSave) {
        Messages::instance().notice(this, QStringLiteral("保 存 失 败！"));
        return;
    }
    // The lines are in the till's list by now, so a cleanup error is shown but the dialog still
    // closes as accepted.
    if (!cleanupError.isEmpty())
        Messages::instance().plain(this, cleanupError);
    accept();
}

} // namespace zorvel
