/*
 * Works through the lists from a timer, one short step per turn of the event loop, so that input
 * is handled in between. Each step() reads one page, taking the lists in the order added; once no
 * list has more, it prepares filter cells, and stops the timer when none are left.
 */
#include "IdleReading.h"

#include "TableModels.h"
#include "db/Connection.h"

#include <QTimer>

namespace zorvel {

IdleReading::IdleReading(Connection& c, QObject* parent)
    : QObject(parent)
    , connection_(c)
    , timer_(new QTimer(this))
{
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] { step(); });
}

void IdleReading::add(RowsModel* rows, ContainsFilter* filter)
{
    lists_ << qMakePair(rows, filter);
    filter->setReader(this);
}

void IdleReading::start()
{
    timer_->start(0);
}

void IdleReading::stop()
{
    timer_->stop();
}

bool IdleReading::reading() const
{
    return timer_->isActive();
}

void IdleReading::step()
{
    const bool busy = connection_.inTransaction();
    // The first step that finds the transaction over sets the interval back to 0.
    timer_->setInterval(busy ? 50 : 0);
    if (busy)
        return;
    for (const auto& [rows, filter] : std::as_const(lists_))
        if (rows->canFetchMore({})) {
            rows->fetchMore({});
            // The page's cells now: a text typed later need not read them.
            filter->prepare(kKeysPerStep);
            if (afterStep)
                afterStep();
            return;
        }
    for (const auto& [rows, filter] : std::as_const(lists_))
        if (filter->prepare(kKeysPerStep))
            return;
    timer_->stop();
    if (afterStep)
        afterStep();
}

} // namespace zorvel
