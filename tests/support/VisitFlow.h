#pragma once
// A visit's way through the doctor station and the till, for the tests of
// what comes after: prescriptions and examinations saved by the doctor
// station's own rules, charges made by the till's.

#include "charging/Charge.h"
#include "doctor/DrugList.h"
#include "registration/PrescriptionHeader.h"
#include "startup/LoginContext.h"
#include "stock/Ledger.h"
#include "stock/Lots.h"

#include <QDateTime>
#include <QStringList>
#include <utility>
#include <vector>

namespace zorvel::test {

// A drug as the doctor station takes it from the list.
Drug makeDrug(const QString& name, double splitPrice, const QString& kind = QStringLiteral("西药"));
// Puts a stock batch of the drug into the pharmacy, of a lot when given;
// returns its RID.
// kind: the ledger row's; a batch laid down as if it stood there when the
// ledger began is an opening row, which the operation log's check does not
// ask a log row for.
QVariant addStock(Connection& c, const Drug& d, double quantity, const stock::Lot& lot = {},
                  stock::Kind kind = stock::Kind::Correction);
// CFHSL of a batch.
double stockOf(Connection& c, const QVariant& rid);

class VisitFlow {
public:
    // A doctor and a till (stock managed) working on c.
    explicit VisitFlow(Connection& c);

    // A walk-in patient, registered at the first save.
    static PrescriptionHeader patient(const QString& name);

    // Saves a prescription of (drug, quantity) lines, or for herbs (drug,
    // single dose) lines taken `doses` times; returns its number.
    QString western(PrescriptionHeader& h, const std::vector<std::pair<Drug, double>>& lines);
    QString herbal(PrescriptionHeader& h, const std::vector<std::pair<Drug, double>>& lines, int doses);
    // Orders examination or treatment items (names of MZ_SFXM); returns the
    // number they share.
    QString examination(PrescriptionHeader& h, const QStringList& items);

    // The open lines of a visit as the till reads them.
    std::vector<ChargeLine> openLines(const QString& visit);
    // Charges every open line of the visit.
    Charge::Result charge(const QString& visit);

    // The first second from now whose time code no stored prescription
    // uses: numbers stay unique across visits, as the tests expect.
    QDateTime freshTime();

    Connection& connection;
    LoginContext doctor;
    LoginContext till;
};

} // namespace zorvel::test
