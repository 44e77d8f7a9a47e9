#include "KeptDrugRows.h"

#include <QPair>

#include <algorithm>

#include <mutex>

namespace zorvel::keptdrugrows {

namespace {

// A place holds two tables' worth of rows for each connection of a
// workstation (the dictionary and the stock); a process has one connection,
// a test or a simulation several.
constexpr qsizetype kMostPlaces = 4;
// And at most this many bytes of rows in all (ColumnRows::bytes(): some
// 300,000 cells of a drug table): a list larger than that (a big clinic's
// whole stock or dictionary) is not kept beyond the lists that read it,
// which page it in again when a window opens, rather than hold tens of
// megabytes for the rest of the day.
constexpr qsizetype kMostBytes = qsizetype(4) << 20;

qsizetype bytesOf(const Rows& rows)
{
    return rows.rows.bytes();
}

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
    if (bytesOf(rows) > kMostBytes)
        return;
    places.prepend({place, std::move(rows)});
    qsizetype bytes = 0;
    for (const auto& p : places)
        bytes += bytesOf(p.second);
    while (places.size() > kMostPlaces || bytes > kMostBytes) {
        bytes -= bytesOf(places.last().second);
        places.removeLast();
    }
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
