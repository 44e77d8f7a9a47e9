/*
 * Shows message boxes through a replaceable service held in one static pointer. Callers reach it
 * by Messages::instance(), which gives real boxes until install() swaps in another service.
 * MessageRecorder does that swap for its own lifetime, keeping the former service and putting it
 * back at the end.
 */
#include "Messages.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace zorvel {

namespace {

// Runs a box whose title and buttons screen readers announce by their texts.
QMessageBox::StandardButton run(QMessageBox& box)
{
    box.setAccessibleName(box.windowTitle());
    // The ampersand marks the shortcut letter and is no part of the name: "&OK" is announced as
    // "OK".
    for (QAbstractButton* b : box.buttons())
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    box.exec();
    return box.standardButton(box.clickedButton());
}

class BoxMessages : public Messages {
public:
    void notice(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
        run(box);
    }
    bool confirm(QWidget* parent, const QString& text, Default preset) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("系统提示"), text, QMessageBox::Ok | QMessageBox::Cancel,
                        parent);
        box.setDefaultButton(preset == Default::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
        // Escape or closing the window counts as Cancel, the box's escape button, and so gives
        // false.
        return run(box) == QMessageBox::Ok;
    }
    void plain(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZORVEL"), text, QMessageBox::Ok, parent);
        run(box);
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
    // After the swap m holds the former service, which passes to the caller. The new one must not
    // be null, as instance() dereferences it.
    std::swap(current(), m);
    return m;
}

void RecordingMessages::notice(QWidget*, const QString& text)
{
    entries.append({Kind::Notice, text});
}

bool RecordingMessages::confirm(QWidget*, const QString& text, Default preset)
{
    entries.append({Kind::Confirm, text, preset});
    // Queued answers are used up from the front, one per confirmation.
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
    // The plain pointer is taken before ownership moves to the service; it stays valid while the
    // recorder is installed.
    rec_ = rec.get();
    previous_ = Messages::install(std::move(rec));
}

MessageRecorder::~MessageRecorder()
{
    // The recorder comes back as a discarded result and is destroyed here with its entries. Nested
    // guards must end in reverse order, or the wrong service is put back.
    Messages::install(std::move(previous_));
}

} // namespace zorvel
