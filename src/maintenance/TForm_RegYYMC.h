/*
 * Holds the dialog that reads and writes the name through its rules object and keeps a reference
 * to the login context, which must therefore outlive it.
 */
#pragma once
// 注册医院名称: the clinic's name that every printout shows.

#include "ClinicRegistration.h"

#include <QDialog>

class QLineEdit;

namespace zorvel {

struct LoginContext;

class TForm_RegYYMC : public QDialog {
    Q_OBJECT
public:
    explicit TForm_RegYYMC(LoginContext& ctx, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return name_; }
    void saveClicked();

protected:
    void showEvent(QShowEvent* e) override;

private:
    LoginContext& ctx_;
    maintenance::ClinicRegistration rules_;
    QLineEdit* name_;
};

} // namespace zorvel
