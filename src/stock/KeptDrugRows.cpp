#include "KeptDrugRows.h"

#include <QPair>

#include <mutex>

namespace zorvel::keptdrugrows {

namespace {

// A place holds two tables' worth of rows for each connection of a
// workstation (the dictionary and the stock); a process has one connection,
// a test or a simulation several.
constexpr qsizetype kMostPlaces = 4;

std::mutex lock;
QList<QPair<QString, Rows>> places; // most recent first
quint64 forgotten = 0;

qsizetype indexOf(const QString& place)
{
    for (qsizetype i = 0; i < places.size(); ++i)
        if (places[i].first == place)
            return i;
    return -1;
}

} // namespace

std::optional<Rows> find(const QString& place)
{
    std::lock_guard<std::mutex> g(lock);
    const qsizetype at = indexOf(place);
    if (at < 0)
        return std::nullopt;
    places.move(at, 0);
    return places.first().second;
}

void keep(const QString& place, Rows rows)
{
    std::lock_guard<std::mutex> g(lock);
    const qsizetype at = indexOf(place);
    if (at >= 0) {
        if (places[at].second.count > rows.count)
            return;
        places.removeAt(at);
    }
    places.prepend({place, std::move(rows)});
    while (places.size() > kMostPlaces)
        places.removeLast();
}

void drop(const QString& place)
{
    std::lock_guard<std::mutex> g(lock);
    const qsizetype at = indexOf(place);
    if (at >= 0)
        places.removeAt(at);
}

quint64 forgetAll()
{
    std::lock_guard<std::mutex> g(lock);
    places.clear();
    return ++forgotten;
}

quint64 generation()
{
    std::lock_guard<std::mutex> g(lock);
    return forgotten;
}

} // namespace zorvel::keptdrugrows
