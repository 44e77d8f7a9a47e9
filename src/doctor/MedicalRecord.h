#pragma once
// The medical record window's rules, without widgets: the default text of a
// new record, the records of the patient in the header (or of everyone),
// saving a new record, its author's correction or deletion of one, and the
// rows printed with the template "门诊病历". TForm_BL binds them.

#include "reports/ReportData.h"
#include "ui/TableModels.h"

#include <QString>

namespace zorvel {

struct LoginContext;
class PrescriptionHeader;

class MedicalRecord {
public:
    MedicalRecord(const LoginContext& ctx, const PrescriptionHeader& header);

    // The example a new record starts from, one item a line.
    static QString defaultText();

    // 就诊号, 姓名, 门诊处方号, 医生, 创建时间 (BLText and RID not shown).
    RowsModel& history() { return history_; }
    // Lists the records of the header's patient: its visit number, or for a
    // walk-in its name, and the records of its prescription either way; with
    // everyone, every record. In the order they were written. Throws DbError.
    void list(bool everyone);
    bool everyone() const { return everyone_; }
    // A listed record's text; its row in the list by its key (-1 when gone).
    QString text(int row) const;
    int rowOf(const QVariant& key) const;
    QVariant key(int row) const;

    // The visit number a record of the header is stored under: the header's,
    // or its prescription number while it has none.
    QString headerVisit() const;

    // A new record of the header's prescription. Throws DbError.
    void saveNew(const QString& text);
    enum class Outcome { Done, NoRecord, NotAuthor };
    // A listed record's new text and time, by its author only (NoRecord:
    // none chosen, or deleted meanwhile). Throws DbError.
    Outcome saveListed(int row, const QString& text);
    // Whether the operator wrote a listed record (only its author changes it).
    bool mine(int row) const;
    // Deletes a listed record of its author. Throws DbError.
    Outcome removeListed(int row);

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
    const PrescriptionHeader& header_;
    RowsModel history_;
    bool everyone_ = false;
};

} // namespace zorvel
