// The pick lists' in-memory filter: a row passes when one of its searched
// cells contains the text, letter case ignored. The cells are read once
// and kept between keystrokes; whatever the model does meanwhile, the rows
// let through are those a fresh look at every cell lets through.
#include "ui/TableModels.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace zorvel;

namespace {

// The source rows a fresh look at every searched cell lets through.
QList<int> passing(const QAbstractItemModel& m, const QList<int>& columns, const QString& text)
{
    QList<int> rows;
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c : columns)
            if (text.trimmed().isEmpty() || m.index(r, c).data().toString().contains(text.trimmed(), Qt::CaseInsensitive)) {
                rows << r;
                break;
            }
    return rows;
}

QList<int> shown(const ContainsFilter& f)
{
    QList<int> rows;
    for (int r = 0; r < f.rowCount(); ++r)
        rows << f.mapToSource(f.index(r, 0)).row();
    return rows;
}

void addRow(QStandardItemModel& m, const QString& a, const QString& b, const QString& other, int at = -1)
{
    const QList<QStandardItem*> items{new QStandardItem(a), new QStandardItem(b), new QStandardItem(other)};
    if (at < 0)
        m.appendRow(items);
    else
        m.insertRow(at, items);
}

} // namespace

TEST(ContainsFilter, FollowsEveryChangeOfItsModel)
{
    QStandardItemModel m;
    addRow(m, QStringLiteral("阿莫西林"), QStringLiteral("AMXL"), QStringLiteral("ab"));
    addRow(m, QStringLiteral("头孢"), QStringLiteral("tb"), QStringLiteral("AMX"));   // only an unsearched cell
    addRow(m, QStringLiteral("ΣΟΦΙΑ"), QStringLiteral("xa"), QStringLiteral(""));     // case beyond ASCII
    addRow(m, QStringLiteral("Amx片"), QStringLiteral("ql"), QStringLiteral(""));
    const QList<int> searched{0, 1};
    ContainsFilter f(searched);
    f.setSourceModel(&m);

    const auto check = [&](const char* step, const QString& text) {
        SCOPED_TRACE(step);
        f.setText(text);
        EXPECT_EQ(shown(f), passing(m, searched, text));
    };
    check("first look", QStringLiteral("amx"));
    EXPECT_EQ(f.rowCount(), 2);
    check("letter case beyond ASCII", QStringLiteral("σοφ"));
    EXPECT_EQ(f.rowCount(), 1);
    check("no match across two cells", QStringLiteral("xlt"));
    check("two cells joined", QStringLiteral("林amx"));
    EXPECT_EQ(f.rowCount(), 0);

    f.setText(QStringLiteral("amx"));
    m.item(1, 1)->setText(QStringLiteral("AMX2"));
    EXPECT_EQ(shown(f), passing(m, searched, QStringLiteral("amx"))) << "a cell changed";
    check("a cell changed, filtered again", QStringLiteral("amx2"));

    f.setText(QStringLiteral("amx"));
    addRow(m, QStringLiteral("amx新"), QStringLiteral(""), QStringLiteral(""), 1);
    check("a row put in before others", QStringLiteral("amx"));
    m.removeRow(0);
    check("the first row taken out", QStringLiteral("amx"));
    addRow(m, QStringLiteral("末尾amx"), QStringLiteral(""), QStringLiteral(""));
    check("a row added at the end", QStringLiteral("amx"));
    m.moveRow({}, 3, {}, 0);
    check("a row moved", QStringLiteral("amx"));
    m.sort(0);
    check("sorted", QStringLiteral("amx"));

    m.clear();
    addRow(m, QStringLiteral("全新"), QStringLiteral("QX"), QStringLiteral(""));
    addRow(m, QStringLiteral("amx全新"), QStringLiteral(""), QStringLiteral(""));
    check("the model reset", QStringLiteral("amx"));
    check("blank text", QStringLiteral("  "));
    EXPECT_EQ(f.rowCount(), 2);
}

// The rows of a RowsModel read ahead, then replaced, changed in place or
// read in pages.
TEST(ContainsFilter, FollowsTheRowsOfARowsModel)
{
    RowsModel rows(QList<ColumnSpec>{{"YPMC", "药品名称"}, {"DM", "代码"}});
    const QStringList fields{"YPMC", "DM"};
    rows.setRows(fields, {{QStringLiteral("甲片"), QStringLiteral("JP")}, {QStringLiteral("乙片"), QStringLiteral("YP")}});
    ContainsFilter f({0, 1});
    f.setSourceModel(&rows);
    // Read ahead of the text, as a waiting window does.
    EXPECT_TRUE(f.prepare(1)) << "a row left";
    EXPECT_FALSE(f.prepare(5));
    f.setText(QStringLiteral("jp"));
    EXPECT_EQ(shown(f), QList<int>{0});

    rows.setValue(1, QStringLiteral("DM"), QStringLiteral("JP2"));
    f.setText(QStringLiteral("jp"));
    EXPECT_EQ(shown(f), (QList<int>{0, 1}));

    rows.setRows({{QStringLiteral("丙片"), QStringLiteral("BP")}, {QStringLiteral("丁片"), QStringLiteral("jp")}});
    f.setText(QStringLiteral("JP"));
    EXPECT_EQ(shown(f), QList<int>{1});

    // Paged rows: the text reads them all before it filters.
    class Pages : public RowPages {
    public:
        QList<QVariantList> next(int limit) override
        {
            QList<QVariantList> out;
            while (at_ < 250 && (limit < 0 || out.size() < limit)) {
                out << QVariantList{QStringLiteral("第%1片").arg(at_), at_ % 50 == 0 ? QStringLiteral("JP") : QStringLiteral("X")};
                ++at_;
            }
            return out;
        }
        bool done() const override { return at_ >= 250; }
        QStringList fields() const override { return {"YPMC", "DM"}; }

    private:
        int at_ = 0;
    };
    f.setText({});
    rows.loadPaged(std::make_unique<Pages>(), 100, 100);
    ASSERT_EQ(f.rowCount(), 100);
    f.setText(QStringLiteral("jp"));
    EXPECT_EQ(shown(f), (QList<int>{0, 50, 100, 150, 200}));
}
