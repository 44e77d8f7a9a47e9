#pragma once
// A list in the order of its row key, read a page at a time (RowsModel::
// loadPaged), each page continuing after the last key read: a row written
// between pages is listed where a whole read lists it, and none repeats.
// A list may carry a running sum of one of its columns: each row gets the
// sum over the rows up to it, worked out by the database for each page from
// the page's start (the sum of the pages before, carried on).
// A list may also open at its end: the last page first, its sum starting
// from the sum of the rows before it (read along the key's index), and the
// earlier pages read on request, each ending before the first key read.

#include "TableModels.h"

#include <QString>
#include <QVariantList>

#include <utility>

namespace zorvel {

class Connection;

struct KeyOrderQuery {
    QString columns;    // the select list, holding the key (fixed column names)
    QString table;
    QString where;      // the condition, without WHERE; empty for every row
    QVariantList binds; // the condition's values
    QString key;        // unique and never NULL
    QString runningOf;  // a number column among the columns to sum; empty: none
    QString runningAs;  // the running sum's field name
    bool fromEnd = false; // the first page is the last one; earlier() reads back
};

class KeyOrderPages : public RowPages {
public:
    KeyOrderPages(Connection& c, const KeyOrderQuery& q);

    // The statement of the first page, or of the page after the last key
    // read, up to limit rows (every row left when < 0). Binds: with a
    // running sum the sum so far, the condition's values, and the last key
    // read (not for the first page).
    QString pageSql(bool first, int limit) const;

    QList<QVariantList> next(int limit) override;
    bool done() const override { return done_; }
    QList<QVariantList> earlier(int limit) override;
    bool earlierDone() const override { return earlierDone_; }
    QStringList fields() const override { return fields_; }

private:
    // The rows with lowerOp (">" or ">=") lower and below upper (either
    // left out when invalid), up to limit, their sum carried from carried.
    QList<QVariantList> range(const char* lowerOp, const QVariant& lower, const QVariant& upper, int limit,
                              double carried);
    QString rangeSql(const char* lowerOp, bool upper, int limit) const;
    // The key of the limit-th row back from before upper (every row when
    // invalid); invalid when fewer rows are there.
    QVariant keyBack(const QVariant& upper, int limit);
    // The number and sum of the rows before key.
    std::pair<qint64, double> before(const QVariant& key);

    Connection& connection_;
    KeyOrderQuery query_;
    QStringList fields_;
    int keyAt_ = -1, runningAt_ = -1;
    bool started_ = false;
    bool done_ = false;
    bool earlierDone_ = true;
    QVariant lastKey_, firstKey_;
    double running_ = 0;
};

} // namespace zorvel
