/*
 * Chooses the connection a report window reads from, and keeps the window's plain caption in a
 * dynamic property while its title also carries the server note.
 */
#include "ReportReading.h"

#include <QVariant>
#include <QWidget>

namespace zorvel {

namespace {
constexpr const char* kPlainCaption = "zorvelPlainCaption";
}

ReportReading::ReportReading(LoginContext& ctx)
    : reading_(ctx)
{
    if (ctx.reportServer && ctx.connection) {
        answer_ = ctx.reportServer->choose(*ctx.connection);
        reading_.connection = answer_.connection;
        if (answer_.connection != ctx.connection)
            reading_.primary = ctx.connection;
    } else {
        answer_.connection = ctx.connection;
    }
}

void ReportReading::mark(QWidget* window) const
{
    const QString note = answer_.note();
    // Going through plainCaption lets a repeated mark() replace the earlier note instead of adding
    // a second one.
    const QString plain = plainCaption(window);
    window->setProperty(kPlainCaption, plain);
    window->setWindowTitle(plain + note);
}

QString ReportReading::plainCaption(const QWidget* window)
{
    const QVariant plain = window->property(kPlainCaption);
    return plain.isValid() ? plain.toString() : window->windowTitle();
}

} // namespace zorvel
