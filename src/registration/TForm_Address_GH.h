/*
 * Sets up the shared entry picker with the address list under the registration desk's caption, and
 * returns the picked entry as the chosen address.
 */
#pragma once
// 常用住址-挂号: the registration desk's common-address picker.

#include "ui/CommonEntryPicker.h"

namespace zorvel {

class TForm_Address_GH : public CommonEntryPicker {
    Q_OBJECT
public:
    explicit TForm_Address_GH(Connection& c, QWidget* parent = nullptr)
        : CommonEntryPicker(c, addresses(QStringLiteral("常用住址-挂号"), false), parent)
    {
        setObjectName(QStringLiteral("TForm_Address_GH"));
    }
    QString chosenAddress() const { return chosen(); }
};

} // namespace zorvel
