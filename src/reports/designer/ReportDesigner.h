#pragma once
// The report designer window: the toolbar, the property panel, the design
// pane and the live preview of the template being edited.
//
// "新建" starts an empty report; "打开" reads an ".rmf" file (or, from its list, a template stored in the
// clinic's database), "保存" writes the template to its file
// ("另存为" to another), "推送" stores it in the database in place of the
// template the user names when asked. "撤销" and "重做" walk the undo history;
// "剪切", "复制", "粘贴" and "删除" work on the chosen items; "插入" adds
// texts, lines, frames, pictures and bands. Esc, "退出" and the close button
// ask before unsaved changes are dropped.

#include "OpenDesigner.h"
#include "TemplateDocument.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;

namespace zorvel::reports::designer {

class DesignCanvas;
class PreviewPane;
class PropertyPanel;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(QWidget* parent = nullptr, PushTemplate push = {}, LoginContext* ctx = nullptr);
    ~ReportDesigner() override;

    TemplateDocument* document() const { return doc_; }
    DesignCanvas* canvas() const { return canvas_; }
    PropertyPanel* properties() const { return panel_; }
    PreviewPane* preview() const { return preview_; }
    QAction* action(const QString& caption) const;
    QMenu* insertMenu() const { return insert_; }
    // The templates stored in the database (the arrow beside "打开", or
    // "打开模板" from the keyboard); null without a database.
    QMenu* storedMenu() const { return stored_; }

    // Opens template bytes; false, after a message saying where, when they
    // do not load (the designer keeps what it had). Elements this version
    // does not know are named with their lines: kept on saving, not shown.
    bool openBytes(const QByteArray& bytes, const QString& path = {});
    // "新建": an empty report in place of the one shown (the caller asks first).
    void newReport();
    bool openFile(const QString& path);
    // Opens the template stored in MZ_SysFrxPath under the name.
    bool openStored(const QString& name);
    // Writes the template to a file; false after a message when it cannot.
    bool saveTo(const QString& path);
    // Pushes the template through the window's push; false when it did not.
    bool push();
    QString filePath() const { return path_; }

    // New items in the band new items go to, chosen afterwards.
    void insertText();
    void insertLine();
    void insertRect();
    bool insertPicture(const QString& path);
    void insertBand(BandKind kind);
    void copySelection();
    void paste();

public Q_SLOTS:
    void reject() override;

protected:
    // Enter that no field or button took never presses a button: in the
    // property panel it moves on to the next field.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateTitle();
    void fitToWindow();

    TemplateDocument* doc_;
    DesignCanvas* canvas_;
    PropertyPanel* panel_;
    PreviewPane* preview_;
    QScrollArea* scroll_;
    QMenu* insert_;
    QMenu* stored_ = nullptr;
    QComboBox* zoom_;
    QCheckBox* grid_;
    QLabel* status_;
    PushTemplate push_;
    LoginContext* ctx_;
    QString path_;       // the file the template was opened from or saved to
    QString storedName_; // the MZ_SysFrxPath row it was opened from
    QString pushedTo_;   // the template the shown design was last pushed to
    int pastes_ = 0;
};

} // namespace zorvel::reports::designer
