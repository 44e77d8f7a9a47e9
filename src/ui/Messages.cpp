#include "Messages.h"

#include <QMessageBox>

namespace zorvel {

namespace {

class BoxMessages : public Messages {
public:
    void notice(QWidget* parent, const QString& text) override
    {
        QMessageBox::information(parent, QStringLiteral("提示"), text);
    }
    bool confirm(QWidget* parent, const QString& text) override
    {
        return QMessageBox::question(parent, QStringLiteral("系统提示"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Ok)
            == QMessageBox::Ok;
    }
    void plain(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZORVEL"), text, QMessageBox::Ok, parent);
        box.exec();
    }
};

std::unique_ptr<Messages>& current()
{
    static std::unique_ptr<Messages> m = std::make_unique<BoxMessages>();
    return m;
}

} // namespace

Messages& Messages::instance()
{
    return *current();
}

std::unique_ptr<Messages> Messages::install(std::unique_ptr<Messages> m)
{
    std::swap(current(), m);
    return m;
}

void RecordingMessages::notice(QWidget*, const QString& text)
{
    entries.append({Kind::Notice, text});
}

bool RecordingMessages::confirm(QWidget*, const QString& text)
{
    entries.append({Kind::Confirm, text});
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

void RecordingMessages::plain(QWidget*, const QString& text)
{
    entries.append({Kind::Plain, text});
}

QStringList RecordingMessages::texts() const
{
    QStringList out;
    for (const Entry& e : entries)
        out << e.text;
    return out;
}

MessageRecorder::MessageRecorder()
{
    auto rec = std::make_unique<RecordingMessages>();
    rec_ = rec.get();
    previous_ = Messages::install(std::move(rec));
}

MessageRecorder::~MessageRecorder()
{
    Messages::install(std::move(previous_));
}

} // namespace zorvel
