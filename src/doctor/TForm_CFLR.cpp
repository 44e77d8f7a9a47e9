#include "TForm_CFLR.h"

#include "DrugList.h"
#include "PrescriptionHistory.h"
#include "PrescriptionSave.h"
#include "TForm_ADDRESS.h"
#include "TForm_BL.h"
#include "TForm_CFMB.h"
#include "TForm_CFMBSAVE.h"
#include "TForm_JCZL.h"
#include "VisitNumber.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "registration/TForm_HZXXCX.h"
#include "reports/PrintSequence.h"
#include "reports/TForm_PRINT.h"
#include "startup/LoginContext.h"
#include "startup/SharedValues.h"
#include "ui/DateFormats.h"
#include "ui/FormTools.h"
#include "ui/GridFooter.h"
#include "ui/GridKeys.h"
#include "ui/IdleReading.h"
#include "ui/Look.h"
#include "ui/Messages.h"
#include "ui/Money.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvel {

using Field = PrescriptionLines::Field;

namespace {

const QString kWesternGuard = QStringLiteral("请录入患者【姓名】或单击选择【患者信息】信息，并完善相关资料后再录入药品!");
const QString kHerbalGuard = QStringLiteral("请选择患者姓名，并完善相关信息后再录入药品!");
const QString kPickFirst = QStringLiteral("请录入患者【姓名】或点击选择【患者挂号信息】按键\n");
// Rows of the history list its columns are fitted to.
constexpr int kHistorySizedRows = 50;

// Editors of the prescription grid: a filter box for the drug name, pick
// lists for usage, frequency and usage note, plain boxes elsewhere.
class LineDelegate : public QStyledItemDelegate {
public:
    LineDelegate(PrescriptionLines* lines, QObject* filterOwner, std::function<QStringList(Field)> choices,
                 std::function<void(const QString&)> drugFilter, QObject* parent)
        : QStyledItemDelegate(parent)
        , lines_(lines)
        , owner_(filterOwner)
        , choices_(std::move(choices))
        , drugFilter_(std::move(drugFilter))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const Field f = lines_->field(index.column());
        QWidget* editor;
        if (f == Field::YYFS || f == Field::ZXPL || f == Field::YFBZ) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(choices_(f));
            box->lineEdit()->installEventFilter(owner_);
            editor = box;
        } else {
            auto* line = new QLineEdit(parent);
            if (f == Field::CFLR)
                QObject::connect(line, &QLineEdit::textEdited, line, drugFilter_);
            editor = line;
        }
        editor->installEventFilter(owner_);
        current_ = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString value = index.data(Qt::EditRole).toString();
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setEditText(value);
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(lines_->field(index.column()) == Field::CFLR ? QString() : value);
            line->selectAll(); // a key that starts the edit replaces the value
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            model->setData(index, line->text(), Qt::EditRole);
    }

    // The open editor; none once the view has let it go (it is deleted
    // later, and must not take a value for another cell meanwhile).
    QWidget* current() const { return current_; }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        if (current_ == editor)
            current_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    // Tab and Backtab do nothing in the grid, also inside a cell editor.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                return true;
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

private:
    PrescriptionLines* lines_;
    QObject* owner_;
    std::function<QStringList(Field)> choices_;
    std::function<void(const QString&)> drugFilter_;
    mutable QPointer<QWidget> current_;
};

QString editorText(QWidget* editor)
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        return box->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    return {};
}

QLineEdit* yellowBox(QWidget* parent)
{
    QLineEdit* e = form::readOnlyBox(parent);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, look::kYellow);
    e->setPalette(p);
    return e;
}

QList<QStringList> readTriples(Connection& c, const QString& sql)
{
    QList<QStringList> out;
    QSqlQuery q = c.exec(sql);
    while (q.next())
        out << QStringList{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                           q.value(2).toString().trimmed()};
    return out;
}

} // namespace

TForm_CFLR::TForm_CFLR(LoginContext& ctx, const QString& mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ctx_(ctx)
{
    const bool isWestern = mode != QStringLiteral("中医");
    setObjectName(QStringLiteral("TForm_CFLR"));
    setWindowTitle(isWestern ? QStringLiteral("TELMOR--西医") : QStringLiteral("TELMOR--中医"));
    form::fitToScreen(this, QSize(1280, 720));

    lines_ = new PrescriptionLines(isWestern ? PrescriptionLines::Mode::Western : PrescriptionLines::Mode::Herbal, this);
    using C = DrugList::Column;
    // Stock and price beside the name, in view without scrolling.
    drugs_ = new DrugList(isWestern ? std::vector<C>{C::DM, C::PYM, C::YPMC, C::CFHSL, C::CFHDJ, C::YPBM, C::CFL, C::GG,
                                                     C::JLDW, C::LSDW, C::YPFL}
                                    : std::vector<C>{C::DM, C::PYM, C::YPMC, C::CFHSL, C::CFHDJ, C::YPBM, C::GG, C::JLDW,
                                                     C::LSDW, C::YPFL},
                          this);
    if (!isWestern)
        drugs_->setPriceTitle(QStringLiteral("单价"));
    // The drug list's first screen is read at once, the rest while the
    // window waits for input (or at once before a filter needs it).
    drugReading_ = new IdleReading(*ctx_.connection, this);
    drugReading_->add(&drugs_->rows(), drugs_);
    drugReading_->afterStep = [this] { showDrugCount(); };
    drugs_->rows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : {"检查治疗", "病历", "删除", "取消", "保存打印", "调用模板", "存为模板", "退出"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    connect(action(QStringLiteral("检查治疗")), &QAction::triggered, this, &TForm_CFLR::openExamination);
    connect(action(QStringLiteral("删除")), &QAction::triggered, this, &TForm_CFLR::deleteLine);
    connect(action(QStringLiteral("取消")), &QAction::triggered, this, &TForm_CFLR::StartNewPrescription);
    connect(action(QStringLiteral("保存打印")), &QAction::triggered, this, &TForm_CFLR::saveAndPrint);
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);
    connect(action(QStringLiteral("病历")), &QAction::triggered, this, &TForm_CFLR::openMedicalRecord);
    connect(action(QStringLiteral("调用模板")), &QAction::triggered, this, &TForm_CFLR::useTemplate);
    connect(action(QStringLiteral("存为模板")), &QAction::triggered, this, &TForm_CFLR::saveAsTemplate);

    auto* headerBox = new QGroupBox(this);
    buildHeader(headerBox);
    pages_ = new QTabWidget(this);
    pages_->addTab(buildPrescriptionPage(), QStringLiteral("处方信息"));
    pages_->addTab(buildHistoryPage(), QStringLiteral("历史处方"));
    // Tab reads the header in order, each "..." after its box, and goes on
    // from 诊断 to the prescription.
    QList<QWidget*> tabs = {name_, pickPatient_, sex_,     years_,        months_, weight_,   idNumber_,
                            address_, pickAddress_, tel_, diagnosis_, pickDiagnosis_};
    if (doses_)
        tabs << doses_ << way_;
    tabs << grid_;
    for (qsizetype i = 1; i < tabs.size(); ++i)
        QWidget::setTabOrder(tabs[i - 1], tabs[i]);
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        if (page != 1)
            return;
        const QDateTime now = QDateTime::currentDateTime();
        historyFrom_->setText(stampText(now.addDays(-7)));
        historyTo_->setText(stampText(now.addDays(1)));
        browseHistory();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(headerBox);
    layout->addWidget(pages_, 1);

    for (const char* caption : {"调用模板", "存为模板"})
        action(QString::fromUtf8(caption))->setEnabled(false);
    try {
        loadPickLists();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    StartNewPrescription();
}

TForm_CFLR::~TForm_CFLR() = default;

QAction* TForm_CFLR::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

QLineEdit* TForm_CFLR::headerBox(const QString& caption) const
{
    const std::pair<const char*, QLineEdit*> boxes[] = {
        {"姓名", name_},       {"年龄", years_},   {"月", months_},      {"体重", weight_},
        {"身份证号", idNumber_}, {"住址", address_}, {"电话", tel_},      {"诊断", diagnosis_},
        {"就诊号", visit_},     {"处方号", number_}, {"挂号预约时间", appointment_},
    };
    for (const auto& [c, box] : boxes)
        if (caption == QString::fromUtf8(c))
            return box;
    return nullptr;
}

void TForm_CFLR::buildHeader(QWidget* page)
{
    name_ = new QLineEdit(page);
    sex_ = new QComboBox(page);
    sex_->addItems(header_.sexChoices);
    sex_->setCurrentText(QStringLiteral("女"));
    years_ = new QLineEdit(page);
    months_ = new QLineEdit(page);
    weight_ = new QLineEdit(page);
    idNumber_ = new QLineEdit(page);
    address_ = new QLineEdit(page);
    tel_ = new QLineEdit(page);
    diagnosis_ = new QLineEdit(page);
    visit_ = yellowBox(page);
    number_ = yellowBox(page);
    appointment_ = yellowBox(page);
    for (QLineEdit* e : {years_, months_, weight_})
        e->setMaximumWidth(56);
    pickPatient_ = form::pickButton(page, QStringLiteral("点击选择挂号患者信息"));
    pickAddress_ = form::pickButton(page, QStringLiteral("常用住址"));
    pickDiagnosis_ = form::pickButton(page, QStringLiteral("常用诊断"));
    connect(pickPatient_, &QToolButton::clicked, this, &TForm_CFLR::pickPatient);
    connect(pickAddress_, &QToolButton::clicked, this, [this] {
        boxesToHeader();
        TForm_ADDRESS w(*ctx_.connection, header_, this);
        if (w.exec() == QDialog::Accepted)
            address_->setText(header_.address);
    });
    connect(pickDiagnosis_, &QToolButton::clicked, this, [this] {
        boxesToHeader();
        TForm_DIAGNOSIS w(*ctx_.connection, header_, this);
        if (w.exec() == QDialog::Accepted)
            diagnosis_->setText(header_.diagnosis);
    });

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 4, 6, 4);
    int col = 0;
    auto add = [&](int row, const QString& caption, QWidget* buddy, std::initializer_list<QWidget*> widgets, int span = 1) {
        auto* l = new QLabel(caption, page);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, col++);
        auto* box = new QHBoxLayout;
        box->setSpacing(3);
        for (QWidget* w : widgets)
            box->addWidget(w, qobject_cast<QLineEdit*>(w) && w->maximumWidth() > 1000 ? 1 : 0);
        grid->addLayout(box, row, col, 1, span);
        col += span;
    };
    auto unit = [page](const char* t, QWidget* box, const char* name) {
        return form::unitLabel(page, QString::fromUtf8(t), box, QString::fromUtf8(name));
    };
    add(0, QStringLiteral("姓名"), name_, {name_, pickPatient_});
    add(0, QStringLiteral("性别"), sex_, {sex_});
    add(0, QStringLiteral("年龄"), years_, {years_, unit("岁", years_, "年龄（岁）"), months_, unit("月", months_, "年龄（月）"), weight_,
                                              unit("KG", weight_, "体重（KG）")});
    add(0, QStringLiteral("身份证号"), idNumber_, {idNumber_});
    col = 0;
    add(1, QStringLiteral("住址"), address_, {address_, pickAddress_}, 3);
    add(1, QStringLiteral("电话"), tel_, {tel_});
    add(1, QStringLiteral("诊断"), diagnosis_, {diagnosis_, pickDiagnosis_});
    col = 0;
    add(2, QStringLiteral("就诊号"), visit_, {visit_});
    add(2, QStringLiteral("处方号"), number_, {number_});
    add(2, QStringLiteral("挂号预约时间"), appointment_, {appointment_});
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(7, 2);

    form::enterChain({name_, sex_, years_, months_, weight_, idNumber_, address_, tel_, diagnosis_}, [] {});
}

QWidget* TForm_CFLR::buildPrescriptionPage()
{
    auto* page = new QWidget(this);
    auto* left = new QWidget(page);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    if (!western()) {
        doses_ = new QComboBox(left);
        doses_->setEditable(true);
        doses_->setInsertPolicy(QComboBox::NoInsert);
        for (int i = 1; i <= 30; ++i)
            doses_->addItem(QString::number(i));
        doses_->setCurrentIndex(0);
        way_ = new QComboBox(left);
        way_->setMinimumWidth(140);
        auto* settings = new QHBoxLayout;
        for (auto [caption, box] : {std::pair{QStringLiteral("中药副数"), doses_}, std::pair{QStringLiteral("用药方式"), way_}}) {
            auto* l = new QLabel(caption, left);
            l->setBuddy(box);
            settings->addWidget(l);
            settings->addWidget(box);
        }
        settings->addStretch();
        leftLayout->addLayout(settings);
        connect(doses_, &QComboBox::activated, this, &TForm_CFLR::applyDoses);
        connect(doses_->lineEdit(), &QLineEdit::editingFinished, this, &TForm_CFLR::applyDoses);
        connect(way_, &QComboBox::currentTextChanged, this, &TForm_CFLR::applyDoses);
    }

    grid_ = new QTableView(left);
    grid_->setModel(lines_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    pasteOneCellWhileEditing(grid_);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setTabKeyNavigation(false);
    grid_->installEventFilter(this);
    delegate_ = new LineDelegate(
        lines_, this,
        [this](Field f) {
            QStringList out;
            if (f == Field::YFBZ)
                return notes_;
            for (const QStringList& r : f == Field::YYFS ? usages_ : frequencies_)
                if (!out.contains(r[2]))
                    out << r[2];
            return out;
        },
        [this](const QString& text) {
            drugTyped_ = true;
            drugs_->setFilter(text); // the rows read so far, the rest as it arrives
            showDrugCount();
            if (drugs_->rowCount() > 0)
                drugView_->setCurrentIndex(drugs_->index(0, 0));
        },
        this);
    grid_->setItemDelegate(delegate_);
    for (int c = 0; c < lines_->columnCount(); ++c) {
        const Field f = lines_->field(c);
        // Narrow enough for the whole Western line at 1024 pixels: units and
        // counts are short, money takes its digits.
        const int width = f == Field::CFLR ? 104
            : f == Field::SUBFZH || f == Field::MAINFZH ? 24
            : f == Field::GG || f == Field::YFBZ ? 70
            : f == Field::YYFS || f == Field::ZXPL ? 50
            : f == Field::JLDW || f == Field::LSDW ? 32
            : f == Field::YCJL || f == Field::SL ? 38
            : f == Field::JE ? 52
            : 66;
        grid_->setColumnWidth(c, width);
    }
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                drugTyped_ = false;
                if (previous.isValid() && previous.row() < lines_->count()) {
                    if (previous.row() != current.row())
                        lines_->post(previous.row());
                    else
                        lines_->recompute(previous.row());
                }
                updateFooter();
            });
    connect(lines_, &QAbstractItemModel::dataChanged, this, &TForm_CFLR::updateFooter);
    connect(lines_, &QAbstractItemModel::modelReset, this, &TForm_CFLR::updateFooter);
    connect(lines_, &QAbstractItemModel::rowsRemoved, this, &TForm_CFLR::updateFooter);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    if (western())
        connect(grid_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu(this);
            QAction* del = menu.addAction(QStringLiteral("删除此行记录"));
            menu.addAction(QStringLiteral("粘贴"))->setEnabled(false);
            QAction* keep = menu.addAction(QStringLiteral("存为模板"));
            QAction* chosen = menu.exec(grid_->viewport()->mapToGlobal(at));
            if (chosen == del)
                deleteLine();
            else if (chosen == keep)
                saveAsTemplate();
        });
    footer_ = new GridFooter(grid_, left);
    auto* hint = new QLabel(QStringLiteral("输入药品名称的第一个拼音字母，按上键选择，然后按回车键即可录入"), left);
    hint->setStyleSheet(QStringLiteral("color: #1c465c;"));
    leftLayout->addWidget(grid_, 1);
    leftLayout->addWidget(footer_);
    leftLayout->addWidget(hint);

    auto* right = new QTabWidget(page);
    auto* drugPage = new QWidget(right);
    auto* drugLayout = new QVBoxLayout(drugPage);
    drugView_ = new QTableView(drugPage);
    drugView_->setModel(drugs_);
    setupListView(drugView_);
    // Columns fit the first screen's rows, as many as the list reads at once
    // (a list from the rows kept holds them all).
    drugView_->horizontalHeader()->setResizeContentsPrecision(PagedDrugRows::kFirstRows);
    drugView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    drugView_->setStyleSheet(QStringLiteral("QTableView::item:selected { background: #4a7fc1; color: white; }"));
    drugView_->viewport()->installEventFilter(this);
    connect(drugView_, &QTableView::doubleClicked, this, &TForm_CFLR::chooseDrugListRow);
    drugLayout->addWidget(drugView_, 1);
    if (western()) {
        auto* row = new QHBoxLayout;
        auto* group = new QButtonGroup(drugPage);
        int i = 0;
        for (const char* caption : {"显示全部药品", "只显示西药", "只显示中成药"}) {
            auto* r = new QRadioButton(QString::fromUtf8(caption), drugPage);
            group->addButton(r, i++);
            choices_ << r;
            row->addWidget(r);
        }
        choices_[0]->setChecked(true);
        connect(group, &QButtonGroup::idClicked, this, &TForm_CFLR::setDrugChoice);
        count_ = new QLabel(drugPage);
        row->addStretch();
        row->addWidget(count_);
        drugLayout->addLayout(row);
    }
    right->addTab(drugPage, QStringLiteral("药品信息"));

    auto* split = new QSplitter(page);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(split);
    return page;
}

QWidget* TForm_CFLR::buildHistoryPage()
{
    auto* page = new QWidget(this);
    auto* top = new QHBoxLayout;
    auto* group = new QButtonGroup(page);
    for (const char* caption : {"姓名", "处方号", "按日期查询"}) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), page);
        group->addButton(r);
        historyChoices_ << r;
        top->addWidget(r);
    }
    historyChoices_[2]->setChecked(true);
    historySearch_ = new QLineEdit(page);
    historySearch_->setAccessibleName(QStringLiteral("查询内容"));
    historyFrom_ = form::timeBox(page, QDateTime::currentDateTime().addDays(-7));
    historyTo_ = form::timeBox(page, QDateTime::currentDateTime().addDays(1));
    top->addWidget(historySearch_, 1);
    for (auto [caption, box] : {std::pair{QStringLiteral("起始"), historyFrom_}, std::pair{QStringLiteral("终止"), historyTo_}}) {
        auto* l = new QLabel(caption, page);
        l->setBuddy(box);
        top->addWidget(l);
        top->addWidget(box);
    }
    auto* browse = new QPushButton(QStringLiteral("浏览"), page);
    connect(browse, &QPushButton::clicked, this, &TForm_CFLR::browseHistory);
    top->addWidget(browse);

    historyRules_ = std::make_unique<PrescriptionHistory>(ctx_, !western());
    historyRules_->rows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    history_ = new QTableView(page);
    history_->setModel(&historyRules_->rows());
    setupListView(history_);
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A week lists thousands of rows: the columns fit the rows on screen and
    // those next to them, not every row.
    history_->horizontalHeader()->setResizeContentsPrecision(kHistorySizedRows);
    connect(history_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showHistoryLines(current.row()); });

    historyLinesView_ = new QTableView(page);
    historyLinesView_->setModel(&historyRules_->lines());
    setupListView(historyLinesView_);
    historyLinesView_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto menuAt = [this](QTableView* view) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QTableView::customContextMenuRequested, this, [this, view](const QPoint& at) {
            QMenu menu(this);
            QAction* del = menu.addAction(QStringLiteral("删除此条记录"));
            QAction* w = menu.addAction(QStringLiteral("重新打印-中西医处方-历史"));
            QAction* h = menu.addAction(QStringLiteral("重新打印-中草药处方-历史"));
            QAction* exam = menu.addAction(QStringLiteral("重新打印-检查治疗单"));
            menu.addSeparator();
            menu.addAction(QStringLiteral("复制"))->setEnabled(false);
            QAction* chosen = menu.exec(view->viewport()->mapToGlobal(at));
            if (chosen == del)
                deleteHistoryRow();
            else if (chosen == w)
                reprint(QStringLiteral("3"));
            else if (chosen == h)
                reprint(QStringLiteral("4"));
            else if (chosen == exam)
                reprintExaminationSheet();
        });
    };
    menuAt(history_);
    if (western())
        menuAt(historyLinesView_);

    auto* hint = new QLabel(QStringLiteral("黄色表示为没有收费的处方，单击右键进行相应的操作。"), page);
    hint->setStyleSheet(QStringLiteral("color: #b24a40;"));
    auto* split = new QSplitter(Qt::Vertical, page);
    split->addWidget(history_);
    split->addWidget(historyLinesView_);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addWidget(split, 1);
    return page;
}

void TForm_CFLR::loadPickLists()
{
    Connection& c = *ctx_.connection;
    // The name is the third column of these tables.
    usages_ = readTriples(c, QStringLiteral("SELECT * FROM MZ_YYFS ORDER BY RID"));
    frequencies_ = readTriples(c, QStringLiteral("SELECT * FROM MZ_ZXPL ORDER BY RID"));
    if (!western()) {
        notes_.clear();
        QSqlQuery q = c.exec(QStringLiteral("SELECT YFBZ FROM MZ_YFBZ ORDER BY XH"));
        while (q.next())
            if (!notes_.contains(q.value(0).toString().trimmed()))
                notes_ << q.value(0).toString().trimmed();
        const QSignalBlocker quiet(way_);
        way_->clear();
        QSqlQuery w = c.exec(QStringLiteral("SELECT YYFS FROM MZ_ZCYYYFS ORDER BY XH"));
        while (w.next())
            way_->addItem(w.value(0).toString().trimmed());
        way_->setCurrentIndex(way_->count() > 0 ? 0 : -1);
    }
}

void TForm_CFLR::loadDrugList(bool inStockOnly)
{
    DrugList::Choice choice = DrugList::Choice::Herbal;
    if (western()) {
        const int id = choices_[1]->isChecked() ? 1 : choices_[2]->isChecked() ? 2 : 0;
        choice = id == 1 ? DrugList::Choice::Western : id == 2 ? DrugList::Choice::Patent : DrugList::Choice::All;
    }
    try {
        drugs_->load(*ctx_.connection, ctx_.stockManaged(), choice, inStockOnly);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    showDrugCount();
    drugView_->resizeColumnsToContents();
    if (drugs_->rowCount() > 0)
        drugView_->setCurrentIndex(drugs_->index(0, 0));
    drugReading_->start();
}

void TForm_CFLR::showDrugCount()
{
    // The number once every row is read.
    if (count_)
        count_->setText(drugs_->complete() ? QStringLiteral("共计%1个药品").arg(drugs_->loadedCount()) : QString());
}

void TForm_CFLR::setDrugChoice(int choice)
{
    if (choice >= 0 && choice < choices_.size())
        choices_[choice]->setChecked(true);
    drugs_->invalidate(); // a list picked by hand is read afresh
    loadDrugList(false); // out-of-stock drugs are shown too
}

void TForm_CFLR::StartNewPrescription()
{
    pages_->setCurrentIndex(0);
    for (const char* caption : {"调用模板", "存为模板"})
        action(QString::fromUtf8(caption))->setEnabled(true);
    const QString sex = sex_->currentText();
    header_ = PrescriptionHeader{};
    header_.setSex(sex);
    header_.appointment = QString::fromLatin1(kEmptyDateText);
    header_.prescriptionNumber = MakeTimeCode();
    historySearch_->clear();
    loadDrugList(western()); // herbs out of stock are offered; the save checks them
    if (!western()) {
        try {
            loadPickLists(); // usage notes and ways of taking, the first way selected
        } catch (const DbError& e) {
            Messages::instance().plain(this, e.message());
        }
        lines_->setDosesAndWay(lines_->doses(), way_->currentText());
    }
    lines_->start(QString(), header_.prescriptionNumber);
    saved_ = false;
    drugTyped_ = false;
    lockHeader(false);
    headerToBoxes();
    grid_->setCurrentIndex(lines_->index(0, lines_->column(Field::CFLR)));
    updateFooter();
    pickPatient_->setFocus();
}

void TForm_CFLR::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    pickPatient_->setFocus();
}

void TForm_CFLR::headerToBoxes()
{
    name_->setText(header_.name);
    if (header_.sexIndex >= 0)
        sex_->setCurrentIndex(header_.sexIndex);
    else if (!header_.name.isEmpty() && header_.nameLocked)
        sex_->setCurrentIndex(-1);
    years_->setText(header_.ageYears);
    months_->setText(header_.ageMonths);
    weight_->setText(header_.weight);
    idNumber_->setText(header_.idNumber);
    address_->setText(header_.address);
    tel_->setText(header_.tel);
    diagnosis_->setText(header_.diagnosis);
    visit_->setText(header_.visitNumber);
    number_->setText(header_.prescriptionNumber);
    appointment_->setText(header_.appointment.left(10));
    name_->setEnabled(!header_.nameLocked);
    // A name taken from the registration is locked, yet read as easily as
    // the other boxes: dark text on the yellow, never the disabled grey.
    QPalette p = name_->palette();
    p.setColor(QPalette::Base, header_.nameLocked ? look::kYellow : palette().color(QPalette::Base));
    p.setColor(QPalette::Disabled, QPalette::Text,
               header_.nameLocked ? palette().color(QPalette::Active, QPalette::Text)
                                  : palette().color(QPalette::Disabled, QPalette::Text));
    name_->setPalette(p);
}

void TForm_CFLR::boxesToHeader()
{
    header_.name = name_->text();
    header_.sexIndex = sex_->currentIndex();
    header_.ageYears = years_->text();
    header_.ageMonths = months_->text();
    header_.weight = weight_->text();
    header_.idNumber = idNumber_->text();
    header_.address = address_->text();
    header_.tel = tel_->text();
    header_.diagnosis = diagnosis_->text();
}

void TForm_CFLR::lockHeader(bool locked)
{
    for (QWidget* w : {static_cast<QWidget*>(years_), static_cast<QWidget*>(months_), static_cast<QWidget*>(weight_),
                       static_cast<QWidget*>(address_), static_cast<QWidget*>(tel_),
                       static_cast<QWidget*>(diagnosis_), static_cast<QWidget*>(pickAddress_),
                       static_cast<QWidget*>(pickDiagnosis_)})
        w->setEnabled(!locked);
    name_->setEnabled(!locked && !header_.nameLocked);
}

void TForm_CFLR::pickPatient()
{
    boxesToHeader();
    TForm_HZXXCX picker(ctx_, header_, this);
    if (picker.exec() != QDialog::Accepted)
        return;
    headerToBoxes();
    if (header_.showPrescriptionPage) {
        pages_->setCurrentIndex(0);
        header_.showPrescriptionPage = false;
    }
    if (western())
        historySearch_->setText(header_.westernHistorySearch);
    lines_->setVisitNumber(header_.visitNumber);
    grid_->setFocus(); // the patient chosen, the lines come next
}

void TForm_CFLR::updateFooter()
{
    const int nameColumn = lines_->column(Field::CFLR);
    // The amount also follows the caption: on a narrow screen the 金额
    // column may lie outside the grid's view, the caption never does.
    const QString total = money::text(lines_->total());
    footer_->setText(nameColumn, QStringLiteral("总计：") + total);
    footer_->setText(lines_->column(Field::JE), total);
}

bool TForm_CFLR::guard()
{
    if (!name_->text().trimmed().isEmpty())
        return true;
    if (QWidget* ed = currentEditor())
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    Messages::instance().notice(this, western() ? kWesternGuard : kHerbalGuard);
    pickPatient_->setFocus();
    return false;
}

QWidget* TForm_CFLR::currentEditor() const
{
    return static_cast<LineDelegate*>(delegate_)->current();
}

int TForm_CFLR::currentDrugRow() const
{
    const QModelIndex i = drugView_->currentIndex();
    if (i.isValid())
        return i.row();
    return drugs_->rowCount() > 0 ? 0 : -1;
}

QString TForm_CFLR::usageFor(const QString& typed, bool frequency)
{
    const QList<QStringList>& rows = frequency ? frequencies_ : usages_;
    int& current = usageRow_[frequency ? 1 : 0];
    const QString t = typed.trimmed();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i][2] == t || (!t.isEmpty()
                                && (rows[i][0].contains(t, Qt::CaseInsensitive) || rows[i][1].startsWith(t, Qt::CaseInsensitive)
                                    || rows[i][2].startsWith(t, Qt::CaseInsensitive)))) {
            current = i;
            return rows[i][2];
        }
    // Nothing matches: the row the list stands on.
    return current >= 0 && current < rows.size() ? rows[current][2] : QString();
}

void TForm_CFLR::moveRight(int row, int column)
{
    int next = column + 1;
    if (lines_->field(column) == Field::CFLR)
        ++next; // 规格 is passed over
    next = std::min(next, lines_->columnCount() - 1);
    grid_->setCurrentIndex(lines_->index(row, next));
}

void TForm_CFLR::enterInGrid()
{
    const QModelIndex cur = grid_->currentIndex();
    if (!cur.isValid())
        return;
    const int row = cur.row();
    const int column = cur.column();
    const Field f = lines_->field(column);
    QWidget* ed = currentEditor();
    if (f == Field::YYFS || f == Field::ZXPL) {
        // Typed text picks the first matching row; with nothing typed the
        // cell keeps a name it already has (chosen from its list), and an
        // empty cell takes the row the table stands on.
        const QString typed = ed ? editorText(ed).trimmed() : QString();
        const QString own = lines_->data(cur, Qt::EditRole).toString().trimmed();
        const QString name = typed.isEmpty() && !own.isEmpty() ? own : usageFor(typed, f == Field::ZXPL);
        if (!name.isEmpty())
            lines_->setData(cur, name, Qt::EditRole);
    } else if (ed && f != Field::CFLR) {
        delegate_->setModelData(ed, lines_, cur);
    }
    if (ed)
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::NoHint);
    switch (f) {
    case Field::CFLR: {
        // Passing through a line's drug keeps it; a name typed chooses anew
        // (before the rest of the list arrived with nothing matched so
        // far, once the rest is read).
        if (drugTyped_ && drugs_->rowCount() == 0)
            drugs_->readRest();
        const int d = currentDrugRow();
        if (d >= 0 && (drugTyped_ || !lines_->line(row).hasDrug()))
            lines_->takeDrug(row, drugs_->drug(d));
        drugTyped_ = false;
        drugs_->setFilter(QString());
        break;
    }
    case Field::SL:
    case Field::JE:
    case Field::YCJL:
    case Field::YFBZ: {
        if (western() && (f == Field::YCJL || f == Field::YFBZ))
            break;
        if (western() && f != Field::SL && f != Field::JE)
            break;
        const int next = western() ? lines_->nextWesternLine(row) : lines_->nextHerbalLine();
        drugs_->setFilter(QString());
        const int landing = lines_->column(western() ? Field::MAINFZH : Field::SUBFZH);
        moveRight(next, landing);
        return;
    }
    default:
        break;
    }
    lines_->recompute(row);
    moveRight(row, column);
}

bool TForm_CFLR::gridKey(QKeyEvent* k)
{
    switch (k->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const int rows = drugs_->rowCount();
        if (rows > 0) {
            const int cur = currentDrugRow();
            const int next = std::clamp(k->key() == Qt::Key_Down ? cur + 1 : cur - 1, 0, rows - 1);
            drugView_->setCurrentIndex(drugs_->index(next, 0));
        }
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterInGrid();
        return true;
    default:
        return false;
    }
}

bool TForm_CFLR::eventFilter(QObject* o, QEvent* e)
{
    const bool inGrid = o == grid_ || (currentEditor() && (o == currentEditor() || o->parent() == currentEditor()));
    if (inGrid && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!guard())
            return true;
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && (k->modifiers() & Qt::ShiftModifier)) {
            // Shift with an arrow selects lines (for a template) instead of moving the drug list.
            if (o == grid_)
                return false;
            if (takeOverEdits()) {
                QKeyEvent again(k->type(), k->key(), k->modifiers());
                QCoreApplication::sendEvent(grid_, &again);
            }
            return true;
        }
        // Up and Down step a list cell's own choices (用药方式, 执行频率, 用法备注);
        // elsewhere in the grid they move the drug list.
        const bool choiceCell = qobject_cast<QComboBox*>(currentEditor())
            && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down);
        if (!choiceCell && gridKey(k))
            return true;
    }
    if (o == grid_ && (e->type() == QEvent::FocusOut || e->type() == QEvent::FocusIn)) {
        if (grid_->currentIndex().isValid())
            lines_->recompute(grid_->currentIndex().row());
    }
    if (o == drugView_->viewport() && e->type() == QEvent::Wheel) {
        const int rows = drugs_->rowCount();
        if (rows > 0) {
            const bool down = static_cast<QWheelEvent*>(e)->angleDelta().y() < 0;
            const int next = std::clamp(currentDrugRow() + (down ? 1 : -1), 0, rows - 1);
            drugView_->setCurrentIndex(drugs_->index(next, 0));
        }
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TForm_CFLR::chooseDrugListRow()
{
    if (name_->text().trimmed().isEmpty()) {
        Messages::instance().notice(this, kPickFirst + QStringLiteral("选择患者或录入患者姓名后，再双击录入药品"));
        pickPatient_->setFocus();
        return;
    }
    if (!drugs_->filter().isEmpty() && drugs_->rowCount() == 0)
        drugs_->readRest();
    const int d = currentDrugRow();
    if (d < 0)
        return;
    if (QWidget* ed = currentEditor())
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::NoHint);
    const int current = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : 0;
    const int next = lines_->takeDrugAndAppend(current, drugs_->drug(d));
    drugs_->setFilter(QString());
    grid_->setCurrentIndex(lines_->index(next, lines_->column(western() ? Field::MAINFZH : Field::CFLR)));
    grid_->setFocus();
}

bool TForm_CFLR::applyDoses()
{
    if (!doses_)
        return true;
    bool ok = false;
    const int n = doses_->currentText().trimmed().toInt(&ok);
    if (!ok || n <= 0) {
        // The previous value is back before the message takes the focus.
        doses_->setEditText(QString::number(lastDoses_));
        Messages::instance().notice(this, QStringLiteral("中药副数必须是大于0的整数！"));
        return false;
    }
    lastDoses_ = n;
    lines_->setDosesAndWay(n, way_->currentText());
    return true;
}

void TForm_CFLR::deleteLine()
{
    const QModelIndex cur = grid_->currentIndex();
    if (lines_->count() == 0 || !cur.isValid()) {
        Messages::instance().notice(this, QStringLiteral("无记录可删除！"));
        return;
    }
    if (QWidget* ed = currentEditor())
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    const int column = cur.column();
    lines_->removeLine(cur.row());
    grid_->setCurrentIndex(lines_->index(std::min(cur.row(), lines_->count() - 1), column));
}

bool TForm_CFLR::takeOverEdits()
{
    drugTyped_ = false; // a drug name typed and not chosen is dropped with its editor
    // A number of doses typed just before clicking counts.
    if (doses_ && !applyDoses())
        return false;
    if (QWidget* ed = currentEditor()) {
        const QModelIndex cur = grid_->currentIndex();
        if (lines_->field(cur.column()) != Field::CFLR)
            delegate_->setModelData(ed, lines_, cur);
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::NoHint);
    }
    if (grid_->currentIndex().isValid())
        lines_->recompute(grid_->currentIndex().row());
    return true;
}

bool TForm_CFLR::save()
{
    if (!takeOverEdits())
        return false;
    boxesToHeader();
    PrescriptionSave::Result r;
    try {
        r = PrescriptionSave(ctx_, header_, *lines_).save();
    } catch (const DbError& e) {
        visit_->setText(header_.visitNumber);
        Messages::instance().plain(this, e.message());
        return false;
    }
    visit_->setText(header_.visitNumber);
    if (r.outcome != PrescriptionSave::Outcome::Saved) {
        Messages::instance().notice(this, r.message);
        return false;
    }
    number_->setText(r.prescriptionNumber);
    printPrescriptionNo_ = r.prescriptionNumber;
    printVisitNumber_ = header_.visitNumber;
    lockHeader(true);
    name_->setEnabled(false);
    saved_ = true;
    return true;
}

bool TForm_CFLR::hasUnsavedWork() const
{
    if (saved_)
        return false;
    for (const PrescriptionLine& l : lines_->lines())
        if (l.hasDrug())
            return true;
    return false;
}

void TForm_CFLR::reject()
{
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

void TForm_CFLR::saveAndPrint()
{
    if (save())
        print(western() ? QStringLiteral("5") : QStringLiteral("6"), printPrescriptionNo_);
}

bool TForm_CFLR::print(const QString& kind, const QString& number)
{
    sharedValues().doctorStationMode = western() ? QStringLiteral("西医") : QStringLiteral("中医");
    return TForm_PRINT::run(this, ctx_, kind, number, this, printVisitNumber_);
}

QString TForm_CFLR::patientName() const
{
    return name_->text();
}

int TForm_CFLR::lineCount(PrescriptionFamily family) const
{
    const bool mine = (family == PrescriptionFamily::Western) == western();
    return mine ? lines_->count() : 0;
}

void TForm_CFLR::reloadWesternLines()
{
    if (!western())
        return;
    try {
        QSqlQuery q = ctx_.connection->exec(
            QStringLiteral("SELECT MZID, MZCFH, MAINFZH, SUBFZH, DM, CFLR, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, SLDW, "
                           "GRDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, JE, GRDJCFHJE, YPFL, YFBZ FROM MZ_CFXX "
                           "WHERE MZCFH = ? AND MZID = ? ORDER BY SUBFZH, MAINFZH"),
            {printPrescriptionNo_, printVisitNumber_});
        std::vector<PrescriptionLine> rows;
        while (q.next()) {
            PrescriptionLine l;
            l.mzid = q.value(0).toString();
            l.mzcfh = q.value(1).toString();
            l.mainfzh = q.value(2).toInt();
            l.subfzh = q.value(3).toInt();
            QString* texts[] = {&l.dm, &l.cflr, &l.gg, &l.yyfs, &l.zxpl};
            for (int i = 0; i < 5; ++i)
                *texts[i] = q.value(4 + i).toString().trimmed();
            l.ycjl = q.value(9).toDouble();
            l.jldw = q.value(10).toString().trimmed();
            l.zyfs = q.value(11).toInt();
            l.sl = q.value(12).toDouble();
            l.sldw = q.value(13).toString().trimmed();
            l.grdw = q.value(14).toString().trimmed();
            l.lsdw = q.value(15).toString().trimmed();
            double* numbers[] = {&l.grdj, &l.grdjcfh, &l.lsdj, &l.cfl, &l.cfhdj, &l.je, &l.grdjcfhje};
            for (int i = 0; i < 7; ++i)
                *numbers[i] = q.value(16 + i).toDouble();
            l.ypfl = q.value(23).toString().trimmed();
            l.yfbz = q.value(24).toString().trimmed();
            rows.push_back(std::move(l));
        }
        lines_->setLines(std::move(rows));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

void TForm_CFLR::startNewPrescription(const QString&)
{
    StartNewPrescription();
}

void TForm_CFLR::browseHistory()
{
    using By = PrescriptionHistory::SearchBy;
    const By by = historyChoices_[0]->isChecked()   ? By::Name
                  : historyChoices_[1]->isChecked() ? By::PrescriptionNumber
                                                    : By::Time;
    QString from, to;
    if (by == By::Time && !form::readTimeRange(this, historyFrom_, historyTo_, &from, &to))
        return;
    try {
        historyRules_->browse(by, historySearch_->text().trimmed(), from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    history_->resizeColumnsToContents();
    historyRules_->lines().clear();
}

void TForm_CFLR::showHistoryLines(int row)
{
    if (row >= 0 && row < historyRules_->rows().rowCount()) {
        printPrescriptionNo_ = historyRules_->prescriptionNumber(row);
        printVisitNumber_ = historyRules_->visitNumber(row);
    }
    try {
        historyRules_->showLines(row);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

RowsModel* TForm_CFLR::historyModel() const
{
    return &historyRules_->rows();
}

RowsModel* TForm_CFLR::historyLines() const
{
    return &historyRules_->lines();
}

void TForm_CFLR::deleteHistoryRow()
{
    const int row = history_->currentIndex().isValid() ? history_->currentIndex().row() : -1;
    if (row < 0)
        return;
    const QString number = historyRules_->prescriptionNumber(row);
    const QString visit = historyRules_->visitNumber(row);
    if (HistoryDelete::check(ctx_, historyRules_->rows().value(row, QStringLiteral("MainDoctor")).toString(),
                             historyRules_->rows().value(row, QStringLiteral("SFDate")))
        == HistoryDelete::Outcome::Refused) {
        Messages::instance().notice(this, QStringLiteral("您不能删除此条记录！"));
        return;
    }
    if (!Messages::instance().confirm(this, HistoryDelete::confirmation(number, visit)))
        return;
    try {
        HistoryDelete::remove(ctx_, number, visit);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    Messages::instance().notice(this, QStringLiteral("删除成功！"));
    browseHistory();
}

void TForm_CFLR::reprint(const QString& kind)
{
    print(kind, printPrescriptionNo_);
}

void TForm_CFLR::reprintExaminationSheet()
{
    const int row = history_->currentIndex().isValid() ? history_->currentIndex().row() : -1;
    if (row < 0)
        return;
    const QString visit = historyRules_->visitNumber(row);
    const QString number = historyRules_->prescriptionNumber(row);
    const QString patient = historyRules_->rows().value(row, QStringLiteral("MZNAME")).toString().trimmed();
    reports::PrintJob job;
    job.templateName = QStringLiteral("检查治疗单");
    job.messages = reports::PrintMessages::Examination;
    try {
        QSqlQuery q = ctx_.connection->exec(
            QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ? ORDER BY XH"), {number, visit});
        job.data = reports::ReportData::fromQuery(q);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    const QString headerVisit = visit_->text().trimmed().isEmpty() ? number_->text().trimmed() : visit_->text().trimmed();
    job.variables = [patient, headerVisit](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("XM"))
            return patient;
        if (name == QLatin1String("MZID"))
            return headerVisit;
        return std::nullopt;
    };
    reports::printReport(ctx_, this, job);
}

void TForm_CFLR::openMedicalRecord()
{
    boxesToHeader();
    TForm_BL w(ctx_, header_, this);
    w.exec();
}

void TForm_CFLR::saveAsTemplate()
{
    if (!takeOverEdits())
        return;
    QList<int> rows;
    bool anyDrug = false;
    for (const QModelIndex& i : grid_->selectionModel()->selectedIndexes()) {
        rows << i.row();
        anyDrug = anyDrug || lines_->line(i.row()).hasDrug();
    }
    if (!anyDrug) {
        Messages::instance().notice(this, QStringLiteral("没有选中处方中的记录，请选中处方中的药品记录！"));
        return;
    }
    TForm_CFMBSAVE w(ctx_, *lines_, rows, this);
    w.exec();
}

void TForm_CFLR::useTemplate()
{
    if (!takeOverEdits())
        return;
    const QModelIndex cur = grid_->currentIndex();
    TForm_CFMB w(ctx_, *lines_, cur.isValid() ? cur.row() : lines_->count() - 1, this);
    w.exec();
    if (w.appliedLines() > 0)
        grid_->setCurrentIndex(lines_->index(w.currentRow(), lines_->column(Field::CFLR)));
    updateFooter();
    grid_->setFocus();
}

void TForm_CFLR::openExamination()
{
    boxesToHeader();
    if (header_.name.trimmed().isEmpty() || header_.prescriptionNumber.trimmed().isEmpty()) {
        Messages::instance().notice(this, kPickFirst + QStringLiteral("选择患者或录入患者姓名后，再按【检查治疗】键"));
        pickPatient_->setFocus();
        return;
    }
    TForm_JCZL w(ctx_, header_, this);
    w.exec();
    visit_->setText(header_.visitNumber);
    lines_->setVisitNumber(header_.visitNumber);
}

} // namespace zorvel
