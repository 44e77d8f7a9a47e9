#pragma once
// What the rules class of a pick window (PickerWindow) gives it, without
// widgets: the rows of its list and their two reads.

#include <QString>

namespace zorvel {

class RowsModel;

class PickerRows {
public:
    virtual ~PickerRows() = default;
    virtual RowsModel& rows() = 0;
    // The rows the window opens with. Throws DbError.
    virtual void loadOpening() = 0;
    // The rows of "查询" between two times (valid "yyyy-MM-dd hh:mm:ss").
    // Throws DbError.
    virtual void queryRange(const QString& from, const QString& to) = 0;
};

} // namespace zorvel
