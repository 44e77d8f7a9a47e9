#pragma once
// 检查治疗-门诊收费: examination and treatment items added at the till. Its
// "确定" hands the lines to the till's list; they are stored only when the
// till charges them.

#include "TillItems.h"
#include "doctor/ItemLines.h"

#include <QDialog>

class QAction;

namespace zorvel {

struct LoginContext;
struct TillHeader;
class ItemLinesPanel;
class TillLines;

class TForm_JCZLMZSH : public QDialog {
    Q_OBJECT
public:
    TForm_JCZLMZSH(LoginContext& ctx, TillHeader& header, TillLines& till, QWidget* parent = nullptr);

    ItemLines& lines() { return lines_; }
    ItemLinesPanel* panel() const { return panel_; }
    QAction* action(const QString& caption) const;
    void confirmClicked(); // "确定"
    // Lines or entries that would be lost by closing now.
    bool hasUnsavedWork() const;
    // Esc, "退出" and the close button: asks first when work is unsaved.
    void reject() override;

private:
    LoginContext& ctx_;
    TillHeader& header_;
    TillLines& till_;
    ItemLines lines_;
    ItemLinesPanel* panel_;
    QList<QAction*> actions_;
};

} // namespace zorvel
