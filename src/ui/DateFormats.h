#pragma once
// The workstation's date and time formats, used for every date-time the
// program shows. The time-format window changes them; the running program
// re-reads them at once (changed()).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

namespace zorvel {

class DateFormats : public QObject {
    Q_OBJECT
public:
    static DateFormats& instance();

    // Re-reads the workstation settings (or the given file) and announces the change.
    void reload(const QString& settingsPath = {});

    QString shortDate() const { return shortDate_; }
    QString longDate() const { return longDate_; }
    QString timeFormat() const { return time_; }
    QString amDesignator() const { return am_; }
    QString pmDesignator() const { return pm_; }

    QString date(const QDate& d) const;
    QString time(const QTime& t) const;
    // A date-time without a time of day renders as its date alone.
    QString dateTime(const QDateTime& t) const;
    // A value read from a date-time column; empty for NULL.
    QString value(const QVariant& v) const;

Q_SIGNALS:
    void changed();

private:
    DateFormats();
    void load(const QString& settingsPath);
    QString shortDate_, longDate_, time_, am_, pm_;
};

} // namespace zorvel
