#pragma once
// The medical record window's rules, without widgets: the default text of a
// new record, the records of the patient in the header (or of everyone),
// saving a new record, its author's correction or deletion of one, the rows
// printed with the template "门诊病历", and a walk-in's records following the
// prescription to the visit its save gives. TForm_BL binds them.

#include "reports/ReportData.h"
#include "ui/KeyOrderPages.h"
#include "ui/TableModels.h"

#include <QString>
#include <QVariantList>
#include <optional>
#include <utility>
#include <vector>

namespace zorvel {

class Connection;
struct LoginContext;
class PrescriptionHeader;

class MedicalRecord {
public:
    static constexpr int kPageRows = 100;
    // Every record is listed pageRows at first and the next pages as the
    // list scrolls.
    MedicalRecord(const LoginContext& ctx, PrescriptionHeader& header, int pageRows = kPageRows);

    // The example a new record starts from, one item a line.
    static QString defaultText();

    // 就诊号, 姓名, 门诊处方号, 医生, 创建时间 (and RID, not shown); the
    // texts are read one record at a time (text()).
    RowsModel& history() { return history_; }
    // Lists the records of the header's patient, of every visit: the visits
    // registered under its identity number, or without one under its name
    // and telephone (both given), with the records a walk-in's prescription
    // had before its visit number; the records of the header's visit and
    // prescription always. With everyone, every record. In the order they
    // were written; every record a page at a time, continuing after the
    // last one read. Throws DbError.
    void list(bool everyone);
    // The statement list() runs for a patient known by identity number
    // (binds: prescription, visit, number, number) or by name and telephone
    // (prescription, visit, name, telephone, name, telephone).
    enum class PatientBy { IdNumber, NameAndTel };
    static QString patientRecordsSql(PatientBy by);
    // Every record, a page at a time, as list(true) reads them.
    static KeyOrderQuery everyRecord();
    bool everyone() const { return everyone_; }
    // A listed record's text as stored now (empty when deleted meanwhile).
    // Throws DbError.
    QString text(int row) const;
    // A listed record's row by its key, reading on the pages up to it (-1
    // when gone).
    int rowOf(const QVariant& key);
    QVariant key(int row) const;

    // The visit number a record of the header is stored under: the header's,
    // or its prescription number while it has none.
    QString headerVisit() const;

    // A new record of the header's prescription (filed under its number
    // while it has no visit number, which the header then remembers).
    // Throws DbError.
    void saveNew(const QString& text);

    // Inside the transaction of the save that gave the header's walk-in its
    // visit number: the records filed under the prescription number move to
    // that visit and to the number the prescription is stored under. Call
    // forgetFiledRecords() once that transaction is committed. Throws DbError.
    static void followToVisit(Connection& c, const LoginContext& ctx, const PrescriptionHeader& header,
                              const QString& storedNumber);
    // The statement followToVisit() runs and its values; empty when it has
    // nothing to move.
    static std::optional<std::pair<QString, QVariantList>> followToVisitStatement(const LoginContext& ctx,
                                                                                  const PrescriptionHeader& header,
                                                                                  const QString& storedNumber);
    static void forgetFiledRecords(PrescriptionHeader& header);
    enum class Outcome { Done, NoRecord, NotAuthor };
    // A listed record's new text and time, by its author only (NoRecord:
    // none chosen, or deleted meanwhile). Throws DbError.
    Outcome saveListed(int row, const QString& text);
    // Whether the operator wrote a listed record (only its author changes it).
    bool mine(int row) const;
    // Deletes a listed record of its author. Throws DbError. A correction
    // and a deletion keep the record as it was among its versions.
    Outcome removeListed(int row);
    // A listed record's versions, the earliest first: each earlier text
    // with its author and time and who replaced it when, the current text
    // last (none once deleted). Throws DbError.
    struct Version {
        QString author, time, text;
        QString replacedHow, replacedBy, replacedAt; // "修改"/"删除"; empty for the current one
        bool current = false;
    };
    std::vector<Version> versions(int row) const;

    // The rows "门诊病历" prints: of the header's prescription (under
    // headerVisit()), or of a listed record's visit and prescription number.
    // Throws DbError.
    reports::ReportData printRows() const;
    reports::ReportData printRows(int row) const;

    static QString savedNewMessage();    // "病历保存历成功！"
    static QString savedListedMessage(); // "病历保存成功！"
    static QString notAuthorMessage();   // "您无权保存此病历！"
    static QString nothingToPrintMessage();
    QString deleteQuestion(int row) const;

private:
    reports::ReportData rowsOf(const QString& visit, const QString& prescription) const;

    const LoginContext& ctx_;
    PrescriptionHeader& header_;
    int pageRows_;
    RowsModel history_;
    bool everyone_ = false;
};

} // namespace zorvel
