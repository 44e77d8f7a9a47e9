/*
 * Declares the password dialog, which reads the operator and the connection from the login context
 * it is given.
 */
#pragma once
// 修改密码: the logged-in operator changes the password the login checks.

#include "ChangePassword.h"

#include <QDialog>

class QLineEdit;

namespace zorvel {

struct LoginContext;

class TForm_Xgmm : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Xgmm(const LoginContext& ctx, QWidget* parent = nullptr);

    QLineEdit* oldPasswordBox() const { return old_; }
    QLineEdit* newPasswordBox() const { return new_; }
    QLineEdit* confirmationBox() const { return confirm_; }
    void confirmClicked(); // "确定"

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Held by reference and read at every showing and confirmation, so it must outlive the dialog.
    const LoginContext& ctx_;
    QLineEdit* name_;
    QLineEdit* office_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
};

} // namespace zorvel
