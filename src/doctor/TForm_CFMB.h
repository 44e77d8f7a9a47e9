#pragma once
// "处方模板": the templates of the mode with a search over both grids, the
// lines of the chosen one with their ticks, and "使用模板", which puts the
// ticked lines into the prescription being written at today's prices.

#include "PrescriptionTemplates.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace zorvel {

class TForm_CFMB : public QDialog {
    Q_OBJECT
public:
    // lines: the prescription being written; currentRow: its current line.
    TForm_CFMB(const LoginContext& ctx, PrescriptionLines& lines, int currentRow, QWidget* parent = nullptr);
    ~TForm_CFMB() override;

    TemplateBook& book() { return book_; }
    QLineEdit* searchBox() const { return search_; }
    QRadioButton* ownChoice() const { return own_; }
    QRadioButton* allChoice() const { return all_; }
    QTableView* templateList() const { return list_; }
    QTableView* lineGrid() const { return lines_; }
    QAction* action(const QString& caption) const;
    // The prescription's current line after applying.
    int currentRow() const { return currentRow_; }
    int appliedLines() const { return applied_; }

    void useTemplate();   // "使用模板"
    void tickAll(bool on);// "全选" / "全清"
    void deleteClicked(); // "删除"
    void cancelClicked(); // "取消"
    void saveClicked();   // "保存"
    // Esc, "退出" and the close button: asks first while ticks or removals are unsaved.
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void reload(bool ownOnly);
    void moveTemplate(int step);

    PrescriptionLines& target_;
    int currentRow_;
    int applied_ = 0;
    TemplateBook book_;
    QLineEdit* search_;
    QRadioButton* all_;
    QRadioButton* own_;
    QTableView* list_;
    QTableView* lines_;
    QList<QAction*> actions_;
};

} // namespace zorvel
