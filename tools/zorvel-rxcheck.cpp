// zorvel-rxcheck: checks one prescription read from standard input against
// the prescription-safety rules (those a new clinic starts with, or a
// clinic's own) and prints one line per problem: its kind, its level, the
// names involved and what the rule says. For pharmacists and scripts
// checking a prescription written elsewhere.
#include "db/Connection.h"
#include "safety/Check.h"
#include "safety/RuleStore.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

using namespace zorvel;

namespace {

// These two lie above the statuses 0 to 2, which tell what the check found, so a script can tell a
// finding from a check that never took place.
constexpr int kMalformed = 3;
constexpr int kCannotCheck = 4;

const char* const kUsage =
    "usage: zorvel-rxcheck [--embedded PATH | --server CONNINFO] < prescription\n"
    "Checks one prescription (UTF-8, from standard input) against the prescription-safety\n"
    "rules: those a new clinic starts with, or those of the clinic database named\n"
    "(--embedded: the database file, opened for reading only; --server: a libpq\n"
    "connection text such as \"host=… port=… dbname=… user=… password=…\").\n"
    "\n"
    "Input: a header line  sex<TAB>age<TAB>pregnant (0/1)<TAB>allergies separated by ','\n"
    "       (sex 男, 女 or empty; age in years or empty; allergies are allergy classes\n"
    "       such as 青霉素类 or drug names), then one line per drug  name<TAB>dose<TAB>unit\n"
    "       (a herb's dose per 付). Blank lines are skipped.\n"
    "Output: one line per problem  kind<TAB>level<TAB>names separated by ','<TAB>rule\n"
    "       (level 禁止: would stop the save; 警告: a warning).\n"
    "A drug of the clinic's dictionary is checked as its class says; any other by its\n"
    "name alone: its base herb and the allergy class proposed from the name.\n"
    "Exit status: 0 nothing to say, 1 warnings only, 2 something would stop the save,\n"
    "3 a malformed line (named on standard error), 4 the rules could not be read.\n";

// The line counts from 1 over all lines of the input, blank ones included, so it agrees with what
// an editor shows.
struct Malformed {
    int line;
    QString why;
};

// It only prints; main chooses the exit status.
void fail(const Malformed& m)
{
    std::cerr << "zorvel-rxcheck: 第" << m.line << "行：" << m.why.toStdString() << '\n';
}

// The header and drug lines of the input; the first malformed line stops it.
std::optional<Malformed> parse(std::istream& in, safety::Context& ctx)
{
    std::string raw;
    int number = 0;
    bool header = false;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) // a byte-order mark
            raw.erase(0, 3);
        const QString line = QString::fromStdString(raw);
        // Blank is judged on the trimmed text, but the fields are split from the untrimmed line,
        // because a leading tab stands for an empty first field. A header of two tabs and 0 gives
        // an empty sex, an unknown age and not pregnant.
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (!header) {
            header = true;
            // Three fields are enough when there are no allergies; the fourth may also be present
            // and empty.
            if (f.size() < 3 || f.size() > 4)
                return Malformed{number, QStringLiteral("表头应为 性别<TAB>年龄<TAB>妊娠(0/1)<TAB>过敏类别 "
                                                        "(the header needs 3 or 4 fields, it has %1)")
                                             .arg(f.size())};
            ctx.sex = f[0].trimmed();
            if (!ctx.sex.isEmpty() && ctx.sex != QStringLiteral("男") && ctx.sex != QStringLiteral("女"))
                return Malformed{number, QStringLiteral("性别“%1”应为男或女 (sex must be 男 or 女)").arg(ctx.sex)};
            const QString age = f[1].trimmed();
            bool ok = true;
            // An empty age becomes -1, meaning unknown. A typed -1 is still refused, because the
            // range of 0 to 150 is applied whenever the field holds text.
            ctx.age = age.isEmpty() ? -1 : age.toInt(&ok);
            if (!ok || (!age.isEmpty() && (ctx.age < 0 || ctx.age > 150)))
                return Malformed{number, QStringLiteral("年龄“%1”不是岁数 (age is not a number of years)").arg(age)};
            const QString pregnant = f[2].trimmed();
            if (pregnant != QLatin1String("0") && pregnant != QLatin1String("1"))
                return Malformed{number, QStringLiteral("妊娠“%1”应为0或1 (pregnant must be 0 or 1)").arg(pregnant)};
            ctx.pregnant = pregnant == QLatin1String("1");
            // Empty entries are dropped, so "青霉素类, ,头孢类" gives two allergies.
            if (f.size() == 4)
                for (const QString& a : f[3].split(QLatin1Char(','), Qt::SkipEmptyParts))
                    if (!a.trimmed().isEmpty())
                        ctx.allergies << a.trimmed();
            continue;
        }
        // All three fields must be there, though the unit may be empty: a name, a dose and a
        // closing tab pass, while a name and a dose alone are refused.
        if (f.size() != 3)
            return Malformed{number, QStringLiteral("药品行应为 名称<TAB>剂量<TAB>单位 (a drug line needs 3 fields, it has %1)")
                                         .arg(f.size())};
        safety::Line l;
        l.name = f[0].trimmed();
        if (l.name.isEmpty())
            return Malformed{number, QStringLiteral("药品名称为空 (the drug's name is empty)")};
        const QString dose = f[1].trimmed();
        bool ok = false;
        // An empty dose does not convert and is reported as not a number. A dose of 0 is accepted,
        // a negative one is not. The conversion expects a decimal point whatever the user's
        // locale.
        l.dose = dose.toDouble(&ok);
        if (!ok)
            return Malformed{number, QStringLiteral("剂量“%1”不是数字 (the dose is not a number)").arg(dose)};
        if (l.dose < 0)
            return Malformed{number, QStringLiteral("剂量“%1”不能为负数 (the dose is below 0)").arg(dose)};
        l.unit = f[2].trimmed();
        // The kind stays unknown unless takeDictionary finds the name in a clinic's dictionary.
        // Without a database it stays so for every line.
        l.kind = safety::LineKind::Unknown;
        ctx.current.lines.push_back(std::move(l));
    }
    if (!header)
        return Malformed{number + 1, QStringLiteral("缺少表头 (no header line)")};
    return std::nullopt;
}

// A drug of the clinic's dictionary is checked as its class says.
void takeDictionary(Connection& c, safety::Context& ctx)
{
    for (safety::Line& l : ctx.current.lines) {
        // The name must match exactly. Where several rows share a name, the order by BH makes the
        // same one win each time.
        QSqlQuery q = c.exec(QStringLiteral("SELECT DM, YPFL FROM MZ_YD WHERE YPMC = ? ORDER BY BH"), {l.name});
        // A drug the dictionary does not hold keeps its unknown kind and empty code, and is judged
        // by its name.
        if (!q.next())
            continue;
        l.drugCode = q.value(0).toString().trimmed();
        l.kind = safety::kindOfDrugClass(q.value(1).toString());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // It stays empty when no database is named, which later selects the shipped rules.
    std::optional<ConnectionSettings> settings;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::cout << kUsage;
            return 0;
        }
        // The option must have a value after it, and only one database may be named. A missing
        // value or a second database falls through to the unknown-argument message below.
        if ((a == QLatin1String("--embedded") || a == QLatin1String("--server")) && i + 1 < args.size() && !settings) {
            const QString value = args.at(++i);
            QString problem;
            if (a == QLatin1String("--embedded")) {
                settings = ConnectionSettings::embedded(value);
                // Set before the connection is configured, so that a check cannot alter the
                // clinic's file.
                settings->readOnly = true;
            } else if (!(settings = ConnectionSettings::fromConnInfo(value, &problem))) {
                // What is wrong, never the text itself: it may hold the password.
                std::cerr << "zorvel-rxcheck: 无法读取连接参数 (cannot read the connection text): " << problem.toStdString()
                          << '\n';
                return kCannotCheck;
            }
            continue;
        }
        std::cerr << "zorvel-rxcheck: 无法识别的参数 (unknown argument): " << a.toStdString() << "\n" << kUsage;
        return kCannotCheck;
    }

    safety::Context ctx;
    // The input is read in full before a database is opened, so a malformed line gives status 3
    // even when the database could not be reached.
    if (const std::optional<Malformed> m = parse(std::cin, ctx)) {
        fail(*m);
        return kMalformed;
    }

    std::optional<safety::Rules> clinic;
    if (settings) {
        Connection c(QStringLiteral("zorvel-rxcheck"));
        try {
            c.configure(*settings);
            // The rules are kept outside this block because the connection closes at its end,
            // before the check runs.
            clinic.emplace(safety::readRules(c));
            // This changes the lines parse() has filled in, so it has to come after parsing and
            // before the check.
            takeDictionary(c, ctx);
        } catch (const DbError& e) {
            std::cerr << "zorvel-rxcheck: 无法读取合理用药规则 (cannot read the rules):\n" << e.message().toStdString() << '\n';
            return kCannotCheck;
        }
    }
    // The rules of the clinic replace the shipped ones completely; the two are not merged here.
    const std::vector<safety::Finding> findings = safety::check(clinic ? *clinic : safety::Rules::shipped(), ctx);
    for (const safety::Finding& f : findings)
        std::cout << f.kindText.toStdString() << '\t' << f.levelText().toStdString() << '\t'
                  << f.names.join(QLatin1Char(',')).toStdString() << '\t' << f.rule.toStdString() << '\n';
    if (findings.empty())
        return 0;
    // A single finding that would stop the save decides for status 2, however many warnings stand
    // beside it.
    return safety::stops(findings) ? 2 : 1;
}
