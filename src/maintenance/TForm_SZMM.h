#pragma once
// 设置密码: the administrator gives an operator of the basic-information
// window a new password.

#include "SetPassword.h"

#include <QDialog>

class QLineEdit;

namespace zorvel {

class TForm_SZMM : public QDialog {
    Q_OBJECT
public:
    // who: the operator setting the password (for the operation log).
    TForm_SZMM(Connection& c, const QVariant& key, const QString& userName, const QString& medOffice,
               QWidget* parent = nullptr, audit::Actor who = {});

    QLineEdit* passwordBox() const { return password_; }
    QLineEdit* confirmationBox() const { return confirm_; }
    void confirmClicked(); // "确定"

private:
    maintenance::SetPassword rules_;
    QLineEdit* password_;
    QLineEdit* confirm_;
};

} // namespace zorvel
