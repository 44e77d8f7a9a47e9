#include "DrugListPanel.h"

#include "DrugList.h"
#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "ui/IdleReading.h"
#include "ui/Messages.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zorvel {

DrugListPanel::DrugListPanel(LoginContext& ctx, bool western, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
{
    using C = DrugList::Column;
    // Stock and price beside the name, in view without scrolling.
    drugs_ = new DrugList(western ? std::vector<C>{C::DM, C::PYM, C::YPMC, C::CFHSL, C::CFHDJ, C::YPBM, C::CFL, C::GG,
                                                   C::JLDW, C::LSDW, C::YPFL}
                                  : std::vector<C>{C::DM, C::PYM, C::YPMC, C::CFHSL, C::CFHDJ, C::YPBM, C::GG, C::JLDW,
                                                   C::LSDW, C::YPFL},
                          this);
    if (!western)
        drugs_->setPriceTitle(QStringLiteral("单价"));
    // The first screen is read at once, the rest while the window waits for
    // input (or at once before a filter needs it).
    reading_ = new IdleReading(*ctx_.connection, this);
    reading_->add(&drugs_->rows(), drugs_);
    reading_->afterStep = [this] { showCount(); };
    drugs_->rows().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };

    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    auto* pageLayout = new QVBoxLayout(page);
    view_ = new QTableView(page);
    view_->setModel(drugs_);
    setupListView(view_);
    // Columns fit the first screen's rows, as many as the list reads at once
    // (a list from the rows kept holds them all).
    view_->horizontalHeader()->setResizeContentsPrecision(PagedDrugRows::kFirstRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setStyleSheet(QStringLiteral("QTableView::item:selected { background: #4a7fc1; color: white; }"));
    view_->viewport()->installEventFilter(this);
    pageLayout->addWidget(view_, 1);
    if (western) {
        auto* row = new QHBoxLayout;
        auto* group = new QButtonGroup(page);
        int i = 0;
        for (const char* caption : {"显示全部药品", "只显示西药", "只显示中成药"}) {
            auto* r = new QRadioButton(QString::fromUtf8(caption), page);
            group->addButton(r, i++);
            choices_ << r;
            row->addWidget(r);
        }
        choices_[0]->setChecked(true);
        connect(group, &QButtonGroup::idClicked, this, &DrugListPanel::setChoice);
        count_ = new QLabel(page);
        row->addStretch();
        row->addWidget(count_);
        pageLayout->addLayout(row);
    }
    pages->addTab(page, QStringLiteral("药品信息"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
}

void DrugListPanel::load(bool inStockOnly)
{
    DrugList::Choice choice = DrugList::Choice::Herbal;
    if (!choices_.isEmpty()) {
        const int id = choices_[1]->isChecked() ? 1 : choices_[2]->isChecked() ? 2 : 0;
        choice = id == 1 ? DrugList::Choice::Western : id == 2 ? DrugList::Choice::Patent : DrugList::Choice::All;
    }
    try {
        drugs_->load(*ctx_.connection, ctx_.stockManaged(), choice, inStockOnly);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    showCount();
    view_->resizeColumnsToContents();
    if (drugs_->rowCount() > 0)
        view_->setCurrentIndex(drugs_->index(0, 0));
    reading_->start();
}

void DrugListPanel::setChoice(int choice)
{
    if (choice >= 0 && choice < choices_.size())
        choices_[choice]->setChecked(true);
    drugs_->invalidate(); // a list picked by hand is read afresh
    load(false);          // out-of-stock drugs are shown too
}

void DrugListPanel::filter(const QString& text)
{
    drugs_->setFilter(text);
    showCount();
    if (drugs_->rowCount() > 0)
        view_->setCurrentIndex(drugs_->index(0, 0));
}

void DrugListPanel::showCount()
{
    // The number once every row is read.
    if (count_)
        count_->setText(drugs_->complete() ? QStringLiteral("共计%1个药品").arg(drugs_->loadedCount()) : QString());
}

int DrugListPanel::currentRow() const
{
    const QModelIndex i = view_->currentIndex();
    if (i.isValid())
        return i.row();
    return drugs_->rowCount() > 0 ? 0 : -1;
}

void DrugListPanel::step(int delta)
{
    const int rows = drugs_->rowCount();
    if (rows > 0)
        view_->setCurrentIndex(drugs_->index(std::clamp(currentRow() + delta, 0, rows - 1), 0));
}

bool DrugListPanel::eventFilter(QObject* o, QEvent* e)
{
    if (o == view_->viewport() && e->type() == QEvent::Wheel) {
        step(static_cast<QWheelEvent*>(e)->angleDelta().y() < 0 ? 1 : -1);
        return true;
    }
    return QWidget::eventFilter(o, e);
}

} // namespace zorvel
