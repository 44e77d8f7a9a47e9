#pragma once
// Reads the rest of a window's paged lists a page at a time while the window
// waits for input, with the cells their filters search, so that the first
// letter typed filters at once: it filters the rows read so far, and each
// page as it arrives, rather than wait for the rest.

#include <QList>
#include <QObject>
#include <QPair>
#include <functional>

class QTimer;

namespace zorvel {

class Connection;
class ContainsFilter;
class RowsModel;

class IdleReading : public QObject {
public:
    // The searched cells prepared per step at most (some 10 ms).
    static constexpr int kKeysPerStep = 20000;

    // Reads on the connection the lists were loaded from.
    IdleReading(Connection& c, QObject* parent);

    // A list's rows (a paged RowsModel) and the filter over them, which
    // does not wait for the rest while this reads.
    void add(RowsModel* rows, ContainsFilter* filter);
    // Steps while the event loop is idle until nothing is left: a page of
    // the first list with rows not read yet and the searched cells of the
    // rows read, else the cells of the first filter not prepared yet. Never
    // inside another action's transaction on the connection (while it shows
    // a message): looked at again 50 ms later. A page that cannot be read
    // goes to the rows' onFetchError.
    void start();
    // Reads no further (until started again).
    void stop();
    // Started, with rows or cells left.
    bool reading() const;
    // Runs after each step that read a page, and once nothing is left.
    std::function<void()> afterStep;

private:
    void step();

    Connection& connection_;
    QTimer* timer_;
    QList<QPair<RowsModel*, ContainsFilter*>> lists_;
};

} // namespace zorvel
