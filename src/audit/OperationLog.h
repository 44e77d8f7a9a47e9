#pragma once
// src/audit owns the operation log without widgets: the chained, hashed rows every logged action writes inside
// its own transaction, and the check of the chain and of the money and stock changes it must hold.
//
// The operation log: who did what, when, at which workstation, kept so that a
// row changed, removed or slipped in afterwards shows.
//
// Every action that moves money or stock, changes a record or a right, or
// looks after the database writes one row with audit::log() INSIDE its own
// transaction, as the last thing before its commit: the action and its row
// are written together or not at all.
//
//     Transaction t(c);
//     ... the action's own statements ...
//     audit::log(c, ctx, {audit::action::kCharge, visit, {}, {}, "MZ_MXZ", {}, amount});
//     t.commit();
//
// The chains. Rows are kept in kChains chains side by side; each row
// carries its chain LH, its place in it LXH (1, 2, 3 … without gaps), the
// previous row's hash in its chain (QHash) and its own hash (Hash): SHA-256
// over a fixed serialisation of every column of the row, chain and place
// and the previous hash included (rowHash()). Changing a row breaks its
// hash; removing one leaves a gap and a previous hash that no row has;
// slipping one in breaks the next row's previous hash. Each chain's end (its
// last place and hash) is kept in the table MZ_CZRZWZ (one row per chain,
// all made with the log's first row, which also note the log's start: its
// time and the stock ledger's last row then), so that rows cut off an end,
// and a whole chain removed, show too. XH numbers every row in the order
// rows were added, for the reader; it is no part of the chain.
//
// Appending. A row can only name a previous row that is committed, so a
// chain's rows are chained in the order their transactions commit: log()
// first raises its chain's end with one UPDATE … RETURNING, which on the
// server locks that end row until the commit (an appender to the same chain
// waits there, then reads the place and hash just committed, as PostgreSQL
// re-reads an updated row under READ COMMITTED), computes the hash here and
// writes the row and the new end in a second statement: two round trips.
// The end is held from the action's last statements through its commit,
// the commit's flush to disk included; with one chain every logged commit
// of the clinic would wait for the one before. A connection always appends
// to the same chain (chainOf()), the connections of a process to chains of
// their own and workstations spread over the chains, so they seldom wait
// for each other and their commits are flushed
// together as without a log. The embedded file's writers are one at a time
// anyway (BEGIN IMMEDIATE).
//
// Never put a password, its hash or a server password into an entry.

#include <QString>
#include <QVariant>

#include <concepts>
#include <optional>
#include <vector>

namespace zorvel {
class Connection;
}

namespace zorvel::audit {

// Who acts, and where.
struct Actor {
    QString department;
    QString operatorName;
    QString workstation; // empty: this computer's host name

    Actor() = default;
    Actor(QString dept, QString op, QString host = {});
    // Any login's context (medOffice, userName): audit::log(c, ctx, …).
    template <typename Context>
        requires requires(const Context& x) {
            { x.medOffice } -> std::convertible_to<QString>;
            { x.userName } -> std::convertible_to<QString>;
        }
    Actor(const Context& ctx) // NOLINT(google-explicit-constructor): a login is the usual actor
        : Actor(ctx.medOffice, ctx.userName)
    {
    }
};

// What was done, to what. Empty texts and unset numbers stay empty.
struct Entry {
    QString action{};       // one of audit::action
    QString visit{};        // MZID
    QString prescription{}; // MZCFH
    QString document{};     // stock document number (入库单号, 退货单号)
    QString table{};        // the table changed
    QString key{};          // the row's key (or keys) in that table
    std::optional<double> amount{};   // money involved, in yuan
    std::optional<double> quantity{}; // quantity involved
    QString before{};       // what it was (short; cut to kTextLimit)
    QString after{};        // what it became
    QString time{};         // "yyyy-MM-dd hh:mm:ss"; empty: now. The action's own stamp
                          // (a charge's SFDate) where it has one.
};

// Before and after are cut to this many characters.
inline constexpr int kTextLimit = 1000;

// The actions as stored in CZ.
namespace action {
inline const QString kLogin = QStringLiteral("登录");
inline const QString kLoginFailed = QStringLiteral("登录失败");
inline const QString kLoginDelayed = QStringLiteral("登录受限");
inline const QString kLogout = QStringLiteral("退出");
inline const QString kRegistration = QStringLiteral("挂号");
inline const QString kWithdrawal = QStringLiteral("退号");
inline const QString kPrescriptionSave = QStringLiteral("处方保存");
inline const QString kPrescriptionDelete = QStringLiteral("处方删除");
inline const QString kExaminationOrder = QStringLiteral("检查治疗保存");
inline const QString kRecordSave = QStringLiteral("病历保存");
inline const QString kRecordCorrection = QStringLiteral("病历修改");
inline const QString kRecordDelete = QStringLiteral("病历删除");
inline const QString kCharge = QStringLiteral("收费");
inline const QString kReceiptReprint = QStringLiteral("收费单重打");
inline const QString kRefund = QStringLiteral("退费");
inline const QString kDispensing = QStringLiteral("发药");
inline const QString kDrugReturn = QStringLiteral("退药");
inline const QString kStockIn = QStringLiteral("药品入库");
inline const QString kSupplierReturn = QStringLiteral("药品退货");
inline const QString kStockTake = QStringLiteral("盘点");
inline const QString kPriceChange = QStringLiteral("调价");
inline const QString kBasicInfoSave = QStringLiteral("基础信息保存");
inline const QString kRightsChange = QStringLiteral("权限修改");
inline const QString kPasswordSet = QStringLiteral("密码设置");
inline const QString kPasswordChange = QStringLiteral("密码修改");
inline const QString kDataCleanup = QStringLiteral("数据清理");
inline const QString kStockImport = QStringLiteral("药典导入药房");
inline const QString kBackup = QStringLiteral("数据备份");
inline const QString kRestore = QStringLiteral("数据恢复");
inline const QString kTemplatePush = QStringLiteral("报表推送");
inline const QString kProgramPush = QStringLiteral("程序推送");
inline const QString kClinicName = QStringLiteral("医院名称");
} // namespace action

// The number of chains.
inline constexpr int kChains = 256;
// The chain a connection appends to, 1 … kChains.
int chainOf(const Connection& c);

// The tables of the log (also in the schema's description).
inline constexpr const char* kLogTable = "MZ_CZRZ";
inline constexpr const char* kEndTable = "MZ_CZRZWZ";

// Appends one row, chained to the last; several entries of one action in
// order. Must run inside the caller's Transaction, after the action's other
// statements (the end row stays locked until the commit). Throws DbError
// (the caller's transaction then rolls back: no action without its row) and
// std::logic_error outside a transaction.
void log(Connection& c, const Actor& who, const Entry& entry);
void log(Connection& c, const Actor& who, const std::vector<Entry>& entries);

// A "column: old → new" line per changed value, for before/after of a save.
QString changeText(const QString& column, const QVariant& before, const QVariant& after);

// One stored row, as the chain sees it.
struct Row {
    qint64 xh = 0;         // the reader's number, no part of the hash
    int chain = 0;
    qint64 place = 0;
    QString time, workstation, department, operatorName, action;
    QString visit, prescription, document, table, key;
    std::optional<double> amount, quantity;
    QString before, after;
    QString previousHash, hash;
};

// The hash of a row: hex SHA-256 of its serialisation, chain, place and
// previousHash included (xh and hash itself left out).
QString rowHash(const Row& r);
// This computer's host name, as rows record it.
QString workstationName();

} // namespace zorvel::audit
