#pragma once
// 门诊收费: the till. Loads a visit's open lines, takes examination items,
// charges them as one step and prints the receipt; reprints receipts.

#include "TillHeader.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolButton;

namespace zorvel {

struct LoginContext;
class GridFooter;
class RowsModel;
class TillDesk;
class TillLines;

class TForm_MZSF : public QDialog {
    Q_OBJECT
public:
    explicit TForm_MZSF(LoginContext& ctx, QWidget* parent = nullptr);
    ~TForm_MZSF() override;

    TillHeader& header() { return header_; }
    TillLines* lines() const { return lines_; }
    RowsModel* drugDetail() const { return detail_; }
    RowsModel* reprintModel() const { return reprints_; }
    QTableView* reprintList() const { return reprintList_; }
    QLineEdit* totalBox() const { return total_; }
    QLineEdit* receivedBox() const { return received_; }
    QLineEdit* changeBox() const { return change_; }
    QLineEdit* nameBox() const { return name_; }
    // "已退号 …" beside the header while the visit's registration is withdrawn.
    QLabel* withdrawnMark() const { return withdrawn_; }
    QLineEdit* reprintFrom() const { return from_; }
    QLineEdit* reprintTo() const { return to_; }
    QRadioButton* printChoice() const { return print_; }
    QTabWidget* pages() const { return pages_; }
    QAction* action(const QString& caption) const;
    bool confirmEnabled() const;
    // Lines or entries that would be lost by closing now.
    bool hasUnsavedWork() const;
    // Esc, "退出" and the close button: asks first when work is unsaved.
    void reject() override;

    void startClicked();          // "收费"
    void pickVisit();             // "..."
    void tookOver();              // after the picker loaded a visit
    void cancelClicked();         // "取消"
    void receivedLeft();          // leaving 收款
    bool confirmClicked();        // "确定"; true when charged
    void queryReprints();         // "查询" of the reprint page
    void reprintCurrent();        // "发票重打"
    void addExaminationItems();   // "检查治疗"

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // 找零 from the amounts as shown; false (nothing shown) when short.
    bool showChange(double received);
    void setState(bool charging, bool loaded);
    void headerToBoxes();
    void updateTotal();
    bool printReceipt(const QString& chargeTime, const QString& name, const QString& visit, bool reprint);

    LoginContext& ctx_;
    TillHeader header_;
    std::unique_ptr<TillDesk> desk_;
    TillLines* lines_;
    RowsModel* detail_;
    RowsModel* reprints_;
    QString chargeTime_;
    bool checkingReceived_ = false;
    bool keepMoney_ = false;
    QList<QAction*> actions_;
    QTabWidget* pages_;
    QLineEdit* name_;
    QComboBox* sex_;
    QLineEdit *years_, *months_, *weight_, *address_, *tel_, *diagnosis_, *doctor_, *department_, *visit_, *idNumber_;
    QToolButton* pick_;
    QLabel* withdrawn_;
    QTableView* linesView_;
    GridFooter* linesFooter_;
    GridFooter* detailFooter_;
    QTableView* detailView_;
    QLineEdit* total_;
    QLineEdit* received_;
    QLineEdit* change_;
    QPushButton* confirm_;
    QRadioButton* print_;
    QRadioButton* preview_;
    QLineEdit* from_;
    QLineEdit* to_;
    QTableView* reprintList_;
};

} // namespace zorvel
