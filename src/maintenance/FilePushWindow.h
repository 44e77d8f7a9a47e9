#pragma once
// The window shared by 推送报表文件 (TForm_UpdateFrx) and 推送程序
// (TForm_UpdateExe): the stored files, the file chosen on disk, and "保存"
// that stores it in the chosen row.

#include "FilePush.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolBar;

namespace zorvel {

struct LoginContext;

class FilePushWindow : public QDialog {
    Q_OBJECT
public:
    QTableView* grid() const { return grid_; }
    QLineEdit* pathBox() const { return path_; }
    QLabel* pathLabel() const { return pathLabel_; }
    QLabel* chosenLabel() const { return chosen_; }
    QAction* action(const QString& caption) const;
    maintenance::FilePush& rules() { return rules_; }

    // "打开": the file dialog, then setFile.
    void openClicked();
    void setFile(const QString& path);
    void saveClicked();
    void updateAll(bool on); // "打开更新" / "关闭更新"
    // Double-clicking "程序路径" shows the hidden "保存".
    void revealSave();

protected:
    FilePushWindow(LoginContext& ctx, maintenance::FilePush::Kind kind, QWidget* parent);
    void showEvent(QShowEvent* e) override;
    void reload();
    void rowChosen();

    LoginContext& ctx_;
    maintenance::FilePush rules_;
    QTableView* grid_;
    QLineEdit* path_;
    QLabel* pathLabel_;
    QLabel* chosen_;
    QAction* open_;
    QAction* save_;
    QList<QAction*> actions_;
    QToolBar* bar_;
    QString fileFilter_;
};

// 推送报表文件: report templates, checked by the report engine before they
// are stored; "本地保存" writes a stored template to a file, "设计" opens
// the report designer on a new report, whose "推送" stores into the chosen row.
class TForm_UpdateFrx : public FilePushWindow {
    Q_OBJECT
public:
    explicit TForm_UpdateFrx(LoginContext& ctx, QWidget* parent = nullptr);

    // "本地保存" of the current row: the save dialog, then saveLocalTo.
    void saveLocalClicked();
    // Writes the current row's stored template to the chosen name (".RMF"
    // appended); returns the path written, empty after a message.
    QString saveLocalTo(const QString& chosen);
    void designClicked();
};

// The designer's "推送" asks here which stored template the design
// replaces: the listed templates by name, with the one the designer opened
// from the database proposed, and none for a new report or a file. "确定"
// (or Enter) takes the name shown; Esc and "取消" push nothing.
class PushTargetDialog : public QDialog {
    Q_OBJECT
public:
    PushTargetDialog(maintenance::FilePush& rules, const QString& proposed, QWidget* parent = nullptr);
    QComboBox* names() const { return names_; }
    QPushButton* okButton() const { return ok_; }
    // The chosen row of the rules' list; -1 until a name is chosen.
    int chosenRow() const;

private:
    QComboBox* names_;
    QPushButton* ok_;
};

// 推送程序: program files, stored for an installer outside the system.
class TForm_UpdateExe : public FilePushWindow {
    Q_OBJECT
public:
    explicit TForm_UpdateExe(LoginContext& ctx, QWidget* parent = nullptr);
};

} // namespace zorvel
