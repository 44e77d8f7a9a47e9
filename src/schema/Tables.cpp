#include "Tables.h"

#include "SafetyRules.h"

#include <utility>

namespace zorvel::schema {

namespace {

constexpr Kind T = Kind::Text;
constexpr Kind N = Kind::Number;
constexpr Kind I = Kind::Integer;
constexpr Kind D = Kind::DateTime;
constexpr Kind M = Kind::Memo;
constexpr Kind C = Kind::Counter;
constexpr Kind F = Kind::Flag;

// The describing columns of a drug, shared by the dictionary, the stock and the
// stock documents.
std::vector<Column> drugColumns()
{
    return {{"DM", T},  {"PYM", T},  {"ZDYM", T}, {"YPMC", T},    {"YPBM", T}, {"GG", T},
            {"JLDW", T}, {"GRDW", T}, {"LSDW", T}, {"GRDJ", N},    {"GRDJCFH", N},
            {"LSDJ", N}, {"CFL", N},  {"CFHDJ", N}, {"YPFL", T}};
}

std::vector<Column> concat(std::vector<Column> a, const std::vector<Column>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Table> buildTables()
{
    std::vector<Table> t = {
        // Patient flow
        {"MZ_GHBH", {{"GHBH", I}}},
        {"MZ_GH",
         {{"XH", C}, {"MZID", T}, {"MZNAME", T}, {"MZSEX", T}, {"MZAGEONE", T}, {"MZAGETWO", T}, {"MZADDRESS", T},
          {"MZTEL", T}, {"SFZH", T}, {"GHKS", T}, {"GHDoctor", T}, {"GHYYDate", D}, {"JE", N}, {"GHCreateDate", D},
          {"GHOperator", T}, {"THDate", D}, {"THOperator", T}}},
        {"MZ_MXZ",
         {{"XH", C},          {"MZID", T},        {"MZCFH", T},       {"GHYYDate", D},   {"MZNAME", T},
          {"MZSEX", T},       {"MZAGEONE", T},    {"MZAGETWO", T},    {"MZADDRESS", T},  {"MZTEL", T},
          {"SFZH", T},        {"MZWEIGHT", T},    {"MZDIAGNOSIS", T}, {"FYLX", T},       {"SFXM", T},
          {"JZKS", T},        {"ZXKS", T},        {"DJ", N},          {"SL", N},         {"SUMJE", N},
          {"GRJJE", N},       {"MainDoctor", T},  {"CreateDate", D},  {"SFDate", D},     {"SFOperator", T},
          {"TFDate", D},      {"TFOperator", T},  {"FYDate", D},      {"FYOperator", T}, {"TYDate", D},
          {"TYOperator", T},
          // Added later: a prescription's pregnancy and the doctor's reason
          // for saving it in spite of what the safety checks stop.
          {kPregnantColumn, I}, {kOverrideReasonColumn, M}, {kOverrideDoctorColumn, T}, {kOverrideTimeColumn, D}}},
        {"MZ_CFXX",
         {{"MZID", T},     {"MZCFH", T},   {"MAINFZH", I}, {"SUBFZH", I},     {"DM", T},          {"CFLR", T},
          {"GG", T},       {"YYFS", T},    {"ZXPL", T},    {"YCJL", N},       {"JLDW", T},        {"ZYFS", I},
          {"SL", N},       {"SLDW", T},    {"GRDW", T},    {"LSDW", T},       {"GRDJ", N},        {"GRDJCFH", N},
          {"LSDJ", N},     {"CFL", N},     {"CFHDJ", N},   {"JE", N},         {"GRDJCFHJE", N},   {"YPFL", T},
          {"YFBZ", T},     {"FZBZ", T},    {"JZKS", T},    {"MainDoctor", T}, {"Operator", T},    {"CreateDate", D},
          {"GHYYDate", D}}},
        {"MZ_BL",
         {{"MZID", T}, {"MZCFH", T}, {"MZNAME", T}, {"MainDoctor", T}, {"CreateDate", D}, {"GHYYDate", D},
          {"BLText", M}}},
        {"MZ_CFMB",
         {{"MBBH", T}, {"MBMC", T}, {"PYM", T},  {"ZDYM", T}, {"CFLX", T}, {"HoldOperator", T}, {"Operator", T},
          {"SELFLAG", F}, {"CFLR", T}, {"GG", T}, {"YYFS", T}, {"ZXPL", T}, {"YCJL", N}, {"JLDW", T}, {"ZYFS", I},
          {"SL", N}, {"GRDW", T}, {"LSDW", T}, {"LSDJ", N}, {"CFL", N}, {"JE", N}, {"YFBZ", T}}},
        {"MZ_CFXX_PRN",
         {{"MZID", T},   {"MZCFH", T},    {"MZNAME", T},  {"MZSEX", T},      {"MZAGEONE", T}, {"MZAGETWO", T},
          {"MZWEIGHT", T}, {"MZDIAGNOSIS", T}, {"MZADDRESS", T}, {"MZTEL", T}, {"YYFS", T},     {"ZYFS", T},
          {"ZXPL", T},   {"CreateDate", D}, {"CFLR1", T},  {"YCJL1", T},      {"JLDW1", T},    {"YFBZ1", T},
          {"CFLR2", T},  {"YCJL2", T},    {"JLDW2", T},   {"YFBZ2", T},      {"CFLR3", T},    {"YCJL3", T},
          {"JLDW3", T},  {"YFBZ3", T}}},
        // Drugs and stock
        // Added later: the allergy class of a drug (GMLB); the dictionary's
        // lower stock limit (KCXX, 库存下限, in split units); a batch's lot
        // number (PH, 批号) and expiry date (YXQ, 有效期, its day at 00:00:00),
        // none for a batch received before lots were kept, and the same on
        // the stock documents' rows.
        {"MZ_YD", concat(concat({{"BH", C}}, drugColumns()), {{"RKDW", T}, {kDrugAllergyColumn, T}, {"KCXX", N}})},
        {"MZ_YF", concat(drugColumns(), {{"RKDW", T}, {"CFHSL", N}, {"PH", T}, {"YXQ", D}})},
        // Change counts of the drug tables (BM the table, BDCS its count),
        // raised by triggers on every change of their rows.
        {"MZ_YPBD", {{"BM", T}, {"BDCS", I}}},
        // The rows behind those counts: per changed row of a counted table
        // (BM the table, ID the row's key, MZ_YD.BH or MZ_YF.RID) the table's
        // count after the row's latest change.
        {"MZ_YPBDMX", {{"BM", T}, {"ID", I}, {"BDCS", I}}},
        {"MZ_YPRK",
         concat(concat({{"BH", C}, {"RKDH", T}}, drugColumns()),
                {{"RKSL", N}, {"CFHSL", N}, {"RKJE", N}, {"JHDW", T}, {"RKOperator", T}, {"RKDate", D}, {"PH", T},
                 {"YXQ", D}})},
        {"MZ_YPTH",
         concat(concat({{"BH", C}, {"THDH", T}}, drugColumns()),
                {{"CFHSL", N}, {"THJE", N}, {"THDW", T}, {"THOperator", T}, {"THDate", D}, {"PH", T}, {"YXQ", D}})},
        {"MZ_HMB", {{"项目", T}, {"编号", I}}},
        // Stock ledger: one row per change of a batch's CFHSL (YFRID is the
        // batch's MZ_YF.RID; SL is signed, in split units). The document is
        // MZID and MZCFH for charges and refunds, DJH for stock-in receipts
        // and returns to suppliers.
        {"MZ_KCLS",
         {{"XH", C}, {"YFRID", I}, {"YPMC", T}, {"GG", T}, {"LX", T}, {"SL", N}, {"MZID", T}, {"MZCFH", T},
          {"DJH", T}, {"Operator", T}, {"CreateDate", D}}},
        // Users, departments and rights
        {"MZ_User",
         {{"UserId", T}, {"UserName", T}, {"MedOffice", T}, {"UseFlag", T}, {"PassWord", T}, {"DocNurseType", T},
          {"Headship", T}, {"Distinction", T}}},
        {"MZ_MedOffice", {{"DM", T}, {"PYM", T}, {"ZDYM", T}, {"MedOffice", T}, {"UseFlag", T}}},
        {"MZ_CDMC", {{"XH", I}, {"CDMCEN", T}, {"CDMCCN", T}, {"FLAG", F}}},
        {"MZ_CDMCUSER", {{"XH", I}, {"CDMCEN", T}, {"CDMCCN", T}, {"CZYMC", T}, {"CZYKS", T}}},
        // Dictionaries
        {"MZ_SFXM",
         {{"收费代码", T}, {"拼音码", T}, {"自定义码", T}, {"项目大类", T}, {"收费项目", T}, {"单位", T},
          {"单价", N}, {"使用标志", I}, {"医保类型", T}, {"合疗类型", T}, {"说明1", T}, {"说明2", T},
          {"说明3", T}}},
        {"MZ_BZ", {{"代码", T}, {"进货包装", T}}},
        {"MZ_DW", {{"代码", T}, {"零售单位", T}}},
        {"MZ_JLDW", {{"代码", T}, {"剂量单位", T}}},
        {"MZ_JX", {{"代码", T}, {"剂型", T}}},
        {"MZ_YPDL", {{"代码", T}, {"药品大类", T}}},
        {"MZ_XMDL", {{"代码", T}, {"项目大类", T}}},
        {"MZ_YBLX", {{"代码", T}, {"医保类型", T}}},
        {"MZ_HLLX", {{"代码", T}, {"合疗类型", T}}},
        // The name is the third column: read by position.
        {"MZ_YYFS", {{"DM", T}, {"PYM", T}, {"YYFS", T}}},
        {"MZ_ZXPL", {{"DM", T}, {"PYM", T}, {"ZXPL", T}}},
        {"MZ_ZCYYYFS", {{"XH", I}, {"PYM", T}, {"YYFS", T}}},
        {"MZ_YFBZ", {{"XH", I}, {"PYM", T}, {"YFBZ", T}}},
        {"MZ_ZXKS", {{"DM", T}, {"PYM", T}, {"ZXKS", T}}},
        {"MZ_DZDM", {{"DM", T}, {"PYM", T}, {"DZ", T}}},
        {"MZ_MZCYZD", {{"DM", T}, {"PYM", T}, {"MZZD", T}}},
        // System
        {"MZ_System", {{"xh", I}, {"Type", T}, {"Parameter", T}, {"Notes", T}}},
        {"MZ_SysFrxPath",
         {{"XH", I}, {"FrxName", T}, {"Frx", M}, {"Flag", T}, {"UpdateFlag", T}, {"UpdateDate", D}}},
        {"MZ_SysExePath",
         {{"XH", I}, {"ExeName", T}, {"Note", T}, {"Exe", M}, {"Flag", T}, {"UpdateFlag", T}, {"UpdateDate", D}}},
        {"MZ_Register", {{"HisName", T}}},
        // Added later: prescription safety (SafetyRules.h), then the
        // patients' allergies.
        {kPairsTable, {{"YWA", T}, {"YWB", T}, {"LB", T}, {"SM", T}}},
        {kAliasTable, {{"YCMC", T}, {"BM", T}, {"SM", T}}},
        {kPregnancyTable, {{"YPMC", T}, {"YPLX", T}, {"JB", T}, {"SM", T}}},
        {kDoseTable, {{"YCMC", T}, {"ZDJL", N}, {"JLDW", T}, {"DX", T}, {"SM", T}}},
        {kAllergyClassTable, {{"LBMC", T}, {"GJC", T}, {"SM", T}}},
        {kAllergyTable,
         {{"SFZH", T}, {"MZNAME", T}, {"MZTEL", T}, {"GMYW", T}, {"Operator", T}, {"CreateDate", D}}},
        // Added later: new tables go at the end.
        // The operation log (src/audit): XH the row's number, CZSJ the
        // time, GZZ the workstation, KS and CZY the department and operator,
        // CZ the action; the object's visit, prescription and document
        // numbers, its table BM and key JZ; the money JE or quantity SL; the
        // short before XGQ and after XGH; its chain LH and place LXH there,
        // the previous row's hash QHash and the row's own Hash.
        {"MZ_CZRZ",
         {{"XH", C}, {"CZSJ", D}, {"GZZ", T}, {"KS", T}, {"CZY", T}, {"CZ", T}, {"MZID", T}, {"MZCFH", T},
          {"DJH", T}, {"BM", T}, {"JZ", T}, {"JE", N}, {"SL", N}, {"XGQ", M}, {"XGH", M}, {"LH", I}, {"LXH", I},
          {"QHash", T}, {"Hash", T}}},
        // The log's chains' ends: per chain (ID) its last place XH and hash,
        // and the log's start: its time KSSJ and the last stock ledger row
        // KCXH before it (what came before is not asked for by its check).
        {"MZ_CZRZWZ", {{"ID", I}, {"XH", I}, {"Hash", T}, {"KSSJ", D}, {"KCXH", I}}},
        // Earlier versions of medical records: the MZ_BL row (BLRID its RID)
        // as it was before a correction or a deletion (XGLX "修改"/"删除"),
        // with who replaced it and when.
        {"MZ_BLLS",
         {{"BLRID", I}, {"MZID", T}, {"MZCFH", T}, {"MZNAME", T}, {"MainDoctor", T}, {"CreateDate", D},
          {"BLText", M}, {"XGLX", T}, {"XGOperator", T}, {"XGDate", D}}},
    };
    for (Table& table : t) {
        bool hasCounter = false;
        for (const Column& c : table.columns)
            hasCounter = hasCounter || c.kind == Kind::Counter;
        if (!hasCounter)
            table.columns.push_back({kRowIdColumn, Kind::Counter});
    }
    return t;
}

struct Index {
    const char* table;
    const char* columns;
    bool unique;
    const char* where = nullptr; // a partial index: only the rows this condition holds for
    bool serverOnly = false;
    // The server's key columns when they differ (an expression), and the
    // columns its index only carries (the embedded file's are key columns).
    const char* serverColumns = nullptr;
    const char* serverInclude = nullptr;
    bool embeddedOnly = false;
    const char* method = nullptr; // the server's kind of index, when not a b-tree
};

// Nearly every query selects by visit, prescription or a date column.
const Index kIndexes[] = {
    {"MZ_GH", "MZID", true},
    {"MZ_GH", "GHCreateDate", false},
    {"MZ_GH", "GHYYDate", false},
    {"MZ_GH", "THDate", false},
    {"MZ_MXZ", "MZID, MZCFH", false},
    {"MZ_MXZ", "MZCFH", false},
    {"MZ_MXZ", "CreateDate", false},
    {"MZ_MXZ", "SFDate", false},
    {"MZ_MXZ", "TFDate", false},
    {"MZ_MXZ", "FYDate", false},
    {"MZ_MXZ", "TYDate", false},
    {"MZ_MXZ", "GHYYDate", false},
    {"MZ_CFXX", "MZID, MZCFH", false},
    {"MZ_CFXX", "MZCFH", false},
    {"MZ_CFXX", "CreateDate", false},
    {"MZ_BL", "MZID, MZCFH", false},
    {"MZ_CFMB", "MBBH", false},
    {"MZ_YD", "DM", false},
    {"MZ_YD", "YPMC", false},
    {"MZ_YF", "YPMC", false},
    {"MZ_YF", "DM", false},
    {"MZ_YPRK", "RKDH", false},
    {"MZ_YPRK", "RKDate", false},
    {"MZ_YPTH", "THDH", false},
    {"MZ_YPTH", "THDate", false},
    {"MZ_User", "MedOffice, UserName", false},
    {"MZ_CDMCUSER", "CZYKS, CZYMC", false},
    {"MZ_SysFrxPath", "FrxName", false},
    {"MZ_KCLS", "YFRID", false},
    {"MZ_KCLS", "MZID, MZCFH", false},
    {"MZ_KCLS", "CreateDate", false},
    // Added later: new entries go at the end, as an index's name carries its place.
    // The discard-marker delete runs at every save; only marked rows are indexed
    // (they live for the length of one transaction).
    {"MZ_CFXX", "CFLR", false, "CFLR = '需要删除的数据'"},
    {"MZ_MXZ", "ZXKS", false, "ZXKS = '需要删除的数据'"},
    // The herbal print's scratch rows, replaced and read back per prescription.
    {"MZ_CFXX_PRN", "MZCFH, MZID", false},
    // Searches by patient name match the whole name (ignoring letter case, as
    // the column does).
    {"MZ_MXZ", "MZNAME", false},
    // The dispensing picker pages through a pharmacy's rows newest first. The
    // embedded file walks its CreateDate index (which holds the row key) and
    // goes without: there this index would draw the name search away from
    // the name's index.
    {"MZ_MXZ", "ZXKS, CreateDate, XH", false, nullptr, true},
    // A patient's medical records: by visit or prescription, a walk-in's by name.
    {"MZ_BL", "MZCFH", false},
    {"MZ_BL", "MZNAME", false},
    // The changed rows of a drug table: one per row, read from a count on.
    {"MZ_YPBDMX", "BM, ID", true},
    {"MZ_YPBDMX", "BM, BDCS", false},
    // A patient's registrations, by identity number or by name and telephone
    // (the medical records of every visit).
    {"MZ_GH", "SFZH", false},
    {"MZ_GH", "MZNAME, MZTEL", false},
    // A batch's ledger a page at a time in row order, counted and summed
    // from the index alone.
    {"MZ_KCLS", "YFRID, XH, SL", false},
    // Lists sorted by name on the server: its lower-case text byte by byte
    // (as the embedded file's NOCASE index of the name already serves), the
    // row key breaking ties. PagedRowsModel orders by this very expression.
    {"MZ_MXZ", "lower(CAST(MZNAME AS text)) COLLATE \"C\", XH", false, nullptr, true},
    {"MZ_GH", "lower(CAST(MZNAME AS text)) COLLATE \"C\", XH", false, nullptr, true},
    // The reports over charge rows (settlement, income and its charts) by the
    // day of the charge or refund: each day's rows in the order of the
    // report's groups, with every column the reports read, so that a year is
    // summed from the index alone, group by group, without a sort.
    {"MZ_MXZ", "substr(SFDate, 1, 10), FYLX, JZKS, MainDoctor, SFOperator, SFDate, GRJJE, SUMJE", false, nullptr, false,
     "CAST(SFDate AS date), FYLX, JZKS, MainDoctor, SFOperator", "SFDate, GRJJE, SUMJE"},
    {"MZ_MXZ", "substr(TFDate, 1, 10), FYLX, JZKS, MainDoctor, SFOperator, TFDate, GRJJE, SUMJE", false, nullptr, false,
     "CAST(TFDate AS date), FYLX, JZKS, MainDoctor, SFOperator", "TFDate, GRJJE, SUMJE"},
    // The stock check sums every batch's ledger rows in one walk of this
    // index. The server reads the table in parallel and hashes the batches
    // faster than it would walk the index, so it goes without.
    {"MZ_KCLS", "YFRID, SL", false, nullptr, false, nullptr, nullptr, true},
    // The dispensing picker's search by a text too short for the search
    // index walks the pharmacy's rows newest first and tests the searched
    // columns in the index, reading only the rows it lists.
    {"MZ_MXZ", "ZXKS, CreateDate, XH, MZNAME, MZTEL, MZCFH, MZID", false, nullptr, false, nullptr, nullptr, true},
    // On the server the same search by three characters or more finds its
    // rows by the three-character pieces of the lower-case texts.
    {"MZ_MXZ",
     "lower(CAST(MZNAME AS text)) gin_trgm_ops, lower(CAST(MZTEL AS text)) gin_trgm_ops, "
     "lower(CAST(MZCFH AS text)) gin_trgm_ops, lower(CAST(MZID AS text)) gin_trgm_ops",
     false, nullptr, true, nullptr, nullptr, false, "gin"},
    // A patient's allergies: by identity number, else by name and telephone.
    {"MZ_GMS", "SFZH", false},
    {"MZ_GMS", "MZNAME, MZTEL", false},
    // The operation log, filtered by time, operator, and object numbers; the
    // login's count of failures by operator, action and time.
    {"MZ_CZRZ", "CZSJ", false},
    {"MZ_CZRZ", "CZY, CZ, CZSJ", false},
    {"MZ_CZRZ", "MZID", false},
    {"MZ_CZRZ", "MZCFH", false},
    {"MZ_CZRZ", "DJH", false},
    {"MZ_CZRZWZ", "ID", true},
    {"MZ_CZRZ", "LH, LXH", true},
    // A record's earlier versions.
    {"MZ_BLLS", "BLRID", false},
};

QString columnType(SqlDialect d, const Column& c)
{
    const bool server = d == SqlDialect::SqlServer;
    const QString name = QString::fromUtf8(c.name);
    switch (c.kind) {
    case Kind::Text:
        return server ? QStringLiteral("citext") : QStringLiteral("TEXT COLLATE NOCASE");
    case Kind::Number:
        return server ? QStringLiteral("double precision") : QStringLiteral("REAL");
    case Kind::Integer:
        return server ? QStringLiteral("integer") : QStringLiteral("INTEGER");
    case Kind::DateTime:
        // The embedded back end compares stamps as text, so only the one form
        // may be stored.
        return server ? QStringLiteral("timestamp(0)")
                      : QStringLiteral("TEXT CHECK (%1 IS NULL OR %1 GLOB "
                                       "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]')")
                            .arg(name);
    case Kind::Memo:
        return server ? QStringLiteral("text") : QStringLiteral("TEXT");
    case Kind::Counter:
        return server ? QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                      : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case Kind::Flag:
        return server ? QStringLiteral("integer NOT NULL DEFAULT 0") : QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    }
    return {};
}

} // namespace

const std::vector<Table>& tables()
{
    static const std::vector<Table> t = buildTables();
    return t;
}

QStringList tableNames()
{
    QStringList out;
    for (const Table& t : tables())
        out << QString::fromUtf8(t.name);
    return out;
}

namespace {

QString createTable(SqlDialect d, const Table& t)
{
    QStringList cols;
    for (const Column& c : t.columns)
        cols << QString::fromUtf8(c.name) + QLatin1Char(' ') + columnType(d, c);
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(QString::fromUtf8(t.name), cols.join(QStringLiteral(",\n  ")));
}

// The indexes, of one table or (empty name) of all; an index keeps its name
// whichever way it is created.
std::vector<IndexStatement> indexesOf(SqlDialect d, const QString& onlyTable)
{
    std::vector<IndexStatement> out;
    int n = 0;
    for (const Index& ix : kIndexes) {
        const QString table = QString::fromUtf8(ix.table);
        ++n;
        if (!onlyTable.isEmpty() && table.compare(onlyTable, Qt::CaseInsensitive) != 0)
            continue;
        if ((ix.serverOnly && d != SqlDialect::SqlServer) || (ix.embeddedOnly && d == SqlDialect::SqlServer))
            continue;
        const QString name = QStringLiteral("IX_%1_%2").arg(table, QString::number(n));
        const bool server = d == SqlDialect::SqlServer;
        QString columns = QString::fromUtf8(server && ix.serverColumns ? ix.serverColumns : ix.columns);
        if (server && ix.serverInclude)
            columns += QStringLiteral(") INCLUDE (") + QString::fromUtf8(ix.serverInclude);
        out.push_back({name,
                       QStringLiteral("CREATE %1INDEX %2 ON %3 %4(%5)%6")
                           .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), name, table,
                                ix.method ? QStringLiteral("USING %1 ").arg(QLatin1String(ix.method)) : QString(),
                                columns, ix.where ? QStringLiteral(" WHERE ") + QString::fromUtf8(ix.where) : QString()),
                       table, ix.method != nullptr});
    }
    return out;
}

QStringList createIndexes(SqlDialect d, const QString& onlyTable)
{
    QStringList out;
    for (const IndexStatement& ix : indexesOf(d, onlyTable))
        out << ix.sql;
    return out;
}

} // namespace

QStringList createStatements(SqlDialect d)
{
    QStringList out;
    if (d == SqlDialect::SqlServer)
        out << QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext") << QString::fromLatin1(kTrigramExtension);
    for (const Table& t : tables())
        out << createTable(d, t);
    return out + createIndexes(d, {}) + drugChangeStatements(d) + pharmacySearchStatements(d)
        + ruleChangeStatements(d == SqlDialect::SqlServer);
}

QStringList createTableStatements(SqlDialect d, const QString& table)
{
    for (const Table& t : tables())
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) == 0)
            return QStringList{createTable(d, t)} + createIndexes(d, table);
    return {};
}

QStringList addColumnStatements(SqlDialect d, const QString& table, const QStringList& existingColumns)
{
    QStringList out;
    for (const Table& t : tables()) {
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) != 0)
            continue;
        for (const Column& c : t.columns)
            if (c.kind != Kind::Counter && !existingColumns.contains(QString::fromUtf8(c.name), Qt::CaseInsensitive))
                out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                           .arg(QString::fromUtf8(t.name), QString::fromUtf8(c.name), columnType(d, c));
    }
    return out;
}

QString changeCountRow(const QString& table)
{
    return QStringLiteral("INSERT INTO MZ_YPBD (BM, BDCS) SELECT '%1', 0 WHERE NOT EXISTS "
                          "(SELECT 1 FROM MZ_YPBD WHERE BM = '%1')")
        .arg(table);
}

QString emptiedTrigger(const QString& table)
{
    return QStringLiteral("TR_%1_QK").arg(table);
}

QStringList drugChangeStatements(SqlDialect d)
{
    QStringList out;
    const bool server = d == SqlDialect::SqlServer;
    const QString changed = QString::fromLatin1(kChangedRowsTable);
    if (server)
        // Deferred to the commit, so that the count's row is held only for
        // the commit of a change, not for its whole transaction; the counts
        // are thereby given out in the order the changes are committed.
        out << QStringLiteral(
                   "CREATE OR REPLACE FUNCTION mz_ypbd_count() RETURNS trigger LANGUAGE plpgsql AS $f$ "
                   "DECLARE n integer; k integer; "
                   "BEGIN UPDATE MZ_YPBD SET BDCS = BDCS + 1 WHERE BM = CAST(TG_TABLE_NAME AS citext) RETURNING BDCS INTO n; "
                   "IF TG_TABLE_NAME = 'mz_yd' THEN "
                   "IF TG_OP = 'DELETE' THEN k := OLD.BH; ELSE k := NEW.BH; END IF; "
                   "ELSIF TG_OP = 'DELETE' THEN k := OLD.RID; ELSE k := NEW.RID; END IF; "
                   "INSERT INTO %1 (BM, ID, BDCS) VALUES (CAST(TG_TABLE_NAME AS citext), k, n) "
                   "ON CONFLICT (BM, ID) DO UPDATE SET BDCS = EXCLUDED.BDCS; "
                   "RETURN NULL; END $f$")
                   .arg(changed)
            // TRUNCATE fires no row triggers: before a counted table is
            // emptied so, every row it held is noted as changed at one new
            // count, as deleting them one by one would note them.
            << QStringLiteral(
                   "CREATE OR REPLACE FUNCTION mz_ypbd_emptied() RETURNS trigger LANGUAGE plpgsql AS $f$ "
                   "DECLARE n integer; "
                   "BEGIN UPDATE MZ_YPBD SET BDCS = BDCS + 1 WHERE BM = CAST(TG_TABLE_NAME AS citext) RETURNING BDCS INTO n; "
                   "IF TG_TABLE_NAME = 'mz_yd' THEN "
                   "INSERT INTO %1 (BM, ID, BDCS) SELECT CAST(TG_TABLE_NAME AS citext), BH, n FROM MZ_YD "
                   "ON CONFLICT (BM, ID) DO UPDATE SET BDCS = EXCLUDED.BDCS; "
                   "ELSE INSERT INTO %1 (BM, ID, BDCS) SELECT CAST(TG_TABLE_NAME AS citext), RID, n FROM MZ_YF "
                   "ON CONFLICT (BM, ID) DO UPDATE SET BDCS = EXCLUDED.BDCS; END IF; "
                   "RETURN NULL; END $f$")
                   .arg(changed);
    for (const char* table : kChangeCountedTables) {
        const QString t = QString::fromUtf8(table);
        out << changeCountRow(t);
        if (server) {
            out << QStringLiteral("DROP TRIGGER IF EXISTS TR_%1_BD ON %1").arg(t)
                << QStringLiteral("CREATE CONSTRAINT TRIGGER TR_%1_BD AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                  "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION mz_ypbd_count()")
                       .arg(t)
                << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(emptiedTrigger(t), t)
                << QStringLiteral("CREATE TRIGGER %1 BEFORE TRUNCATE ON %2 FOR EACH STATEMENT "
                                  "EXECUTE FUNCTION mz_ypbd_emptied()")
                       .arg(emptiedTrigger(t), t);
            continue;
        }
        const QString key = t == QLatin1String("MZ_YD") ? QStringLiteral("BH") : QString::fromLatin1(kRowIdColumn);
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            const QString e = QString::fromLatin1(event);
            out << QStringLiteral("DROP TRIGGER IF EXISTS TR_%1_BD_%2").arg(t, e)
                << QStringLiteral("CREATE TRIGGER TR_%1_BD_%2 AFTER %2 ON %1 BEGIN "
                                  "UPDATE MZ_YPBD SET BDCS = BDCS + 1 WHERE BM = '%1'; "
                                  "INSERT INTO %3 (BM, ID, BDCS) VALUES ('%1', %4.%5, "
                                  "(SELECT BDCS FROM MZ_YPBD WHERE BM = '%1')) "
                                  "ON CONFLICT (BM, ID) DO UPDATE SET BDCS = excluded.BDCS; END")
                       .arg(t, e, changed, e == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW"),
                            key);
        }
    }
    // Quantity-only updates were once counted apart; the changed rows say
    // more.
    const QString retired = QString::fromLatin1(kRetiredQuantityTrigger);
    out << (server ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON MZ_YF").arg(retired)
                   : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(retired))
        << QStringLiteral("DELETE FROM MZ_YPBD WHERE BM = 'MZ_YF.CFHSL'");
    return out;
}

QStringList pharmacySearchStatements(SqlDialect d)
{
    if (d == SqlDialect::SqlServer)
        return {};
    // Without content of its own: only row keys are read back. A row's
    // pieces are removed by the values they were made of, which the
    // triggers give as the row held them.
    const QString t = QString::fromLatin1(kPharmacySearchTable);
    const QString pharmacy = QStringLiteral("'门诊药房'");
    auto values = [](const QString& row) {
        QStringList out;
        for (const char* column : {"MZNAME", "MZTEL", "MZCFH", "MZID"})
            out << row + QLatin1String(column);
        return out.join(QStringLiteral(", "));
    };
    const QString columns = values(QString());
    const QString add = QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT NEW.XH, %3 WHERE NEW.ZXKS = %4;")
                            .arg(t, columns, values(QStringLiteral("NEW.")), pharmacy);
    const QString remove = QStringLiteral("INSERT INTO %1 (%1, rowid, %2) SELECT 'delete', OLD.XH, %3 WHERE OLD.ZXKS = %4;")
                               .arg(t, columns, values(QStringLiteral("OLD.")), pharmacy);
    QStringList out{QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='', tokenize='trigram')").arg(t, columns)};
    const std::pair<const char*, QString> triggers[] = {
        {"I", QStringLiteral("AFTER INSERT ON MZ_MXZ BEGIN %1 END").arg(add)},
        {"U", QStringLiteral("AFTER UPDATE OF XH, MZNAME, MZTEL, MZCFH, MZID, ZXKS ON MZ_MXZ BEGIN %1 %2 END").arg(remove, add)},
        {"D", QStringLiteral("AFTER DELETE ON MZ_MXZ BEGIN %1 END").arg(remove)},
    };
    // Triggers left from an index since dropped would write into nothing.
    for (const auto& [suffix, body] : triggers)
        out << QStringLiteral("DROP TRIGGER IF EXISTS TR_%1_%2").arg(t, QLatin1String(suffix))
            << QStringLiteral("CREATE TRIGGER TR_%1_%2 %3").arg(t, QLatin1String(suffix), body);
    return out << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT XH, %2 FROM MZ_MXZ WHERE ZXKS = %3")
                      .arg(t, columns, pharmacy);
}

std::vector<IndexStatement> indexStatements(SqlDialect d)
{
    return indexesOf(d, {});
}

QStringList dropStatements(SqlDialect)
{
    QStringList out;
    for (const Table& t : tables())
        out << QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromUtf8(t.name);
    return out;
}

} // namespace zorvel::schema
