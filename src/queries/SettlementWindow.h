#pragma once
// What the three report windows of 统计报表 share: the start and end time
// (now − 1 day and now + 1 day at opening), the operator's name, "确定" that
// runs the report and previews it through its template with the variables
// YYMC, QSSJ, ZZSJ and CZY, and "退出".

#include "reports/ReportData.h"

#include <QDialog>
#include <optional>

class QAction;
class QGridLayout;
class QLineEdit;
class QToolBar;
class QVBoxLayout;

namespace zorvel {

struct LoginContext;

class SettlementWindow : public QDialog {
    Q_OBJECT
public:
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QAction* action(const QString& caption) const;
    // The template's variables; nothing for a name the window does not answer.
    std::optional<QString> variable(const QString& name) const;

    // "确定": a start or end that is no date and time is named in a message
    // and nothing runs; no rows give "没有可以打印的记录！"; otherwise the
    // report is previewed. True when it was.
    bool confirmClicked();

protected:
    SettlementWindow(LoginContext& ctx, const QString& caption, QWidget* parent);

    // The report's rows between the two times. Throws DbError.
    virtual reports::ReportData rows(const QString& from, const QString& to) = 0;
    virtual QString templateName() const = 0;

    // Reads the two times, telling the user when one is wrong.
    bool readRange(QString* from, QString* to);
    QToolBar* toolBar() const { return bar_; }
    QGridLayout* fields() const { return fields_; }
    QVBoxLayout* body() const { return body_; }
    void addAction(QAction* a) { actions_ << a; }

    LoginContext& ctx_;

private:
    QString operator_;
    QToolBar* bar_;
    QGridLayout* fields_;
    QVBoxLayout* body_;
    QLineEdit* from_;
    QLineEdit* to_;
    QList<QAction*> actions_;
};

} // namespace zorvel
