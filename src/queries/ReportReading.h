#pragma once
// Where a report window reads (the settlement reports, the prescription and
// refund queries, the combined query): from the replica named as 报表服务器
// when it answers, from the primary otherwise. The window's caption says
// which, and how far behind the replica is when that is more than a minute.

#include "db/ReportServer.h"
#include "startup/LoginContext.h"

#include <QString>

class QWidget;

namespace zorvel {

class ReportReading {
public:
    // Chooses the server at once; ctx must outlive this object.
    explicit ReportReading(LoginContext& ctx);

    // The login's context with the chosen connection, for the window.
    LoginContext& context() { return reading_; }
    const ReportServer::Answer& answer() const { return answer_; }

    // Adds answer().note() to the window's caption; the caption without it
    // stays the title of the window's printouts and exports.
    void mark(QWidget* window) const;

    // The window's own caption, without what mark() added.
    static QString plainCaption(const QWidget* window);

private:
    LoginContext reading_;
    ReportServer::Answer answer_;
};

} // namespace zorvel
