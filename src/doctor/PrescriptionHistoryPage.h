#pragma once
// The doctor station's page 历史处方: earlier prescriptions found by 姓名, by
// 处方号 or by date (起始 … 终止), unpaid ones in yellow, the lines of the
// one chosen under them. The right-click menu deletes a row or prints a
// prescription or the examination sheet again; what printing does is the
// window's.

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QRadioButton;
class QTableView;

namespace zorvel {

struct LoginContext;
class PrescriptionHistory;
class RowsModel;

class PrescriptionHistoryPage : public QWidget {
public:
    PrescriptionHistoryPage(LoginContext& ctx, bool western, QWidget* parent = nullptr);
    ~PrescriptionHistoryPage() override;

    PrescriptionHistory& rules() const { return *rules_; }
    QTableView* list() const { return list_; }
    QTableView* linesView() const { return linesView_; }
    QLineEdit* searchBox() const { return search_; }
    // 0 姓名, 1 处方号, 2 按日期查询.
    QRadioButton* choice(int i) const { return choices_[i]; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }

    // The row chosen (shown with its lines), with its prescription and
    // visit number.
    std::function<void(const QString& prescriptionNumber, const QString& visitNumber)> chosen;
    // The menu's 重新打印 of a prescription: "3" Western and patent, "4"
    // herbal; and of the examination sheet.
    std::function<void(const QString& kind)> reprint;
    std::function<void()> reprintSheet;

    // The page comes to the front: the last seven days up to tomorrow, listed.
    void opened();
    // "浏览" by the search chosen; a time range that cannot be read is said so.
    void browse();
    // The lines of a listed row.
    void showLines(int row);
    // The list's current row, -1 when none.
    int currentRow() const;
    // "删除此条记录": only an unpaid row of one's own, after asking.
    void deleteCurrentRow();

private:
    LoginContext& ctx_;
    std::unique_ptr<PrescriptionHistory> rules_;
    QList<QRadioButton*> choices_;
    QLineEdit* search_;
    QLineEdit* from_;
    QLineEdit* to_;
    QTableView* list_;
    QTableView* linesView_;
};

} // namespace zorvel
