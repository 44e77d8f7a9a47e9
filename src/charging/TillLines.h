#pragma once
// The till's list of lines for one visit: open lines read from MZ_MXZ and
// items added at the till, held until the charge.

#include "Charge.h"

#include <QAbstractTableModel>
#include <QVariantMap>
#include <vector>

namespace zorvel {

class Connection;

class TillLines : public QAbstractTableModel {
public:
    explicit TillLines(QObject* parent = nullptr);

    // Replaces the list with the visit's open lines. Throws DbError.
    void loadOpenLines(Connection& c, const QString& visitNumber);
    // Adds a line made at the till (column -> value).
    void addLine(const QVariantMap& values);
    void clear();

    int count() const { return static_cast<int>(lines_.size()); }
    const QVariantMap& line(int row) const { return lines_[static_cast<size_t>(row)]; }
    QVariant value(int row, const QString& column) const;
    // The sum of the lines' SUMJE, each rounded to the cent first: what the
    // till collects and the receipt and reports sum.
    double total() const;
    // The lines as the charge takes them.
    std::vector<ChargeLine> chargeLines() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<QVariantMap> lines_; // read lines carry "XH"
};

} // namespace zorvel
