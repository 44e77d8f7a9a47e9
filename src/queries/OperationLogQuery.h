#pragma once
// The operation log window's rules, without widgets: the filter's checks and
// condition, the rows read by pages (newest first, so that years of log open
// at once) and the check of the log's chain. TForm_CZRZ binds them.

#include "PagedRows.h"
#include "audit/LogCheck.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zorvel {

struct LoginContext;

// What the rows are filtered by; empty texts filter nothing. Times are
// "yyyy-MM-dd hh:mm:ss", both ends included.
struct LogFilter {
    QString from, to;
    QString operatorName, department, action;
    QString visit, prescription, document;
};

class OperationLogQuery {
public:
    explicit OperationLogQuery(const LoginContext& ctx);

    // 序号, 时间, 工作站, 科室, 操作员, 操作, 就诊号, 处方号, 单号, 表, 键, 金额,
    // 数量, 修改前, 修改后.
    static QList<ColumnSpec> columns();
    // The actions a row may name, for the filter's list.
    static QStringList actions();
    // Why the filter cannot run, naming the field ("就诊号只能是数字！");
    // nothing when it can.
    static std::optional<QString> refusal(const LogFilter& f);
    static SqlCond condition(SqlDialect d, const LogFilter& f);

    PagedRowsModel& rows() { return rows_; }
    // Lists the filter's rows, newest first. Throws DbError; a filter that
    // is refused throws nothing and runs nothing (check refusal() first).
    void run(const LogFilter& f);
    // The chains walked and the unlogged changes looked for, on c (a
    // worker's own connection to the same database). Throws DbError.
    static audit::Check verify(Connection& c, const std::function<bool()>& keepGoing = {});

private:
    const LoginContext& ctx_;
    PagedRowsModel rows_;
};

} // namespace zorvel
