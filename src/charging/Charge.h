#pragma once
// src/charging owns the till and the refund desk: the visit picker, charging and refunding as one step each against
// every other workstation, and the receipt.
//
// Charging one visit at the till, as one step against every other
// workstation: the stock check, the stock decrement and the marking of the
// lines take effect together or not at all, and a line is charged once.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <vector>

namespace zorvel {

class Connection;
struct LoginContext;

// A line of the till's list: one read from MZ_MXZ (key XH and its amount as
// read), or one added at the till (no key; every column to store in values).
struct ChargeLine {
    QVariant xh;
    double sumje = 0;
    QString sfxm;
    QVariantMap values; // added lines: MZ_MXZ column -> value
};

class Charge {
public:
    enum class Outcome { Charged, NothingToCharge, StockShort, Conflict, Withdrawn };
    struct Result {
        Outcome outcome = Outcome::NothingToCharge;
        QString message;       // shortage, conflict or withdrawal text
        QStringList warnings;  // stock batches that vanished meanwhile
    };

    // Charges the lines under one charge time "yyyy-MM-dd hh:mm:ss". With stock
    // managed, the drug demand of the listed prescriptions is checked per
    // prescription and drug and taken from stock. Throws DbError with nothing
    // changed. The visit's registration is read under lock first: a withdrawn
    // one (退号, also at another desk after the lines were read) is refused.
    static Result charge(const LoginContext& ctx, const QString& visitNumber, const std::vector<ChargeLine>& lines,
                         const QString& chargeTime);

    // The receipt rows of a charge: MZID, FYLX and the sum of SUMJE as JE,
    // each line's amount rounded to the cent first (the till's total).
    static QString receiptSql(const LoginContext& ctx, QVariantList& binds, const QString& visitNumber,
                              const QString& chargeTime);

    static QString conflictMessage();
    static QString withdrawnMessage(const QString& name, const QString& visitNumber, const QString& withdrawnAt);
};

} // namespace zorvel
