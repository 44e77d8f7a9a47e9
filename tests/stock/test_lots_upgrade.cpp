// A database made before lots were kept, upgraded at login: its batches and
// documents gain empty lot columns, its dictionary the lower stock limit, its
// settings the warning's days; every batch is a lot not registered, and
// charges, stock-ins and returns to suppliers go on with them as before.
#include "pharmacy/StockTestSupport.h"
#include "charging/Charge.h"
#include "db/SystemSettings.h"
#include "doctor/DrugList.h"
#include "pharmacy/StockIn.h"
#include "pharmacy/SupplierReturn.h"
#include "schema/Setup.h"
#include "stock/Ledger.h"
#include "support/VisitFlow.h"

#include <QSqlQuery>

using namespace zorvel;
using namespace zorvel::test;

namespace {

class LotsUpgrade : public DbTest {};

TEST_P(LotsUpgrade, AnOlderDatabaseKeepsItsBatchesUnregisteredAndWorking)
{
    const struct {
        const char* table;
        const char* column;
    } added[] = {{"MZ_YF", "PH"},   {"MZ_YF", "YXQ"},   {"MZ_YPRK", "PH"}, {"MZ_YPRK", "YXQ"},
                 {"MZ_YPTH", "PH"}, {"MZ_YPTH", "YXQ"}, {"MZ_YD", "KCXX"}};
    for (const auto& a : added)
        db().exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(QLatin1String(a.table), QLatin1String(a.column)));
    db().exec(QStringLiteral("DELETE FROM MZ_System WHERE Type = '效期预警天数'"));
    const int batches = db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF")).toInt();
    ASSERT_GT(batches, 0);

    // A workstation of this version logs in.
    auto c = database().connect();
    schema::upgradeSchema(*c);
    EXPECT_EQ(schema::addMissingSettings(*c), QStringList{QStringLiteral("效期预警天数")});
    EXPECT_EQ(SystemSettings::read(*c).expiryWarningDays, 90);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE PH IS NULL AND YXQ IS NULL")).toInt(), batches);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YD WHERE KCXX IS NOT NULL")).toInt(), 0);

    // The demo's amoxicillin at 8.50 a box: its batch as the doctor lists it.
    Drug amoxicillin;
    DrugList list({DrugList::Column::YPMC});
    list.load(*c, true, DrugList::Choice::All, true);
    list.readAll();
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.drug(r).ypmc == QStringLiteral("阿莫西林胶囊") && list.drug(r).lsdj == 8.5)
            amoxicillin = list.drug(r);
    ASSERT_EQ(amoxicillin.cfhsl, 960);
    const QVariant old = c->scalar(QStringLiteral("SELECT RID FROM MZ_YF WHERE YPMC = '阿莫西林胶囊' AND LSDJ = 8.5"));
    VisitFlow flow(*c);
    auto charge = [&](double quantity) {
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("升级后"));
        flow.western(h, {{amoxicillin, quantity}});
        EXPECT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
        return c->scalar(QStringLiteral("SELECT YFRID FROM MZ_KCLS WHERE MZID = ? AND LX = '收费'"), {h.visitNumber});
    };
    EXPECT_EQ(charge(24), old);
    EXPECT_EQ(stockOf(*c, old), 936);

    // A receipt of it at the same prices with a lot: a batch of its own, the
    // one charges take from first.
    LoginContext pharmacist = pharmacistOn(*c);
    StockIn in(pharmacist);
    in.open();
    in.start();
    in.nameTyped(QStringLiteral("阿莫西林胶囊"));
    ASSERT_TRUE(in.choose(0).message.isEmpty());
    in.entry()[StockIn::Field::Supplier] = QStringLiteral("国药控股");
    in.entry()[StockIn::Field::Quantity] = QStringLiteral("1");
    in.entry()[StockIn::Field::Lot] = kLot;
    in.entry()[StockIn::Field::Expiry] = lotExpiry();
    ASSERT_TRUE(in.add().message.isEmpty());
    ASSERT_EQ(in.save().outcome, StockIn::SaveResult::Outcome::Saved);
    const QVariant received = c->scalar(QStringLiteral("SELECT RID FROM MZ_YF WHERE PH = ?"), {kLot});
    ASSERT_TRUE(received.isValid());
    EXPECT_NE(received, old);
    EXPECT_EQ(stockOf(*c, received), 24);
    EXPECT_EQ(charge(5), received);

    // A return to the supplier from the batch not registered takes from it.
    SupplierReturn back(pharmacist);
    back.open();
    back.start();
    back.nameTyped(QStringLiteral("阿莫西林胶囊"));
    int row = -1;
    for (int r = 0; r < back.stock().count(); ++r)
        if (back.stock().value(r, QStringLiteral("RID")) == old)
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_TRUE(back.choose(row).message.isEmpty());
    EXPECT_EQ(back.entry()[SupplierReturn::Field::Expiry], QStringLiteral("效期未登记"));
    back.entry()[SupplierReturn::Field::Supplier] = QStringLiteral("国药控股");
    back.entry()[SupplierReturn::Field::Quantity] = QStringLiteral("36");
    ASSERT_TRUE(back.add().message.isEmpty());
    ASSERT_EQ(back.save().outcome, SupplierReturn::SaveResult::Outcome::Saved);
    EXPECT_EQ(stockOf(*c, old), 900);
    EXPECT_EQ(stockOf(*c, received), 19);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF")).toInt(), batches + 1);
    EXPECT_TRUE(stock::reconcile(*c).empty());
}

ZORVEL_BOTH_BACKENDS(LotsUpgrade);

} // namespace
