#pragma once
// The rules of the clinic-name window, without widgets: the clinic's name
// in MZ_Register, printed on every report as YYMC.

#include "audit/OperationLog.h"
#include <QString>

namespace zorvel {

class Connection;

namespace maintenance {

class ClinicRegistration {
public:
    // who: the operator naming the clinic, for the operation log.
    explicit ClinicRegistration(Connection& c, audit::Actor who = {});
    // The trimmed HisName of the first row; empty when there is none. Throws DbError.
    QString read();
    // Stores the trimmed name (in the one row, made when missing); false with
    // nothing written when it is blank. Throws DbError.
    bool write(const QString& name);

    static QString savedMessage() { return QStringLiteral("医院名称注册成功！"); }
    static QString blankMessage() { return QStringLiteral("请输入医院名称！"); }

private:
    Connection& c_;
    audit::Actor who_;
};

} // namespace maintenance
} // namespace zorvel
