// The till, the registration desk and the doctor station on a 1024 × 768
// screen, filled with a real visit: every header and money field and every
// footer cell shows its whole text.
#include "charging/TForm_MZSF.h"
#include "charging/Refund.h"
#include "charging/TForm_MZTF.h"
#include "charging/TillLines.h"
#include "db/EmptyDate.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/TForm_CFLR.h"
#include "doctor/TForm_HLYY.h"
#include "charging/TForm_DRCFH.h"
#include "pharmacy/TForm_HZXX_FY.h"
#include "pharmacy/TForm_XQKCYJ.h"
#include "pharmacy/TForm_YFFY.h"
#include "pharmacy/TForm_YPRK.h"
#include "queries/TForm_CFCX.h"
#include "pharmacy/TForm_YPTH.h"
#include "pharmacy/TForm_YPPD.h"
#include "pharmacy/TForm_YPTJ.h"
#include "registration/TForm_MZGH.h"
#include "reports/ReportOutput.h"
#include "registration/TForm_GMS.h"
#include "safety/PatientSafety.h"
#include "safety/RuleStore.h"
#include "startup/LoginContext.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"
#include "support/WindowChecks.h"
#include "ui/GridFooter.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QStyleOption>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// The style options of a widget, as the widget paints itself with them.
struct LineEditOption : QLineEdit {
    // initStyleOption is protected. Naming it through this derived class is allowed, and the
    // pointer obtained belongs to QLineEdit, so it can be called on any line edit; no
    // LineEditOption object is ever made.
    static QStyleOptionFrame of(const QLineEdit* e)
    {
        QStyleOptionFrame o;
        (e->*&LineEditOption::initStyleOption)(&o);
        return o;
    }
};
struct ComboOption : QComboBox {
    // The same way in to a protected method, for the option type a combo box fills.
    static QStyleOptionComboBox of(const QComboBox* c)
    {
        QStyleOptionComboBox o;
        (c->*&ComboOption::initStyleOption)(&o);
        return o;
    }
};

// Pixels a line edit has for its text: the style's contents rectangle less
// the text margins and the 2 pixels the edit keeps either side.
int roomOf(const QLineEdit* e)
{
    const QStyleOptionFrame o = LineEditOption::of(e);
    // The 4 is 2 pixels on either side: a contents rectangle of 100 with no text margins leaves 96
    // for the text.
    return e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e).marginsRemoved(e->textMargins()).width() - 4;
}

// Pixels a closed list has for its current text: the edit field less the
// pixel its label keeps either side.
int roomOf(const QComboBox* c)
{
    const QStyleOptionComboBox o = ComboOption::of(c);
    return c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width() - 2;
}

bool insideList(const QWidget* w)
{
    // Starts at the parent, so a list is not inside itself. Editors within a list are left out of
    // the field checks; their cells are measured by clippedColumns.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}

// The caption of a field (its label's text, also for the line edit inside a
// list or date box), else its class.
QString nameOf(const QWidget* w)
{
    // Searches the whole top-level window, since a label is usually a sibling and not a parent of
    // its field. The first label that fits wins.
    for (const QLabel* l : w->window()->findChildren<QLabel*>())
        if (l->buddy() && (l->buddy() == w || l->buddy()->isAncestorOf(w)))
            return l->text();
    return QString::fromLatin1(w->metaObject()->className());
}

// Every shown field and footer cell of the window whose text is wider than
// the room it has, as "name 'text' needs n, has m".
QStringList clipped(QWidget* window)
{
    QStringList out;
    // A text exactly as wide as its room passes. Each misfit is added to the list, so one run
    // reports them all.
    auto check = [&](const QWidget* w, const QString& text, int room) {
        const int needed = w->fontMetrics().horizontalAdvance(text);
        if (needed > room)
            out << QStringLiteral("%1 '%2' needs %3, has %4").arg(nameOf(w), text).arg(needed).arg(room);
    };
    // isVisibleTo leaves out fields on tab pages not in front, so a caller has to bring a page
    // forward to have it checked. displayText is what is painted, which can differ from the stored
    // text.
    for (const QLineEdit* e : window->findChildren<QLineEdit*>())
        if (e->isVisibleTo(window) && !insideList(e))
            check(e, e->displayText(), roomOf(e));
    // An editable combo box is skipped here because its inner line edit has already been measured
    // by the loop above.
    for (const QComboBox* c : window->findChildren<QComboBox*>())
        if (c->isVisibleTo(window) && !c->isEditable() && !insideList(c))
            check(c, c->currentText(), roomOf(c));
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        const auto* f = dynamic_cast<const GridFooter*>(child); // GridFooter has no meta-object of its own
        if (!f || !f->isVisibleTo(window))
            continue;
        // Footer cells line up with the grid's columns, so the grid's model gives their number.
        // Empty cells have nothing to clip.
        for (int col = 0; col < f->grid()->model()->columnCount(); ++col)
            if (!f->text(col).isEmpty())
                check(f, f->text(col), f->cellRect(col).width());
    }
    return out;
}

// Shows the window at its own size and on a 1024 × 768 screen; the window
// must fit that screen and clip nothing at either size.
void expectWholeTexts(QWidget& w, const std::function<void()>& fill)
{
    w.show();
    // In a helper, ASSERT returns from the helper only: the calling test goes on, with fill()
    // never run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Filled after showing, so the texts meet a window already laid out, and commands in fill()
    // act on a visible one.
    fill();
    // Both sizes are fixed before the first resize, so the first pass is the window's own size
    // after filling.
    for (const QSize size : {w.size(), QSize(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w.resize(size);
        QTest::qWait(20);
        // Qt does not shrink a window below its minimum size. One that needs 1100 pixels stays at
        // 1100 when asked for 1024, and that shows here.
        EXPECT_LE(w.width(), size.width());
        EXPECT_LE(w.height(), size.height());
        const QStringList bad = clipped(&w);
        EXPECT_TRUE(bad.isEmpty()) << bad.join(QStringLiteral("\n")).toStdString();
    }
}

// The columns of a list that are cut off: a column not shown or past the
// visible width (only reached by scrolling), a title or a cell wider than its
// column, a title of more lines than the header is high, as "title: …".
// Cells and titles keep the margins the style paints them with. With names,
// only the columns of those titles (a title's lines joined) count, and each
// must be there.
QStringList clippedColumns(const QTableView* v, const QStringList& names = {})
{
    QStringList out;
    const QAbstractItemModel* m = v->model();
    const QHeaderView* header = v->horizontalHeader();
    // Both sides of a cell: a frame margin of 2 gives 2 * (2 + 1) = 6 pixels that the text cannot
    // use.
    const int cellMargin = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1);
    const int titleMargin = 2 * v->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Starts with all the names asked for and loses each one found. What is left at the end is
    // reported, so a misspelt or renamed title cannot pass unnoticed.
    QStringList missing = names;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        // Titles may be broken over lines; they are compared joined, so callers write them in one
        // piece.
        const QString joined = QString(title).remove(QLatin1Char('\n'));
        if (!names.isEmpty() && !names.contains(joined))
            continue;
        missing.removeAll(joined);
        // A hidden column is a fault only when it was asked for by name. Without names it is
        // passed over, since the call then concerns the columns on show.
        if (v->isColumnHidden(c)) {
            if (!names.isEmpty())
                out << QStringLiteral("%1: hidden").arg(joined);
            continue;
        }
        const int width = v->columnWidth(c);
        // Positions are relative to the viewport: below 0 means scrolled off to the left. A column
        // at 700 that is 80 wide ends at 780 and is cut off in a viewport of 760; ending exactly
        // at the edge is fine.
        if (v->columnViewportPosition(c) < 0 || v->columnViewportPosition(c) + width > v->viewport()->width())
            out << QStringLiteral("%1: at %2 to %3 of %4").arg(joined).arg(v->columnViewportPosition(c))
                       .arg(v->columnViewportPosition(c) + width).arg(v->viewport()->width());
        const QStringList lines = title.split(QLatin1Char('\n'));
        // Lines of a title stand below each other, so each is measured by itself; the widest
        // decides.
        for (const QString& line : lines)
            if (header->fontMetrics().horizontalAdvance(line) + titleMargin > width)
                out << QStringLiteral("%1: title needs more than %2").arg(joined).arg(width);
        // The number of lines times the font's height must fit into the header, or the last line
        // is cut off.
        if (header->isVisible() && lines.size() * header->fontMetrics().height() > header->height())
            out << QStringLiteral("%1: %2 title lines in a header %3 high").arg(joined).arg(lines.size()).arg(header->height());
        // Goes through every row of the model, including rows below the visible part, so a wide
        // text far down counts as well.
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString text = m->index(r, c).data().toString();
            if (v->fontMetrics().horizontalAdvance(text) + cellMargin > width)
                out << QStringLiteral("%1: '%2' needs more than %3").arg(joined, text).arg(width);
        }
    }
    for (const QString& name : missing)
        out << QStringLiteral("%1: no such column").arg(name);
    return out;
}

// The named columns of each list, checked with the window at that size and
// the list scrolled to its start.
void expectColumnsAt(QWidget& w, const std::vector<std::pair<const QTableView*, QStringList>>& lists,
                     const QSize& size = QSize(1024, 768))
{
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    w.resize(size);
    // The resize takes effect on the columns through events, so the loop is given a moment before
    // anything is measured.
    QTest::qWait(20);
    for (const auto& [v, names] : lists) {
        SCOPED_TRACE(names.join(QLatin1Char(',')).toStdString());
        // An empty list of names would check all the columns on show instead of none.
        const QStringList bad = clippedColumns(v, names);
        EXPECT_TRUE(bad.isEmpty()) << bad.join(QStringLiteral("\n")).toStdString();
    }
}

// Common ground of the tests below: a doctor's and a cashier's login on the test database, and a
// recorder for messages. Several tests use the recorder to show that filling a window raised none,
// or to print what was said when a step fails.
class WindowFit : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        doctor = zorvel::test::doctorOn(db());
        cashier = zorvel::test::cashierOn(db());
    }
    LoginContext doctor, cashier;
    MessageRecorder rec;
};

// Long values shared by the tests, so that the same texts press on the fields of different
// windows. Stored allergies are also looked up by this name and telephone, so the tests have to
// use the same constants on both sides.
const QString kName = QStringLiteral("欧阳诸葛晓明");
const QString kAddress = QStringLiteral("南京市鼓楼区中山北路128号");
const QString kIdNumber = QStringLiteral("32010619800101123X");
const QString kTel = QStringLiteral("13912345678");

TEST_P(WindowFit, TillShowsWholeAmounts)
{
    // Worked out: 2.45 * 10 + 3.0812 * 4 = 36.8248, shown as 36.82, and 100 less that is 63.18. In
    // the last case 98654.321 + 0.995 = 98655.316 shows as 98655.32 and leaves 1344.68 of 100000.
    struct Case {
        std::vector<std::pair<double, double>> lines; // price, quantity
        const char* received;
        const char* total;
        const char* change;
    } const cases[] = {
        {{{2.45, 10}, {3.0812, 4}}, "100", "36.82", "63.18"},
        {{{19.9, 1}}, "20", "19.90", "0.10"},
        {{{986.54321, 100}, {0.995, 1}}, "100000", "98655.32", "1344.68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // A new till for each case, so neither lines nor change carry over from the one before.
        TForm_MZSF w(cashier);
        expectWholeTexts(w, [&] {
            w.startClicked();
            // A reference to the window's own header: these values go past its boxes. tookOver(),
            // called once header and lines are both in, is the step that follows such outside
            // changes.
            TillHeader& h = w.header();
            h.name = kName;
            h.setSex(QStringLiteral("男"));
            h.ageYears = QStringLiteral("67");
            h.ageMonths = QStringLiteral("11");
            h.weight = QStringLiteral("72.5");
            h.address = kAddress;
            h.tel = kTel;
            h.diagnosis = QStringLiteral("上呼吸道感染");
            h.doctor = QStringLiteral("周明远");
            h.department = QStringLiteral("内科");
            h.visitNumber = QStringLiteral("20250001");
            h.idNumber = kIdNumber;
            // The line amount is the plain product, not rounded: 3.0812 * 4 goes in as 12.3248.
            // Rounding lines first would give 12.32 and could move a total by a cent.
            for (const auto& [price, quantity] : c.lines)
                w.lines()->addLine({{"MZID", h.visitNumber}, {"SFXM", "阿莫西林胶囊"}, {"FYLX", "中西药费"},
                                    {"JZKS", "内科"}, {"ZXKS", "西药房"}, {"DJ", price}, {"SL", quantity},
                                    {"SUMJE", price * quantity}, {"MainDoctor", "周明远"}, {"CreateDate", nowStamp()}});
            w.tookOver();
            // setText does not emit editingFinished, so the step that follows leaving the box is
            // called outright.
            w.receivedBox()->setText(QString::fromLatin1(c.received));
            w.receivedLeft();
        });
        // Read after both sizes have been tried, so the amounts are also seen to survive the
        // resizing.
        EXPECT_EQ(w.totalBox()->text(), QString::fromLatin1(c.total));
        EXPECT_EQ(w.changeBox()->text(), QString::fromLatin1(c.change));
        EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
    }
}

TEST_P(WindowFit, RegistrationDesk)
{
    TForm_MZGH w(cashier);
    expectWholeTexts(w, [&] {
        // The desk is started before its fields are filled, as an operator would do.
        w.startClicked();
        w.lineEdit(TForm_MZGH::Field::Name)->setText(kName);
        w.lineEdit(TForm_MZGH::Field::Years)->setText(QStringLiteral("67"));
        w.lineEdit(TForm_MZGH::Field::Months)->setText(QStringLiteral("11"));
        w.lineEdit(TForm_MZGH::Field::Fee)->setText(QStringLiteral("12.50"));
        w.lineEdit(TForm_MZGH::Field::IdNumber)->setText(kIdNumber);
        w.lineEdit(TForm_MZGH::Field::Tel)->setText(kTel);
        w.lineEdit(TForm_MZGH::Field::Address)->setText(kAddress);
        // Choosing the index that is already current emits no change signal, so the doctors are
        // refilled by a direct call.
        w.departmentBox()->setCurrentIndex(0);
        w.refillDoctors();
    });
    // The test never enters a visit number; finding one shows that the window supplied it.
    EXPECT_FALSE(w.lineEdit(TForm_MZGH::Field::VisitNumber)->text().isEmpty());
    EXPECT_GT(w.doctorBox()->count(), 0);
}

// A patient with long texts in the header, and two lines of large amounts.
void fillStation(TForm_CFLR& w, bool western)
{
    // Boxes are found by their captions, so a caption changed in the window must be changed here
    // too.
    for (auto [caption, text] : {std::pair{"姓名", kName}, std::pair{"年龄", QStringLiteral("67")},
                                 std::pair{"月", QStringLiteral("11")}, std::pair{"体重", QStringLiteral("72.5")},
                                 std::pair{"身份证号", kIdNumber}, std::pair{"住址", kAddress},
                                 std::pair{"电话", kTel}, std::pair{"诊断", QStringLiteral("上呼吸道感染")},
                                 std::pair{"就诊号", QStringLiteral("20250001")},
                                 std::pair{"挂号预约时间", QStringLiteral("2025-05-18")}})
        w.headerBox(QString::fromUtf8(caption))->setText(text);
    PrescriptionLines& l = *w.lines();
    using F = PrescriptionLines::Field;
    struct Line {
        const char* name;
        double price;
        const char* quantity; // Western: the quantity; herbs: grams a dose
    };
    const std::vector<Line> lines = western
        ? std::vector<Line>{{"阿莫西林胶囊", 2.675, "12"}, {"注射用头孢曲松钠", 386.6667, "3"}}
        : std::vector<Line>{{"黄芪", 0.0875, "15"}, {"当归", 0.2867, "12"}};
    int row = 0;
    for (const Line& line : lines) {
        // The drug goes into its line before the quantity, which is then set through the model in
        // the edit role, as a cell editor does it.
        l.takeDrug(row, zorvel::test::makeDrug(QString::fromUtf8(line.name), line.price,
                                               western ? QStringLiteral("西药") : QStringLiteral("中草药")));
        // Western lines take the whole quantity, herbal lines the amount of one dose. As an ASSERT
        // in a helper, a refused value ends the filling but not the calling test.
        ASSERT_TRUE(l.setData(l.index(row, l.column(western ? F::SL : F::YCJL)), QString::fromLatin1(line.quantity),
                              Qt::EditRole));
        // The next row comes from the model and is not counted here; the Western call needs the
        // row being left, the herbal one does not.
        row = western ? l.nextWesternLine(row) : l.nextHerbalLine();
    }
    // The doses multiply every herbal line: 15 g becomes 105 g and 12 g becomes 84 g, so 9.1875 +
    // 24.0828 = 33.2703, which the footer shows as 33.27.
    if (!western)
        l.setDosesAndWay(7, QStringLiteral("水煎服"));
}

TEST_P(WindowFit, DoctorStationBothModes)
{
    for (const bool western : {true, false}) {
        SCOPED_TRACE(western ? "西医" : "中医");
        TForm_CFLR w(doctor, western ? QStringLiteral("西医") : QStringLiteral("中医"));
        expectWholeTexts(w, [&] { fillStation(w, western); });
        const QStringList names = western
            ? QStringList{"西医处方内容", "规格", "用药方式", "执行频率", "一次剂量", "剂量单位", "领用总量", "总量单位", "单价", "金额"}
            : QStringList{"中医处方内容", "规格", "一次剂量", "剂量单位", "单价", "金额"};
        // The drug list names its price differently in the two modes, so the expected title has to
        // follow the mode.
        expectColumnsAt(w, {{w.grid(), names}, {w.drugView(), {"药品名称", "数量", western ? "拆分后单价" : "单价"}}});
        // 32.1 + 1160.0001; 7 doses of 105 g at 0.0875 and 84 g at 0.2867.
        EXPECT_EQ(w.footer()->text(w.lines()->column(PrescriptionLines::Field::JE)),
                  western ? QStringLiteral("1192.10") : QStringLiteral("33.27"));
    }
}

// The program's font (look::apply), larger than the test program's, while
// it lives.
class ProgramFont {
public:
    // The old font is saved in the initialiser, before the body replaces it. The setting is
    // program-wide, so without the restoring destructor the tests that run later would be measured
    // in this font.
    ProgramFont()
        : saved_(QApplication::font())
    {
        QApplication::setFont(look::font());
    }
    ~ProgramFont() { QApplication::setFont(saved_); }
    // Not copyable: each copy would restore the font when it ends, the first of them too early.
    ProgramFont(const ProgramFont&) = delete;
    ProgramFont& operator=(const ProgramFont&) = delete;

private:
    QFont saved_;
};

// In the program's font, on a 1024 × 768 screen and in the window maximised
// there (the window manager's frame and panel leave it 1016 × 720): every
// column of the prescription grid shows whole without scrolling sideways.
// Once the lines need a vertical scroll bar, the name gives way and every
// other column stays in view.
TEST_P(WindowFit, DoctorStationGridsInTheProgramFont)
{
    // Declared before the windows, so they are built in this font and are gone before it is put
    // back.
    const ProgramFont font;
    for (const bool western : {true, false}) {
        SCOPED_TRACE(western ? "西医" : "中医");
        TForm_CFLR w(doctor, western ? QStringLiteral("西医") : QStringLiteral("中医"));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        fillStation(w, western);
        // All titles are collected and asked for by name, which makes a hidden column a fault; a
        // call without names would pass over it.
        QStringList every;
        for (int c = 0; c < w.lines()->columnCount(); ++c)
            every << w.lines()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().remove(QLatin1Char('\n'));
        std::vector<std::pair<const QTableView*, QStringList>> lists = {{w.grid(), every}};
        // The herbal station's drug list keeps its prices in view beside the
        // lines.
        if (!western)
            lists.push_back({w.drugView(), {"代码", "拼音码", "药品名称", "数量", "单价"}});
        // The full screen and the smaller area of a maximised window are both tried, with the few
        // lines that fit without a vertical bar.
        for (const QSize size : {QSize(1024, 768), QSize(1016, 720)})
            expectColumnsAt(w, lists, size);

        PrescriptionLines& l = *w.lines();
        // Starts at the last line present, fills it, and moves to the line the model hands out,
        // until there are 40.
        for (int row = l.count() - 1; l.count() < 40;) {
            l.takeDrug(row, zorvel::test::makeDrug(QStringLiteral("阿莫西林胶囊"), 2.675));
            row = western ? l.nextWesternLine(row) : l.nextHerbalLine();
        }
        // The titles were collected in column order, so a column's number is also its place in
        // this list. The name column is taken out because it may be squeezed once the bar takes
        // its width.
        every.removeAt(l.column(PrescriptionLines::Field::CFLR));
        expectColumnsAt(w, {{w.grid(), every}}, QSize(1016, 720));
        // Without the bar the check above would prove nothing about the narrower grid.
        EXPECT_TRUE(w.grid()->verticalScrollBar()->isVisible());
    }
}

// Stock-in and supplier returns with long names, large amounts and a whole
// time stamp in their fields.
TEST_P(WindowFit, StockDocuments)
{
    const QString drug = QStringLiteral("阿莫西林克拉维酸钾分散片");
    const QString supplier = QStringLiteral("国药控股南京医药有限公司");
    {
        using F = StockIn::Field;
        TForm_YPRK w(cashier);
        expectWholeTexts(w, [&] {
            // Started first, and only then are the boxes written to, in both windows.
            w.startClicked();
            // The figures agree with each other: 1888.00 / 120 = 15.73 for a single piece, 1000 *
            // 120 = 120000 pieces and 1000 * 1888.00 = 1888000.00. The amount is therefore as wide
            // as such a document would really show.
            const std::pair<F, QString> texts[] = {
                {F::Name, drug},        {F::Spec, QStringLiteral("0.2285g*12片")}, {F::PurchaseUnit, QStringLiteral("盒")},
                {F::RetailUnit, QStringLiteral("片")}, {F::Supplier, supplier},       {F::PurchasePrice, QStringLiteral("1234.56")},
                {F::RetailPrice, QStringLiteral("1888.00")}, {F::SplitRatio, QStringLiteral("120")},
                {F::SplitRetailPrice, QStringLiteral("15.73")}, {F::Quantity, QStringLiteral("1000")},
                {F::SplitQuantity, QStringLiteral("120000")}, {F::Amount, QStringLiteral("1888000.00")},
                {F::Number, QStringLiteral("1000000")}, {F::Lot, QStringLiteral("20261231-AB")},
                {F::Expiry, QStringLiteral("2028-12-31")}};
            for (const auto& [f, text] : texts)
                w.box(f)->setText(text);
        });
    }
    {
        using F = SupplierReturn::Field;
        TForm_YPTH w(cashier);
        expectWholeTexts(w, [&] {
            w.startClicked();
            // Again consistent: 120000 pieces at 10.29 make 1234800.00. The expiry box gets words
            // instead of a date, as it must have room for those too.
            const std::pair<F, QString> texts[] = {
                {F::Name, drug},        {F::Spec, QStringLiteral("0.2285g*12片")}, {F::PurchaseUnit, QStringLiteral("盒")},
                {F::RetailUnit, QStringLiteral("片")}, {F::Supplier, supplier},   {F::SplitPurchasePrice, QStringLiteral("10.29")},
                {F::RetailPrice, QStringLiteral("1888.00")}, {F::SplitRatio, QStringLiteral("120")},
                {F::SplitRetailPrice, QStringLiteral("15.7333")}, {F::OnHand, QStringLiteral("120000")},
                {F::Quantity, QStringLiteral("120000")}, {F::Amount, QStringLiteral("1234800.00")},
                {F::Number, QStringLiteral("1000000")}, {F::Lot, QStringLiteral("20261231-AB")},
                {F::Expiry, QStringLiteral("效期未登记")}};
            for (const auto& [f, text] : texts)
                w.box(f)->setText(text);
        });
    }
}

// 效期与库存预警 with long names and large quantities: its lists' columns up
// to the amounts whole at 1024 × 768, its footers and boxes unclipped.
TEST_P(WindowFit, ExpiryWarnings)
{
    const QString drug = QStringLiteral("阿莫西林克拉维酸钾分散片");
    // 400 days back from the day of the run, so the lot is past its date whenever the test runs.
    const QString day = QDate::currentDate().addDays(-400).toString(QStringLiteral("yyyy-MM-dd"));
    // Both rows are written before the window is made, since the test asks for no fresh read
    // afterwards.
    db().exec(QStringLiteral("INSERT INTO MZ_YF (YPMC, GG, LSDW, GRDJCFH, YPFL, CFHSL, PH, YXQ) VALUES (?, ?, '片', 10.2857, "
                             "'中成药', 120000, '20261231-ABCDEFGH', ?)"),
              {drug, QStringLiteral("0.2285g*12片"), day + QStringLiteral(" 00:00:00")});
    db().exec(QStringLiteral("INSERT INTO MZ_YD (YPMC, GG, LSDW, YPFL, KCXX) VALUES (?, '0.2285g*12片', '片', '中成药', 1000000)"),
              {drug + QStringLiteral("（儿童装）")});
    TForm_XQKCYJ w(cashier);
    // Nothing to fill in: the window is checked with what it shows on opening.
    expectWholeTexts(w, [] {});
    expectColumnsAt(w, {{w.lotsGrid(), {"状态", "药品名称", "规格", "批号", "有效期", "剩余天数", "数量", "成本金额"}}});
    // The second list lies on another page and has to be brought to the front before its widths
    // mean anything.
    w.pages()->setCurrentIndex(1);
    expectColumnsAt(w, {{w.drugsGrid(), {"状态", "药品名称", "规格", "可用数量", "过期数量", "库存下限", "药品分类"}}});
}

// The refund list at 1024 × 768: every column, the amount and whether it
// is refunded included, shows whole without scrolling, for a refunded
// prescription beside a large open one.
TEST_P(WindowFit, RefundListShowsAmountsAndRefunds)
{
    zorvel::test::VisitFlow flow(db());
    const Drug dear = zorvel::test::makeDrug(QStringLiteral("注射用头孙曲松钠"), 386.6667);
    const Drug cheap = zorvel::test::makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
    zorvel::test::addStock(db(), dear, 1000);
    zorvel::test::addStock(db(), cheap, 1000);
    PrescriptionHeader h = zorvel::test::VisitFlow::patient(kName);
    // Both prescriptions use the same header and so belong to one visit. That lets a single charge
    // cover them and a single query list them, while the refund touches only the first.
    const QString refunded = flow.western(h, {{cheap, 12}});
    const QString dearOne = flow.western(h, {{dear, 300}});
    // The charge has to come first, as only a charged prescription can be refunded.
    ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    ASSERT_EQ(Refund::refund(flow.till, h.visitNumber, refunded).outcome, Refund::Outcome::Refunded);

    TForm_MZTF w(cashier);
    expectWholeTexts(w, [&] {
        w.visitBox()->setText(h.visitNumber);
        w.queryClicked();
    });
    // Ends the test here if a prescription is absent, before the comparison of single cells.
    ASSERT_EQ(w.prescriptionList()->model()->rowCount(), 2);
    QStringList rows;
    const QAbstractItemModel* m = w.prescriptionList()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        // Columns are picked by title but joined in the model's order, so the expected texts rely
        // on number, amount and refund state following each other in that order.
        for (int c = 0; c < m->columnCount(); ++c)
            if (const QString title = m->headerData(c, Qt::Horizontal).toString();
                title == QStringLiteral("处方号") || title == QStringLiteral("金额") || title == QStringLiteral("退费状态"))
                cells << m->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    // Both sides are sorted, so the order in which the list shows the two prescriptions does not
    // matter. The amounts are 12 * 0.8 = 9.60 and 300 * 386.6667 = 116000.01.
    rows.sort();
    QStringList expected{refunded + QStringLiteral("|9.60|已退费"), dearOne + QStringLiteral("|116000.01|未退费")};
    expected.sort();
    EXPECT_EQ(rows, expected);
    for (const QSize size : {QSize(1024, 768), w.size()}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w.resize(size);
        QTest::qWait(20);
        // No names given: every column on show has to fit.
        const QStringList bad = clippedColumns(w.prescriptionList());
        EXPECT_TRUE(bad.isEmpty()) << bad.join(QStringLiteral("\n")).toStdString();
    }
}

// A list of the window whose model is m.
const QTableView* listOf(const QWidget& w, const QAbstractItemModel* m)
{
    // Compares the model itself, so a list that shows it through a proxy model would not be found.
    for (const QTableView* v : w.findChildren<QTableView*>())
        if (v->model() == m)
            return v;
    // Records a failure without leaving the caller, so callers must check for null before they use
    // the list.
    ADD_FAILURE() << "no list of that model";
    return nullptr;
}

// The dispensing window, the till's prescription picker and the
// prescription query at 1024 × 768, each with a herbal prescription of
// large amounts: the columns staff read there show whole without scrolling.
TEST_P(WindowFit, PharmacyTillAndQueryListsShowTheirColumns)
{
    zorvel::test::VisitFlow flow(db());
    const Drug herb = zorvel::test::makeDrug(QStringLiteral("炙甘草"), 386.6667, QStringLiteral("中草药"));
    const Drug tablet = zorvel::test::makeDrug(QStringLiteral("注射用头孢曲松钠"), 386.6667);
    zorvel::test::addStock(db(), herb, 100000);
    zorvel::test::addStock(db(), tablet, 1000);
    PrescriptionHeader h = zorvel::test::VisitFlow::patient(kName);
    const QString herbal = flow.herbal(h, {{herb, 15}, {herb, 12}}, 14);
    const QString western = flow.western(h, {{tablet, 300}});
    ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    // Refunding the Western prescription gives the query window below an operator and a time to
    // show in its refund columns; the herbal one stays open for the pharmacy.
    ASSERT_EQ(Refund::refund(flow.till, h.visitNumber, western).outcome, Refund::Outcome::Refunded);
    // A second patient whose prescription is not charged, because the till's picker is to find one
    // still to be paid.
    PrescriptionHeader open = zorvel::test::VisitFlow::patient(QStringLiteral("司马未收"));
    flow.western(open, {{tablet, 300}}); // left for the till

    {
        SCOPED_TRACE("药房发药");
        LoginContext pharmacist = flow.till;
        pharmacist.medOffice = QStringLiteral("药房");
        TForm_YFFY w(pharmacist);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        bool found = false;
        // Arranged before the click: the picker opens during the click, and the code after it runs
        // only once the picker has closed.
        zorvel::test::whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
            const QAbstractItemModel* m = p->list()->model();
            for (int r = 0; r < m->rowCount() && !found; ++r)
                if (m->index(r, 1).data().toString() == herbal) {
                    found = true;
                    // The click is aimed at the cell in column 4 of the matching row, while the
                    // match itself is made on column 1. The loop stops at the first match, as the
                    // double click may close the picker.
                    const QRect cell = p->list()->visualRect(m->index(r, 4));
                    QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, {}, cell.center());
                    QTest::mouseDClick(p->list()->viewport(), Qt::LeftButton, {}, cell.center());
                }
            // With no match the picker is dismissed, otherwise the click that opened it would not
            // return; the failure is then reported by the ASSERT on found.
            if (!found)
                p->reject();
        });
        w.pickButton()->click();
        ASSERT_TRUE(found);
        ASSERT_EQ(w.lineGrid()->model()->rowCount(), 2);
        expectColumnsAt(w, {{w.lineGrid(), {"处方内容", "单价", "金额", "中药副数", "领用总量"}}});
    }
    {
        SCOPED_TRACE("调入处方号");
        TForm_MZSF till(cashier);
        till.startClicked();
        // The picker works on the header, lines and detail of the till window above, so that
        // window is declared first and outlives it.
        TForm_DRCFH w(cashier, till.header(), *till.lines(), *till.drugDetail());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // An hour to either side of now, wide enough to take in the prescription just written.
        w.fromBox()->setText(stampText(QDateTime::currentDateTime().addSecs(-3600)));
        w.toBox()->setText(stampText(QDateTime::currentDateTime().addSecs(3600)));
        w.queryClicked();
        const QAbstractItemModel* visits = w.visits()->model();
        // The visit is made current by its number in column 0; the open lines asserted next are
        // those of the current visit.
        for (int r = 0; r < visits->rowCount(); ++r)
            if (visits->index(r, 0).data().toString() == open.visitNumber)
                w.visits()->setCurrentIndex(visits->index(r, 0));
        ASSERT_EQ(w.openLines()->rowCount(), 1);
        const QTableView* openList = listOf(w, w.openLines());
        ASSERT_TRUE(openList);
        // The drug lines are empty of this prescription until the preview is asked for, so their
        // count is tested only after it.
        w.previewLines();
        ASSERT_EQ(w.prescriptionLines()->rowCount(), 1);
        const QTableView* drugList = listOf(w, w.prescriptionLines());
        ASSERT_TRUE(drugList);
        expectColumnsAt(w, {{openList, {"姓名", "门诊处方号", "收费项目", "单价", "数量", "金额"}},
                                {drugList, {"处方内容", "一次剂量", "领用总量", "单价", "金额"}}});
    }
    {
        SCOPED_TRACE("处方查询");
        TForm_CFCX w(flow.till);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Only the end is moved, an hour ahead, so rows written after the window opened its range
        // are still inside it.
        w.toBox()->setText(stampText(QDateTime::currentDateTime().addSecs(3600)));
        w.queryClicked();
        ASSERT_GE(w.lineList()->model()->rowCount(), 2);
        expectColumnsAt(w, {{w.lineList(), {"处方号", "姓名", "收费项目", "金额", "退费操作员", "退费时间"}}});
    }
}

// The stock take with a long name, lot and a count of six figures, its
// variance at cost and retail; a price change of the same drug with its
// history: every field and every column in view.
TEST_P(WindowFit, StockTakeAndPriceChange)
{
    const LoginContext pharmacist = zorvel::test::loggedIn(db(), QStringLiteral("吴立群"), QStringLiteral("药房"));
    Drug d = zorvel::test::makeDrug(QStringLiteral("阿莫西林克拉维酸钾分散片"), 386.6667);
    d.gg = QStringLiteral("0.2285g*12片");
    // The row's key is kept, so that the update below gives lot and expiry to exactly this batch.
    const QVariant rid = zorvel::test::addStock(db(), d, 120000);
    db().exec(QStringLiteral("UPDATE MZ_YF SET PH = '20260315-A01', YXQ = '2096-02-29 00:00:00' WHERE RID = ?"), {rid});
    // The dictionary entry is made from the same Drug as the batch, so the price change finds both
    // under one name and specification. The values are bound by position and must stay in the
    // order of the columns.
    db().exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC, GG, GRDW, RKDW, LSDW, CFL, GRDJ, GRDJCFH, LSDJ, CFHDJ, YPFL) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {d.dm, d.ypmc, d.gg, d.grdw, d.grdw, d.lsdw, d.cfl, d.grdj, d.grdjcfh, d.lsdj, d.cfhdj, d.ypfl});
    LoginContext ctx = pharmacist;
    {
        TForm_YPPD w(ctx);
        expectWholeTexts(w, [&] {
            // Scope and name are chosen before the start, since the lines of the take are drawn up
            // from them; the name typed is only the beginning of the drug's full name.
            w.scopeBox()->setCurrentIndex(2);
            w.nameBox()->setText(QStringLiteral("阿莫西林克拉维酸钾"));
            w.startClicked();
            // Counted 119999.25 against 120000 on the books gives a variance of -0.75, so the
            // second page has a negative, broken quantity to show.
            w.rules().setCount(0, QStringLiteral("119999.25"));
        });
        ASSERT_EQ(w.rules().lineCount(), 1);
        expectColumnsAt(w, {{w.grid(), {"批次编号", "药品名称", "规格", "批号", "有效期", "零售单位", "账面数量", "实盘数量",
                                        "盈亏数量"}}});
        // Each list is measured with its own page in front.
        w.pages()->setCurrentIndex(1);
        expectColumnsAt(w, {{w.varianceGrid(), {"药品名称", "规格", "批号", "有效期", "单位", "账面数量", "实盘数量",
                                                "盈亏数量", "成本单价", "成本金额", "零售单价", "零售金额"}}});
        w.pages()->setCurrentIndex(2);
        expectColumnsAt(w, {{w.queryGrid(), {"盘点单号", "状态", "范围", "范围内容", "开始时间", "开始人", "过账/作废时间",
                                             "过账/作废人"}}});
        // The take is closed before the price change below works on the same drug.
        w.rules().close();
    }
    {
        TForm_YPTJ w(ctx);
        expectWholeTexts(w, [&] {
            w.nameBox()->setText(QStringLiteral("阿莫西林克拉维酸钾"));
            // setText does not emit textEdited, so the search that typing would start is called
            // directly. It has to come before row 0 of the dictionary list is made current and
            // chosen.
            w.rules().nameTyped(w.nameBox()->text());
            w.dictionaryGrid()->setCurrentIndex(w.dictionaryGrid()->model()->index(0, 0));
            w.chooseCurrent();
            // 4639.99 divided by 12 is 386.6658, so pack and single price agree to four decimals.
            w.box(PriceChange::Field::Price)->setText(QStringLiteral("4639.99"));
            w.box(PriceChange::Field::SplitPrice)->setText(QStringLiteral("386.6658"));
            w.box(PriceChange::Field::Reason)->setText(QStringLiteral("省药品集中采购价格调整"));
        });
        expectColumnsAt(w, {{w.batchGrid(), {"批次编号", "批号", "有效期", "拆分后数量", "零售单价", "拆分后单价",
                                             "拆分后购入价"}}});
        // In place before the save, so that the slip it prints lands in the recorder.
        zorvel::reports::ReportRecorder printed;
        w.saveClicked();
        // One printed slip shows that the save went through; if not, the messages raised tell why.
        ASSERT_EQ(printed->entries.size(), 1) << rec->texts().join('|').toStdString();
        w.pages()->setCurrentIndex(1);
        ASSERT_EQ(w.historyGrid()->model()->rowCount(), 1);
        expectColumnsAt(w, {{w.historyGrid(), {"调价单号", "调价时间", "药品名称", "规格", "原零售价", "新零售价",
                                               "原拆分后单价", "新拆分后单价", "库存数量", "差额", "操作员"}}});
        EXPECT_EQ(w.historyReason()->text(), QStringLiteral("调价原因：省药品集中采购价格调整"));
    }
}

// What the prescription checks add, on a 1024 × 768 screen: the station's
// header with the patient's allergies in red and 妊娠, its lines marked; the
// save's window with a stop and its reason box; the allergy window; the
// dispensing window with its findings and the doctor's reason. Nothing is
// clipped, every command names its key, every control has a name.
TEST_P(WindowFit, SafetyChecksFitWithTheirKeysAndNames)
{
    const safety::Patient patient{QString(), kName, kTel};
    // Stored before any window opens, under the name and telephone that fillStation later types
    // into the header.
    for (const char* allergy : {"青霉素类", "磺胺类"})
        ASSERT_TRUE(safety::addAllergy(db(), patient, QString::fromUtf8(allergy), doctor.userName));
    // The faults are gathered a second time only when the check fails, to print them.
    const auto checked = [&](QWidget& w) {
        EXPECT_TRUE(zorvel::test::keyFaults(&w).isEmpty()) << zorvel::test::keyFaults(&w).join('\n').toStdString();
        EXPECT_TRUE(zorvel::test::unnamed(&w).isEmpty()) << zorvel::test::unnamed(&w).join('\n').toStdString();
    };
    for (const bool western : {true, false}) {
        SCOPED_TRACE(western ? "西医" : "中医");
        TForm_CFLR w(doctor, western ? QStringLiteral("西医") : QStringLiteral("中医"));
        expectWholeTexts(w, [&] {
            w.headerPanel()->sexBox()->setCurrentText(QStringLiteral("女"));
            fillStation(w, western);
            // Read only after the name and telephone are in the boxes, since the allergies belong
            // to that patient. The sex is set before 妊娠 is ticked.
            w.headerPanel()->readAllergies();
            w.headerPanel()->pregnantBox()->setChecked(true);
        });
        EXPECT_EQ(w.headerBox(QStringLiteral("过敏史"))->text(), QStringLiteral("青霉素类、磺胺类"));
        EXPECT_TRUE(w.headerPanel()->pregnantBox()->isVisibleTo(&w));
        // 阿莫西林 for a patient allergic to penicillins is marked.
        EXPECT_EQ(w.findings().empty(), !western);
        // After the findings are compared, so keys and names are checked on a station that already
        // shows its marks and warnings.
        checked(w);
    }

    safety::Context context;
    context.pregnant = true;
    context.allergies = {QStringLiteral("青霉素类")};
    // Several grounds for a finding at once: 海藻 beside 炙甘草, 三棱 in pregnancy, 阿莫西林 with a
    // penicillin allergy, and below the same capsule in another prescription. The window is
    // expected to list at least four rows.
    for (const char* name : {"炙甘草", "海藻", "三棱"})
        context.current.lines.push_back({QString(), QString::fromUtf8(name), 9, QStringLiteral("g"), safety::LineKind::Herbal});
    context.current.lines.push_back({QString(), QStringLiteral("阿莫西林胶囊"), 0.5, QStringLiteral("g"),
                                     safety::LineKind::Western});
    context.others.push_back({QStringLiteral("250518093000"), {{QString(), QStringLiteral("阿莫西林胶囊"), 0.5,
                                                                QStringLiteral("g"), safety::LineKind::Western}}});
    {
        SCOPED_TRACE("合理用药审核");
        // The context is given twice, once for the check to judge and once for the window to show.
        TForm_HLYY w(safety::check(*safety::rulesOf(db()), context), context);
        expectWholeTexts(w, [&] { w.reasonBox()->setText(QStringLiteral("患者坚持用药，已签字")); });
        ASSERT_GE(w.review().rows().rowCount(), 4);
        checked(w);
    }
    {
        SCOPED_TRACE("过敏史");
        TForm_GMS w(db(), patient, doctor.userName);
        expectWholeTexts(w, [] {});
        EXPECT_EQ(w.keptList()->count(), 2);
        checked(w);
    }
    {
        SCOPED_TRACE("药房发药");
        zorvel::test::VisitFlow flow(db());
        const Drug tablet = zorvel::test::makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
        zorvel::test::addStock(db(), tablet, 1000);
        PrescriptionHeader h = zorvel::test::VisitFlow::patient(kName);
        // Allergies are kept by name and telephone, so this patient gets the telephone they were
        // stored under; otherwise the dispensing window would find none.
        h.tel = kTel;
        const QString number = flow.western(h, {{tablet, 6}, {tablet, 4}});
        // Written before the dispensing window loads the prescription, which is when the doctor's
        // reason is fetched and shown.
        safety::writeReview(db(), h.visitNumber, number,
                            {std::nullopt, QStringLiteral("皮试阴性，患者坚持用药，已签字"), doctor.userName,
                             QStringLiteral("2025-05-18 09:30:00")});
        LoginContext pharmacist = flow.till;
        pharmacist.medOffice = QStringLiteral("药房");
        TForm_YFFY w(pharmacist);
        expectWholeTexts(w, [&] {
            // Registered inside the fill and before the click, as the picker has to be answered
            // while the click is still running.
            zorvel::test::whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
                const QAbstractItemModel* m = p->list()->model();
                for (int r = 0; r < m->rowCount(); ++r)
                    if (m->index(r, 1).data().toString() == number)
                        p->list()->setCurrentIndex(m->index(r, 0));
                p->chooseCurrent();
            });
            w.pickButton()->click();
        });
        ASSERT_EQ(w.safetyList()->model()->rowCount(), 3); // two allergy lines and the drug twice
        expectColumnsAt(w, {{w.lineGrid(), {"处方内容", "单价", "金额", "领用总量"}},
                            {w.safetyList(), {"级别", "类别", "药品"}}});
        const int doctorNoteRoom = w.doctorNote()->width();
        // The note is measured by itself, its text against the widget's full width, at the last
        // size the window was given.
        EXPECT_LE(w.doctorNote()->fontMetrics().horizontalAdvance(w.doctorNote()->text()), doctorNoteRoom);
        checked(w);
    }
}

// Runs the suite; it has to follow the fixture and stay in this unnamed namespace, where WindowFit
// is known.
ZORVEL_BOTH_BACKENDS(WindowFit);

} // namespace
