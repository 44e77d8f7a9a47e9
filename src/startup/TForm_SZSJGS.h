#pragma once
// 设置时间格式: sets this workstation's date and time formats to the forms
// the system writes and reads.

#include <QDialog>

class QLineEdit;

namespace zorvel {

class TForm_SZSJGS : public QDialog {
    Q_OBJECT
public:
    // settingsPath: empty for the workstation's own settings file.
    explicit TForm_SZSJGS(QWidget* parent = nullptr, QString settingsPath = {});

    // The boxes of "原时间格式" and "现时间格式": time, Am, Pm.
    QLineEdit* oldBox(int i) const { return old_[i]; }
    QLineEdit* newBox(int i) const { return new_[i]; }
    bool confirmClicked(); // "确定"; false when the settings could not be written

private:
    QString settingsPath_;
    QLineEdit* old_[3];
    QLineEdit* new_[3];
};

} // namespace zorvel
