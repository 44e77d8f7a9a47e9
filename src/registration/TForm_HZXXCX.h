#pragma once
// 患者信息: the doctor station takes a registered patient into its header.

#include <QDialog>

class QAction;
class QLineEdit;
class QTableView;

namespace zorvel {

struct LoginContext;
class ContainsFilter;
class PrescriptionHeader;
class RowsModel;

class TForm_HZXXCX : public QDialog {
    Q_OBJECT
public:
    TForm_HZXXCX(const LoginContext& ctx, PrescriptionHeader& header, QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return search_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QTableView* list() const { return list_; }
    RowsModel* model() const { return model_; }

    void queryClicked();              // "查询"
    // Copies the current registration into the header and closes; a failure
    // shows "调用患者信息失败！" with its reason and keeps the picker open.
    bool chooseCurrent();

    // The registration statements of the list: opening (appointments from
    // today on) and the range of "查询".
    static QString openingSql(const LoginContext& ctx);

private:
    void load(const QString& sql, const QVariantList& binds);

    const LoginContext& ctx_;
    PrescriptionHeader& header_;
    QLineEdit* search_;
    QLineEdit* from_;
    QLineEdit* to_;
    QTableView* list_;
    RowsModel* model_;
    ContainsFilter* filter_;
};

} // namespace zorvel
