#pragma once
// 数据清理: empties whole groups of tables and fills the pharmacy stock
// from the drug dictionary, once armed by a double-click on the warning.

#include "DataCleanup.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace zorvel {

struct LoginContext;

class TForm_SJQL : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SJQL(LoginContext& ctx, QWidget* parent = nullptr);

    QLabel* warningLabel() const { return warning_; }
    QRadioButton* choice(int group) const { return choices_.at(group); }
    QPushButton* cleanButton(int group) const { return cleans_.at(group); }
    QRadioButton* importChoice() const { return importChoice_; }
    QPushButton* importButton() const { return import_; }
    bool armed() const { return rules_.armed(); }

    void arm();               // the double-click on the warning
    void cleanClicked(int group);
    void importClicked();     // "确定"

private:
    maintenance::DataCleanup rules_;
    QLabel* warning_;
    QList<QRadioButton*> choices_;
    QList<QPushButton*> cleans_;
    QRadioButton* importChoice_;
    QPushButton* import_;
};

} // namespace zorvel
