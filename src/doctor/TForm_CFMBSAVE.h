#pragma once
// "保存为处方模板": the selected lines of the prescription being written,
// saved as a template under a name, a pinyin code, a custom code and an owner.

#include "PrescriptionTemplates.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QTableView;

namespace zorvel {

class TForm_CFMBSAVE : public QDialog {
    Q_OBJECT
public:
    // rows: the selected rows of the workspace's lines.
    TForm_CFMBSAVE(const LoginContext& ctx, const PrescriptionLines& lines, const QList<int>& rows,
                   QWidget* parent = nullptr);
    ~TForm_CFMBSAVE() override;

    TemplateDraft& draft() { return draft_; }
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* pinyinBox() const { return pinyin_; }
    QLineEdit* codeBox() const { return code_; }
    QComboBox* ownerBox() const { return owner_; }
    QTableView* grid() const { return grid_; }
    QAction* action(const QString& caption) const;

    void saveClicked();   // "保存"
    void deleteClicked(); // "删除"
    void cancelClicked(); // "取消"
    // Esc, "退出" and the close button: asks first while work is unsaved.
    void reject() override;

private:
    QStringList fields() const;

    TemplateDraft draft_;
    QLineEdit* name_;
    QLineEdit* pinyin_;
    QLineEdit* code_;
    QComboBox* owner_;
    QTableView* grid_;
    QList<QAction*> actions_;
    QStringList savedFields_; // the texts and owner as opened or last saved
    int built_ = 0;           // lines taken from the prescription
};

} // namespace zorvel
