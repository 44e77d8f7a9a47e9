// Fills a fresh clinic database with years of a busy clinic, for the
// benchmarks: visits over 3,650 days with their prescriptions, lines, charge
// rows, print scratch rows and examination items; charges, dispensing,
// refunds, returns and withdrawals in realistic shares; a drug dictionary with
// stock batches, stock-in and supplier-return documents, and a stock ledger
// whose rows sum to each batch's stock.
//
//   zorvel-gendata (--embedded FILE | --server CONNINFO) [--visits N] [--drugs N] [--seed S]
//
// The database is made with the program's own set-up (an embedded file is
// replaced; a server database must exist and is filled from empty). All rows
// go in one transaction: prepared single-row inserts on the embedded file,
// multi-row inserts on the server.
#include "CommandLine.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "schema/Setup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace zorvel;
using zorvel::bench::optionValue;

namespace {

// Rows of one table, written in bulk through prepared statements.
class Bulk {
public:
    // A batch holds at most 1000 rows and about 30,000 bound values, which stays under the 65,535
    // parameters PostgreSQL takes in one statement: 30 columns give 1000 rows, 40 would give 750.
    // The embedded file gets one row a statement.
    Bulk(Connection& c, const char* table, const QStringList& columns)
        : c_(c)
        , table_(QString::fromLatin1(table))
        , columns_(columns)
        , perStatement_(c.isServer() ? std::max<int>(1, std::min<int>(1000, 30000 / int(columns.size()))) : 1)
    {
    }
    // Does not flush: rows still pending here are dropped, so each Bulk needs a flush() before the
    // commit.
    ~Bulk() = default;

    // Values must stand in the order of the constructor's columns and match them in number;
    // neither is checked.
    void add(QVariantList row)
    {
        pending_.push_back(std::move(row));
        // Counts rows handed in, not rows inserted, so written() agrees with the table only after
        // a successful flush().
        ++written_;
        if (int(pending_.size()) == perStatement_)
            flush();
    }
    // Writes the pending rows in one INSERT, whether the batch is full or not; with nothing
    // pending it does nothing, as at the final call on the embedded file.
    void flush()
    {
        if (pending_.empty())
            return;
        const int n = int(pending_.size());
        // Statements are kept by row count, since the text has one group of placeholders for each
        // row. A table of 2,500 rows on the server prepares two: one for 1000 rows, used twice,
        // and one for the last 500.
        auto it = statements_.find(n);
        if (it == statements_.end()) {
            const QString one = QLatin1Char('(') + QStringList(columns_.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                                QLatin1Char(')');
            auto q = std::make_unique<QSqlQuery>(c_.database());
            if (!q->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table_, columns_.join(QLatin1Char(','))) +
                            QStringList(n, one).join(QLatin1Char(','))))
                throw DbError(q->lastError().text());
            it = statements_.emplace(n, std::move(q)).first;
        }
        QSqlQuery& q = *it->second;
        // Placeholders are numbered through the whole statement, so pos runs on from row to row:
        // with 10 columns, the third value of the second row is bound at 12.
        int pos = 0;
        for (const QVariantList& row : pending_)
            for (const QVariant& v : row)
                q.bindValue(pos++, v);
        if (!q.exec())
            throw DbError(table_ + QStringLiteral(": ") + q.lastError().text());
        pending_.clear();
    }
    qint64 written() const { return written_; }

private:
    // Held by reference, as the prepared statements are tied to its database: the connection must
    // outlive the Bulk.
    Connection& c_;
    QString table_;
    QStringList columns_;
    int perStatement_;
    std::vector<QVariantList> pending_;
    std::map<int, std::unique_ptr<QSqlQuery>> statements_;
    qint64 written_ = 0;
};

// Splits at commas without trimming, so a space in a list would become part of a column name.
QStringList cols(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','));
}

// One dictionary entry kept in memory, so that prescription lines can copy its prices and the
// stock section can write its batches. cfl is the number of lsdw units in one grdw: 24 for a box,
// 1000 for a kilogram of herbs.
struct DrugRow {
    QString dm, name, gg, jldw, grdw, lsdw, ypfl;
    double grdj, grdjcfh, lsdj, cfl, cfhdj;
    int batch; // its first stock batch's RID
    // Starts at 0 and goes down with each charged line, so after the visits it is minus the net
    // quantity given out, in lsdw units.
    double stock = 0;
};

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "霞", "平", "刚", "桂英", "建华", "文", "华", "玉兰", "红", "晓梅", "志强", "海燕"};
const char* const kDoctors[] = {"周明远", "何晓梅", "李建国", "王淑芬", "陈立新", "刘志成"};
const char* const kOffices[] = {"内科", "外科", "儿科", "中医科", "妇科", "皮肤科"};
// Paired by index with kItemPrices, so the two lists must keep the same order and length. The
// sizes of these lists (20, 30, 6, 6 and 8) are written as literals where they are indexed and
// must change along with them.
const char* const kItems[] = {"雾化吸入", "针灸", "推拿", "血常规", "尿常规", "心电图", "B超", "拔罐"};
const double kItemPrices[] = {15, 30, 40, 20, 12, 25, 80, 18};

} // namespace

// Works in three passes whose order matters: the dictionary, then the visits that take from its
// batches, then the stock, which can be written only once it is known what each batch gave out.
// Returns 0 when done, 2 for wrong arguments or a failed set-up, 3 for a database error.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString embedded = optionValue(args, "--embedded");
    const QString server = optionValue(args, "--server");
    // True when neither or both are given: exactly one target must be named.
    if (embedded.isEmpty() == server.isEmpty()) {
        err << "usage: zorvel-gendata (--embedded FILE | --server CONNINFO) [--visits N] [--drugs N] [--seed S]\n";
        return 2;
    }
    const qint64 visits = optionValue(args, "--visits", QStringLiteral("1000000")).toLongLong();
    const int drugCount = optionValue(args, "--drugs", QStringLiteral("50000")).toInt();
    // All random choices draw from this one generator, so the same seed and sizes repeat the data
    // with the same standard library. An added, removed or reordered draw changes everything
    // generated after it.
    std::mt19937_64 rng(optionValue(args, "--seed", QStringLiteral("20161215")).toULongLong());
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    // Gives 0 to n - 1, both included; n must be at least 1.
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };

    const std::optional<ConnectionSettings> chosen = bench::databaseFrom(embedded, server, err);
    if (!chosen)
        return 2;
    const ConnectionSettings settings = *chosen;
    schema::SetupOptions setup;
    setup.force = true;
    setup.adminPassword = QStringLiteral("admin");
    QElapsedTimer clock;
    clock.start();
    try {
        // Set-up runs before the connection below is configured, since it replaces the embedded
        // file.
        if (server.isEmpty())
            schema::setupEmbedded(settings.file, setup);
        else
            schema::setupServer(settings, setup);

        Connection c(QStringLiteral("gendata"));
        c.configure(settings);
        // One transaction spares the embedded file a commit for every single-row insert. It is
        // declared before the Bulk objects, so on an exception they and their statements are
        // destroyed first.
        Transaction t(c);
        // Written to the date columns of events that did not happen, such as the refund date of a
        // charge never refunded.
        const QString empty = stampText(emptyDate());
        const QDateTime first(QDate(2016, 12, 16), QTime(8, 0));

        // Drugs: the dictionary, one stock batch each (every tenth a second
        // one), a stock-in row per batch and a supplier return for some.
        Bulk yd(c, "MZ_YD", cols("DM,PYM,ZDYM,YPMC,YPBM,GG,JLDW,GRDW,LSDW,GRDJ,GRDJCFH,LSDJ,CFL,CFHDJ,YPFL,RKDW"));
        std::vector<DrugRow> drugs;
        drugs.reserve(drugCount);
        // Stock batches are inserted last, yet ledger rows name them from the first visit on, so
        // their RIDs are worked out ahead. This relies on the database numbering new MZ_YF rows
        // one by one from the present maximum, or from 1 when the table is empty.
        const int batchBase = c.scalar(QStringLiteral("SELECT COALESCE(MAX(RID), 0) FROM MZ_YF")).toInt();
        int batches = 0;
        for (int i = 0; i < drugCount; ++i) {
            DrugRow d;
            // Drugs 3, 7, 11 and so on are herbs; the choice of drugs for prescription lines
            // depends on this same rule.
            const bool herb = i % 4 == 3;
            d.dm = QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0'));
            d.name = (herb ? QStringLiteral("草药") : QStringLiteral("药品")) + QString::number(i);
            d.gg = herb ? QStringLiteral("g") : QStringLiteral("0.25g*24粒");
            d.jldw = QStringLiteral("g");
            d.grdw = herb ? QStringLiteral("kg") : QStringLiteral("盒");
            d.lsdw = herb ? QStringLiteral("g") : QStringLiteral("粒");
            d.ypfl = herb ? QStringLiteral("中草药") : QStringLiteral("西药");
            d.cfl = herb ? 1000 : 24;
            // Between 0.05 and 5.04 for one lsdw unit. With 1.05 for a boxed drug, the selling
            // price cfhdj is 1.47, the box costs 25.20 (grdj) and sells for 35.28 (lsdj).
            d.grdjcfh = std::round((0.05 + pick(500) / 100.0) * 100) / 100;
            d.cfhdj = std::round(d.grdjcfh * 1.4 * 100) / 100;
            d.grdj = std::round(d.grdjcfh * d.cfl * 100) / 100; // typed to the cent
            d.grdjcfh = d.grdj / d.cfl; // as the dictionary recomputes it, never rounded
            d.lsdj = d.cfhdj * d.cfl;
            // With a base of 0, drug 0 has batches 1 and 2, drug 1 has batch 3 and drug 10 has
            // batches 12 and 13.
            d.batch = batchBase + batches + 1;
            batches += i % 10 == 0 ? 2 : 1;
            yd.add({d.dm, QStringLiteral("YP%1").arg(i), QString(), d.name, QString(), d.gg, d.jldw, d.grdw, d.lsdw, d.grdj,
                    d.grdjcfh, d.lsdj, d.cfl, d.cfhdj, d.ypfl, d.grdw});
            drugs.push_back(d);
        }
        yd.flush();

        Bulk mxz(c, "MZ_MXZ", cols("MZID,MZCFH,GHYYDate,MZNAME,MZSEX,MZAGEONE,MZAGETWO,MZADDRESS,MZTEL,SFZH,MZWEIGHT,"
                                   "MZDIAGNOSIS,FYLX,SFXM,JZKS,ZXKS,DJ,SL,SUMJE,GRJJE,MainDoctor,CreateDate,SFDate,"
                                   "SFOperator,TFDate,TFOperator,FYDate,FYOperator,TYDate,TYOperator"));
        Bulk cfxx(c, "MZ_CFXX", cols("MZID,MZCFH,MAINFZH,SUBFZH,DM,CFLR,GG,YYFS,ZXPL,YCJL,JLDW,ZYFS,SL,SLDW,GRDW,LSDW,GRDJ,"
                                     "GRDJCFH,LSDJ,CFL,CFHDJ,JE,GRDJCFHJE,YPFL,YFBZ,FZBZ,JZKS,MainDoctor,CreateDate,GHYYDate"));
        Bulk prn(c, "MZ_CFXX_PRN", cols("MZID,MZCFH,MZNAME,MZSEX,MZAGEONE,MZAGETWO,MZWEIGHT,MZDIAGNOSIS,MZADDRESS,MZTEL,"
                                        "YYFS,ZYFS,ZXPL,CreateDate,CFLR1,YCJL1,JLDW1,YFBZ1,CFLR2,YCJL2,JLDW2,YFBZ2,CFLR3,"
                                        "YCJL3,JLDW3,YFBZ3"));
        Bulk gh(c, "MZ_GH", cols("MZID,MZNAME,MZSEX,MZAGEONE,MZAGETWO,MZADDRESS,MZTEL,SFZH,GHKS,GHDoctor,GHYYDate,JE,"
                                 "GHCreateDate,GHOperator,THDate,THOperator"));
        // Filled by the visits and again by the stock section, so it is flushed only at the very
        // end.
        Bulk kcls(c, "MZ_KCLS", cols("YFRID,YPMC,GG,LX,SL,MZID,MZCFH,DJH,Operator,CreateDate"));

        // About three visits for each patient, and at least one patient so that the draw below has
        // a valid range.
        const qint64 patients = std::max<qint64>(1, visits / 3);
        for (qint64 v = 0; v < visits; ++v) {
            // Days rise evenly from 0 to 3649 with v. The time of day is stepped, not drawn, and
            // falls between 08:00:00 and 16:59:59: visit 1 comes 7919 seconds after eight, at
            // 10:11:59.
            const QDateTime at = first.addDays(v * 3650 / visits).addSecs((v * 7919) % (9 * 3600));
            const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            const QString visit = QString::number(100000 + v);
            // Name, sex, age and telephone all derive from p, so a returning patient carries the
            // same details at every visit.
            const qint64 p = std::uniform_int_distribution<qint64>(0, patients - 1)(rng);
            // Surname and given name make 600 combinations; from p = 600 a second given name is
            // added. For p = 650 the parts are 徐, 娜 and 芳.
            const QString name = QString::fromUtf8(kSurnames[p % 20]) + QString::fromUtf8(kGiven[(p / 20) % 30]) +
                                 (p >= 600 ? QString::fromUtf8(kGiven[(p / 600) % 30]) : QString());
            const QString sex = p % 2 ? QStringLiteral("男") : QStringLiteral("女");
            const QString age = QString::number(1 + p % 85);
            const QString doctor = QString::fromUtf8(kDoctors[pick(6)]);
            const QString office = QString::fromUtf8(kOffices[pick(6)]);
            const bool withdrawn = chance(0.02);
            gh.add({visit, name, sex, age, QString(), QStringLiteral("本市"), QStringLiteral("1380000%1").arg(p % 10000, 4, 10, QLatin1Char('0')),
                    QString(), office, doctor, stamp, 5.0, stamp, QStringLiteral("挂号员"), withdrawn ? stamp : empty,
                    withdrawn ? QStringLiteral("挂号员") : QString()});
            // A withdrawn registration keeps its MZ_GH row but gets no prescriptions, charges or
            // examination item.
            if (withdrawn)
                continue;
            const QString diagnosis = QStringLiteral("上呼吸道感染");
            // Prescriptions: on average 2 a visit, one in four herbal; about 5 lines each.
            const int prescriptions = 1 + pick(3) / 2 + (chance(0.5) ? 1 : 0);
            for (int rx = 0; rx < prescriptions; ++rx) {
                // The visit's time plus rx seconds, so the one to three prescriptions of a visit
                // get different numbers.
                const QString number = at.addSecs(rx).toString(QStringLiteral("yyMMddhhmmss"));
                const bool herbal = chance(0.25);
                const int lines = herbal ? 6 + pick(7) : 2 + pick(5);
                // Each state requires the one before it, and a refunded prescription is never
                // dispensed. About 92% are charged, 2.8% refunded, 85% dispensed and 0.8%
                // returned. No draw is made once an earlier condition fails.
                const bool charged = chance(0.92);
                const bool refunded = charged && chance(0.03);
                const bool dispensed = charged && !refunded && chance(0.95);
                const bool returned = dispensed && chance(0.01);
                const QString later = at.addSecs(600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                double total = 0, purchase = 0;
                std::vector<QString> herbs;
                for (int l = 0; l < lines; ++l) {
                    int di = pick(drugCount);
                    // Moves a drug of the wrong kind to a neighbour in its group of four: for a
                    // herbal prescription 5 becomes 7, for another 7 becomes 6.
                    if (herbal != (di % 4 == 3))
                        di = herbal ? (di | 3) % drugCount : (di % 4 == 3 ? di - 1 : di);
                    // The wrap at the end of the dictionary can miss a herb: with 10 drugs, 9
                    // becomes 11, wraps to 1, and drug 3, the first herb, is taken instead.
                    if (herbal && di % 4 != 3)
                        di = 3;
                    // A reference, because the stock taken must add up in the vector for the last
                    // section to read.
                    DrugRow& d = drugs[size_t(di)];
                    // Whole numbers, so the running stock and the ledger sums stay exact in a
                    // double.
                    const double sl = herbal ? 10 + pick(20) : 6 + pick(30);
                    const double je = sl * d.cfhdj;
                    total += je;
                    purchase += sl * d.grdjcfh;
                    // All herbs of a prescription share group 1 and are numbered within it, while
                    // each Western line is a group of its own.
                    cfxx.add({visit, number, herbal ? 1 : l + 1, l + 1, d.dm, d.name, d.gg, herbal ? QStringLiteral("水煎服") : QStringLiteral("口服"),
                              QStringLiteral("每日三次"), herbal ? sl : 0.25, d.jldw, herbal ? 5 : 1, sl, d.lsdw, d.grdw, d.lsdw,
                              d.grdj, d.grdjcfh, d.lsdj, d.cfl, d.cfhdj, je, sl * d.grdjcfh, d.ypfl, QString(), QString(), office,
                              doctor, stamp, stamp});
                    if (herbal)
                        herbs.push_back(d.name);
                    // Stock moves at the charge and comes back at the refund; dispensing and
                    // returning only set dates on the charge row. Each change of d.stock needs its
                    // matching ledger row, or the batch no longer adds up.
                    if (charged) {
                        d.stock -= sl;
                        kcls.add({d.batch, d.name, d.gg, QStringLiteral("收费"), -sl, visit, number, QString(), QStringLiteral("收费员"), later});
                        if (refunded) {
                            d.stock += sl;
                            kcls.add({d.batch, d.name, d.gg, QStringLiteral("退费"), sl, visit, number, QString(), QStringLiteral("收费员"), later});
                        }
                    }
                }
                // Three herbs to a print row: seven herbs make three rows, the last with two blank
                // names. Western prescriptions leave herbs empty and print nothing here.
                for (size_t h = 0; h < herbs.size(); h += 3) {
                    QVariantList row{visit, number, name, sex, age, QString(), QString(), diagnosis, QStringLiteral("本市"), QString(),
                                     QStringLiteral("水煎服"), QStringLiteral("5"), QStringLiteral("每日三次"), stamp};
                    for (size_t k = h; k < h + 3; ++k)
                        row << (k < herbs.size() ? herbs[k] : QString()) << QStringLiteral("10") << QStringLiteral("g") << QString();
                    prn.add(row);
                }
                // One charge row stands for the whole prescription: unit price and quantity stay
                // 0, and the amounts are the sums over its lines.
                mxz.add({visit, number, stamp, name, sex, age, QString(), QStringLiteral("本市"), QString(), QString(), QString(),
                         diagnosis, herbal ? QStringLiteral("中草药费") : QStringLiteral("中西药费"), QStringLiteral("药品费"), office,
                         QStringLiteral("门诊药房"), 0.0, 0.0, total, purchase, doctor, stamp, charged ? later : empty,
                         charged ? QStringLiteral("收费员") : QString(), refunded ? later : empty,
                         refunded ? QStringLiteral("收费员") : QString(), dispensed ? later : empty,
                         dispensed ? QStringLiteral("药剂员") : QString(), returned ? later : empty,
                         returned ? QStringLiteral("药剂员") : QString()});
            }
            // Examination items on about four visits in five.
            if (chance(0.8)) {
                const int item = pick(8);
                // The second after the last prescription's, so the item never shares a number with
                // one of this visit.
                const QString number = at.addSecs(prescriptions).toString(QStringLiteral("yyMMddhhmmss"));
                const bool charged = chance(0.95);
                mxz.add({visit, number, stamp, name, sex, age, QString(), QStringLiteral("本市"), QString(), QString(), QString(),
                         diagnosis, QStringLiteral("检查治疗费"), QString::fromUtf8(kItems[item]), office, QStringLiteral("治疗室"),
                         kItemPrices[item], 1.0, kItemPrices[item], 0.0, doctor, stamp, charged ? stamp : empty,
                         charged ? QStringLiteral("收费员") : QString(), empty, QString(), empty, QString(), empty, QString()});
            }
            if (v % 100000 == 99999)
                out << "  " << (v + 1) << " visits, " << clock.elapsed() / 1000 << " s\n" << Qt::flush;
        }
        // The ledger is left out, as the stock section still adds to it.
        gh.flush();
        mxz.flush();
        cfxx.flush();
        prn.flush();

        // Stock: every batch received enough for what it gave out plus a
        // remainder; some sent partly back to the supplier. The ledger's rows
        // of each batch sum to its CFHSL.
        Bulk yf(c, "MZ_YF", cols("DM,PYM,ZDYM,YPMC,YPBM,GG,JLDW,GRDW,LSDW,GRDJ,GRDJCFH,LSDJ,CFL,CFHDJ,YPFL,RKDW,CFHSL"));
        Bulk rk(c, "MZ_YPRK", cols("RKDH,DM,PYM,ZDYM,YPMC,YPBM,GG,JLDW,GRDW,LSDW,GRDJ,GRDJCFH,LSDJ,CFL,CFHDJ,YPFL,RKSL,CFHSL,"
                                   "RKJE,JHDW,RKOperator,RKDate"));
        Bulk th(c, "MZ_YPTH", cols("THDH,DM,PYM,ZDYM,YPMC,YPBM,GG,JLDW,GRDW,LSDW,GRDJ,GRDJCFH,LSDJ,CFL,CFHDJ,YPFL,CFHSL,THJE,"
                                   "THDW,THOperator,THDate"));
        // One day before the first visit, so that by date the goods arrive before anything is
        // charged, though their ledger rows are written later.
        const QString received = first.addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Must walk the drugs in the same order and with the same count of batches as the first
        // loop, or the rows would get other RIDs than the ledger names.
        for (int i = 0; i < drugCount; ++i) {
            const DrugRow& d = drugs[size_t(i)];
            const int ofDrug = i % 10 == 0 ? 2 : 1;
            for (int b = 0; b < ofDrug; ++b) {
                const int rid = d.batch + b;
                const double remainder = d.cfl * (1 + pick(20));
                // Visits draw only on the first batch, so it alone must cover them. With 300
                // taken, a remainder of 48 and a box of 24 sent back, in is 48 + 300 + 24 = 372,
                // and the ledger gives 372 - 300 - 24 = 48, the CFHSL written below.
                double in = b == 0 ? remainder - d.stock : remainder; // stock is the negated sum taken
                const bool sentBack = chance(0.02);
                const double back = sentBack ? d.cfl : 0;
                in += back;
                const QString doc = QStringLiteral("RK%1").arg(rid, 8, 10, QLatin1Char('0'));
                // The quantity is written twice, in packs and in lsdw units: 372 with 24 to a box
                // is 15.5 and 372.
                rk.add({doc, d.dm, QString(), QString(), d.name, QString(), d.gg, d.jldw, d.grdw, d.lsdw, d.grdj, d.grdjcfh,
                        d.lsdj, d.cfl, d.cfhdj, d.ypfl, in / d.cfl, in, in * d.grdjcfh, QStringLiteral("供货商"),
                        QStringLiteral("库管员"), received});
                kcls.add({rid, d.name, d.gg, QStringLiteral("入库"), in, QString(), QString(), doc, QStringLiteral("库管员"), received});
                if (sentBack) {
                    const QString ret = QStringLiteral("TH%1").arg(rid, 8, 10, QLatin1Char('0'));
                    th.add({ret, d.dm, QString(), QString(), d.name, QString(), d.gg, d.jldw, d.grdw, d.lsdw, d.grdj, d.grdjcfh,
                            d.lsdj, d.cfl, d.cfhdj, d.ypfl, back, back * d.grdjcfh, QStringLiteral("供货商"),
                            QStringLiteral("库管员"), received});
                    kcls.add({rid, d.name, d.gg, QStringLiteral("退货"), -back, QString(), QString(), ret, QStringLiteral("库管员"), received});
                }
                // RID is not among the columns: the database assigns it, so exactly one row must
                // be added here for each rid, in rising order.
                yf.add({d.dm, QStringLiteral("YP%1").arg(i), QString(), d.name, QString(), d.gg, d.jldw, d.grdw, d.lsdw, d.grdj,
                        d.grdjcfh, d.lsdj, d.cfl, d.cfhdj, d.ypfl, d.grdw, remainder});
            }
        }
        yf.flush();
        rk.flush();
        th.flush();
        kcls.flush();
        // One past the last visit number used: three visits take 100000 to 100002, and 100003 is
        // stored.
        c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = ?"), {100000 + visits});
        t.commit();
        // Both databases plan queries from the statistics ANALYZE gathers, so it runs once the
        // tables are full.
        if (c.isServer())
            c.exec(QStringLiteral("ANALYZE"));
        else
            c.exec(QStringLiteral("ANALYZE"));
        out << "visits " << gh.written() << ", charge rows " << mxz.written() << ", prescription lines " << cfxx.written()
            << ", print rows " << prn.written() << ", drugs " << drugCount << ", batches " << yf.written() << ", ledger rows "
            << kcls.written() << " in " << clock.elapsed() / 1000.0 << " s\n";
    } catch (const schema::SetupError& e) {
        err << "set-up: " << e.message() << '\n';
        return 2;
    } catch (const DbError& e) {
        // An insert that throws has skipped the commit above.
        err << e.message() << '\n';
        return 3;
    }
    return 0;
}
