#pragma once
// 检查治疗: examinations and treatments ordered from the doctor station for
// the patient in its header.

#include "ExaminationOrder.h"

#include <QDialog>

class QAction;

namespace zorvel {

struct LoginContext;
class ItemLinesPanel;
class PickListDelegate;
class PrescriptionHeader;

class TForm_JCZL : public QDialog {
    Q_OBJECT
public:
    TForm_JCZL(const LoginContext& ctx, PrescriptionHeader& header, QWidget* parent = nullptr);

    ItemLinesPanel* panel() const { return panel_; }
    ExaminationOrder& order() { return order_; }
    QAction* action(const QString& caption) const;
    PickListDelegate* departmentPicker() const { return departments_; }

    void saveClicked(); // "保存"
    // Lines or entries that would be lost by closing now.
    bool hasUnsavedWork() const;
    // Esc, "退出" and the close button: asks first when work is unsaved.
    void reject() override;

private:
    // Shows the sheet "检查治疗单" of the lines just stored.
    void printSheet(const QString& prescriptionNumber);

    const LoginContext& ctx_;
    ExaminationOrder order_;
    ItemLinesPanel* panel_;
    PickListDelegate* departments_;
    QList<QAction*> actions_;
};

} // namespace zorvel
