/*
 * Builds the data that tests of later steps start from: drugs, stock batches, saved prescriptions
 * and examinations, and charges. A drug from makeDrug goes into stock through addStock and onto a
 * prescription through western or herbal, which share the file's save helper; examination takes
 * its own path through ExaminationOrder. Each of the three takes its number or save time from
 * freshTime. openLines then finds what a visit still owes, and charge hands those lines to the
 * till.
 */
#include "VisitFlow.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "doctor/ExaminationOrder.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "stock/Stock.h"

#include <QSqlQuery>
#include <stdexcept>

namespace zorvel::test {

// All four prices follow from splitPrice with ten split units to a pack: 0.5 gives CFHDJ 0.5, LSDJ
// 5, GRDJCFH 0.25 and GRDJ 2.5. The kind decides only the units and YPFL.
Drug makeDrug(const QString& name, double splitPrice, const QString& kind)
{
    Drug d;
    // The code depends on the name alone, so the same name gives the same code within a run. It
    // ranges from T0 to T999, so two names can meet on one code.
    d.dm = QStringLiteral("T") + QString::number(qHash(name) % 1000);
    d.ypmc = name;
    d.gg = QStringLiteral("10mg*10");
    const bool herb = kind == QStringLiteral("中草药");
    d.jldw = herb ? QStringLiteral("g") : QStringLiteral("mg");
    d.grdw = QStringLiteral("盒");
    d.lsdw = herb ? QStringLiteral("g") : QStringLiteral("片");
    d.cfl = 10;
    d.cfhdj = splitPrice;
    d.lsdj = splitPrice * 10;
    d.grdjcfh = splitPrice / 2;
    d.grdj = d.grdjcfh * 10;
    d.ypfl = kind;
    return d;
}

QVariant addStock(Connection& c, const Drug& d, double quantity, const stock::Lot& lot, stock::Kind kind)
{
    Transaction t(c);
    const QVariant rid = stock::addBatch(
        c,
        {{"DM", d.dm}, {"YPMC", d.ypmc}, {"GG", d.gg}, {"JLDW", d.jldw}, {"GRDW", d.grdw}, {"LSDW", d.lsdw},
         {"GRDJ", d.grdj}, {"GRDJCFH", d.grdjcfh}, {"LSDJ", d.lsdj}, {"CFL", d.cfl}, {"CFHDJ", d.cfhdj}, {"YPFL", d.ypfl},
         {"PH", stock::numberValue(lot)}, {"YXQ", stock::expiryValue(lot)}},
        quantity, {kind, {}, {}, {}, QStringLiteral("测试"), {}});
    t.commit();
    return rid;
}

// A NULL amount reads as 0 here.
double stockOf(Connection& c, const QVariant& rid)
{
    return c.scalar(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE RID = ?"), {rid}).toDouble();
}

// Keeps a reference to c, so the connection must outlive this object.
VisitFlow::VisitFlow(Connection& c)
    : connection(c)
{
    doctor = LoginContext::forOperator(c, QStringLiteral("内科"), QStringLiteral("周明远"));
    till = LoginContext::forOperator(c, QStringLiteral("收费室"), QStringLiteral("刘思琪"), true);
}

PrescriptionHeader VisitFlow::patient(const QString& name)
{
    PrescriptionHeader h;
    h.name = name;
    h.setSex(QStringLiteral("女"));
    h.ageYears = QStringLiteral("36");
    h.weight = QStringLiteral("55");
    h.tel = QStringLiteral("13912345678");
    h.address = QStringLiteral("青石镇西街8号");
    h.diagnosis = QStringLiteral("上呼吸道感染");
    h.appointment = QString::fromLatin1(kEmptyDateText);
    return h;
}

namespace {

// Throws on any outcome but Saved, so a test stops at the refused prescription with its message
// instead of failing later on absent rows.
QString save(const LoginContext& doctor, PrescriptionHeader& h, PrescriptionLines& lines)
{
    const auto r = PrescriptionSave(doctor, h, lines).save();
    if (r.outcome != PrescriptionSave::Outcome::Saved)
        throw std::runtime_error("prescription not saved: " + r.message.toStdString());
    return r.prescriptionNumber;
}

} // namespace

// Steps on a second at a time while MZ_MXZ holds the code: with the codes of 10:00:00 and 10:00:01
// stored, it returns 10:00:02. Nothing is reserved, so two calls with no save between them can
// return the same time.
QDateTime VisitFlow::freshTime()
{
    QDateTime t = QDateTime::currentDateTime();
    while (connection.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZCFH = ?"), {MakeTimeCode(t)}).toInt() > 0)
        t = t.addSecs(1);
    return t;
}

QString VisitFlow::western(PrescriptionHeader& h, const std::vector<std::pair<Drug, double>>& entries)
{
    // The number must be in the header before start, which passes it to the lines.
    h.prescriptionNumber = MakeTimeCode(freshTime());
    PrescriptionLines lines(PrescriptionLines::Mode::Western);
    lines.start(h.visitNumber, h.prescriptionNumber);
    int row = 0;
    for (const auto& [d, quantity] : entries) {
        lines.takeDrug(row, d);
        // The quantity goes in as text through the model's edit role, as an editor would hand it
        // over; QString::number keeps six significant digits.
        lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::SL)), QString::number(quantity),
                      Qt::EditRole);
        row = lines.nextWesternLine(row);
    }
    return save(doctor, h, lines);
}

QString VisitFlow::herbal(PrescriptionHeader& h, const std::vector<std::pair<Drug, double>>& entries, int doses)
{
    h.prescriptionNumber = MakeTimeCode(freshTime());
    PrescriptionLines lines(PrescriptionLines::Mode::Herbal);
    // The lines are filled at one dose and the real number is set after the last of them, so the
    // change of doses meets lines that already hold their amounts.
    lines.setDosesAndWay(1, QStringLiteral("水煎服"));
    lines.start(h.visitNumber, h.prescriptionNumber);
    int row = 0;
    for (const auto& [d, dose] : entries) {
        lines.takeDrug(row, d);
        lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::YCJL)), QString::number(dose),
                      Qt::EditRole);
        row = lines.nextHerbalLine();
    }
    lines.setDosesAndWay(doses, QStringLiteral("水煎服"));
    return save(doctor, h, lines);
}

// An unknown item name throws before order.save is reached, so no part of the order is saved.
QString VisitFlow::examination(PrescriptionHeader& h, const QStringList& items)
{
    ExaminationOrder order(doctor, h);
    ItemLines& lines = order.lines();
    lines.loadItems();
    RowsModel& list = lines.items();
    for (const QString& item : items) {
        int found = -1;
        // Stops at the first row whose name matches exactly; found stays -1 when there is none.
        for (int r = 0; r < list.rowCount() && found < 0; ++r)
            if (list.value(r, QStringLiteral("收费项目")).toString() == item)
                found = r;
        if (found < 0)
            throw std::runtime_error("no such item: " + item.toStdString());
        lines.addItem(found, lines.lineCount() - 1, order.addedValues());
    }
    const auto r = order.save(freshTime());
    if (r.outcome != ExaminationOrder::Outcome::Saved)
        throw std::runtime_error("examination not saved: " + r.message.toStdString());
    return r.prescriptionNumber;
}

std::vector<ChargeLine> VisitFlow::openLines(const QString& visit)
{
    std::vector<ChargeLine> out;
    // A line is open while both SFDate and TFDate are empty dates, tested in the connection's own
    // dialect. No order is asked for, so callers should not count on one.
    QSqlQuery q = connection.exec(QStringLiteral("SELECT XH, SUMJE, SFXM FROM MZ_MXZ WHERE MZID = ? AND %1 AND %2")
                                      .arg(dialect::isEmptyDate(connection.dialect(), QStringLiteral("SFDate")),
                                           dialect::isEmptyDate(connection.dialect(), QStringLiteral("TFDate"))),
                                  {visit});
    while (q.next())
        out.push_back({q.value(0), q.value(1).toDouble(), q.value(2).toString(), {}});
    return out;
}

// The lines are read anew at each call, so prescriptions saved since the last charge are included.
Charge::Result VisitFlow::charge(const QString& visit)
{
    return Charge::charge(till, visit, openLines(visit), nowStamp());
}

} // namespace zorvel::test
