#pragma once
// src/ui owns what the windows share: message boxes, row models, paged and idle reading, grids with their keys,
// footers, paste and export, the picker family and the look. No clinic rules live here.
//
// Every message box of the system goes through this service, so that tests
// can record the texts and answer confirmations.

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace zorvel {

class Messages {
public:
    virtual ~Messages() = default;
    // Notice: title "提示", information icon, OK.
    virtual void notice(QWidget* parent, const QString& text) = 0;
    // Which button of a confirmation Enter presses.
    enum class Default { Ok, Cancel };
    // Confirmation: title "系统提示", OK and Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text, Default preset = Default::Ok) = 0;
    // Plain box without icon (start-up failures, database error texts).
    virtual void plain(QWidget* parent, const QString& text) = 0;

    // The service in use; message boxes unless another one is installed.
    static Messages& instance();
    // Installs a service (tests); returns the previous one.
    static std::unique_ptr<Messages> install(std::unique_ptr<Messages> m);
};

// Records every message instead of showing it; confirmations answer with
// the queued answers, then with the default.
class RecordingMessages : public Messages {
public:
    enum class Kind { Notice, Confirm, Plain };
    struct Entry {
        Kind kind;
        QString text;
        Default preset = Default::Ok; // confirmations: the button Enter presses
    };
    void notice(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text, Default preset = Default::Ok) override;
    void plain(QWidget* parent, const QString& text) override;

    QList<Entry> entries;
    QList<bool> answers;
    bool defaultAnswer = true;

    QStringList texts() const;
    QString last() const { return entries.isEmpty() ? QString() : entries.last().text; }
    void clear() { entries.clear(); }
};

// Installs a RecordingMessages for the lifetime of the guard.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    RecordingMessages* operator->() { return rec_; }
    RecordingMessages& operator*() { return *rec_; }

private:
    RecordingMessages* rec_;
    std::unique_ptr<Messages> previous_;
};

} // namespace zorvel
