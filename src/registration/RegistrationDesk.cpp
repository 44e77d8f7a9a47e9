/*
 * Stands between the registration window and the database: it offers the lists to choose from,
 * stores entries and marks registrations as withdrawn. Settings read into blank_ shape each new
 * entry; a filled entry comes back to save, which trims it and leaves numbering and storing to
 * visit::registerPatient. Withdrawal runs here in its own transaction together with its log entry.
 * No DbError is caught, so the caller has to report it.
 */
#include "RegistrationDesk.h"

#include "VisitNumbers.h"
#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SystemSettings.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace zorvel {

// The connection is dereferenced here, so ctx must already hold one; both it and ctx must outlive
// the desk.
RegistrationDesk::RegistrationDesk(const LoginContext& ctx)
    : ctx_(ctx)
    , c_(*ctx.connection)
{
}

// Both assignments follow the read, so if it throws, blank_ keeps its former values, at first the
// fee "0" and the sex "女".
void RegistrationDesk::readSettings()
{
    const SystemSettings settings = SystemSettings::read(c_);
    blank_.fee = settings.registrationFee;
    blank_.sex = settings.registrationSex;
}

RegistrationEntry RegistrationDesk::newEntry() const
{
    return blank_;
}

QStringList RegistrationDesk::departments()
{
    // The department's name is the third column of MZ_ZXKS.
    QSqlQuery q = c_.exec(QStringLiteral("SELECT * FROM MZ_ZXKS ORDER BY DM"));
    QStringList out;
    while (q.next())
        out << q.value(2).toString().trimmed();
    return out;
}

QStringList RegistrationDesk::doctors(const QString& department)
{
    QSqlQuery q = c_.exec(QStringLiteral("SELECT UserName FROM MZ_User WHERE UseFlag = ? AND DocNurseType = ? "
                                         "AND MedOffice = ? ORDER BY RID"),
                          {QStringLiteral("启用"), QStringLiteral("医生"), department.trimmed()});
    QStringList out;
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        // Compared after trimming, so names that differ only in outer blanks appear once, at the
        // place of the lowest RID.
        if (!out.contains(name))
            out << name;
    }
    return out;
}

safety::Patient RegistrationDesk::patientOf(const RegistrationEntry& e)
{
    return {e.idNumber.trimmed(), e.name.trimmed(), e.tel.trimmed()};
}

QStringList RegistrationDesk::allergiesOf(const RegistrationEntry& e)
{
    return safety::allergiesOf(c_, patientOf(e));
}

const QString& RegistrationDesk::operatorName() const
{
    return ctx_.userName;
}

QString RegistrationDesk::previewNumber()
{
    return visit::preview(c_);
}

QString RegistrationDesk::message(SaveOutcome o)
{
    return o == SaveOutcome::Saved ? QStringLiteral("保存成功!") : QStringLiteral("请输入【姓名】 和 【就诊号】！");
}

QString RegistrationDesk::message(WithdrawOutcome o)
{
    return o == WithdrawOutcome::Withdrawn ? QStringLiteral("退号操作成功！")
                                           : QStringLiteral("没有需要退号的记录或此记录已经进行了退号操作！");
}

QString RegistrationDesk::withdrawConfirmation(const QString& name, const QString& visitNumber)
{
    return QStringLiteral("确定要退号退费操作吗？\n\n    姓名:%1\n    就诊号:%2\n").arg(name, visitNumber);
}

// The shown number is only tested for being present; the number stored is the one registerPatient
// returns. On a missing name or number, storedNumber is left untouched.
RegistrationDesk::SaveOutcome RegistrationDesk::save(const RegistrationEntry& e, const QString& shownNumber,
                                                     QString* storedNumber)
{
    if (e.name.trimmed().isEmpty() || shownNumber.trimmed().isEmpty())
        return SaveOutcome::MissingNameOrNumber;
    // A blank fee counts as zero, so valOf gets "0" for "  " and "12.5" for " 12.5 ".
    const QString fee = e.fee.trimmed().isEmpty() ? QStringLiteral("0") : e.fee.trimmed();
    visit::RegistrationRow r;
    r.name = e.name.trimmed();
    r.sex = e.sex.trimmed();
    r.ageYears = e.ageYears.trimmed();
    r.ageMonths = e.ageMonths.trimmed();
    r.tel = e.tel.trimmed();
    r.address = e.address.trimmed();
    r.department = e.department.trimmed();
    r.doctor = e.doctor.trimmed();
    r.idNumber = e.idNumber.trimmed();
    r.appointmentDay = e.appointmentDay;
    r.fee = valOf(fee);
    r.operatorName = ctx_.userName;
    r.operatorOffice = ctx_.medOffice;
    const QString number = visit::registerPatient(c_, r);
    if (storedNumber)
        *storedNumber = number;
    return SaveOutcome::Saved;
}

// Selects by GHCreateDate, not by appointment, so a registration made today for next week is
// listed today. The order is ascending by row key, the newest last.
QString RegistrationDesk::todaySql() const
{
    return QStringLiteral("SELECT XH, MZID, GHYYDate, MZNAME, MZSEX, MZAGEONE, JE, GHKS, GHDoctor, SFZH, THDate, "
                          "THOperator, MZAGETWO, MZTEL, MZADDRESS FROM MZ_GH WHERE ")
        + dialect::onOrAfterToday(c_.dialect(), QStringLiteral("GHCreateDate")) + QStringLiteral(" ORDER BY ")
        + dialect::keyOrder(c_.dialect(), QStringLiteral("XH"));
}

RegistrationDesk::WithdrawOutcome RegistrationDesk::withdraw(const QVariant& xh)
{
    // Without a row key there is nothing to match, so no transaction is opened.
    if (!xh.isValid() || xh.isNull())
        return WithdrawOutcome::NothingToWithdraw;
    // Only a registration that still stands is changed, so two desks cannot
    // both withdraw it.
    Transaction t(c_);
    // One stamp serves both THDate and the log entry, so the two agree exactly.
    const QString now = nowStamp();
    // RETURNING hands back the row just changed. No row means that the key is unknown or the
    // registration was withdrawn already, and the method leaves without a commit.
    QSqlQuery q = c_.exec(QStringLiteral("UPDATE MZ_GH SET THDate = ?, THOperator = ? WHERE XH = ? AND NOT ")
                              + visit::withdrawnCondition() + QStringLiteral(" RETURNING MZID, JE, MZNAME"),
                          {now, ctx_.userName, xh});
    if (!q.next())
        return WithdrawOutcome::NothingToWithdraw;
    const audit::Entry e{.action = audit::action::kWithdrawal, .visit = q.value(0).toString(),
                         .table = QStringLiteral("MZ_GH"), .key = xh.toString(), .amount = q.value(1).toDouble(),
                         .before = q.value(2).toString().trimmed(), .time = now};
    // The values are already copied into e, so the open result can be released before the log and
    // the commit use the same connection.
    q.finish();
    // Logged before the commit: if logging throws, the commit is not reached, so no withdrawal is
    // committed without its log entry.
    audit::log(c_, ctx_, e);
    t.commit();
    return WithdrawOutcome::Withdrawn;
}

// Each part of the pattern is optional: "12", "12.5", ".5" and the empty text pass, while "1.2.3"
// and "-1" do not.
bool isFeeText(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\d*\\.?\\d*$"));
    return re.match(text).hasMatch();
}

} // namespace zorvel
