/*
 * Builds the designer window and joins its parts around one TemplateDocument: toolbar commands
 * change the document, its changed signal and undo stack refresh title and buttons, and the canvas
 * selection decides what the editing commands work on. Templates arrive by openFile, openStored or
 * openDesigner, which meet in openBytes, and leave by saveTo or push. path_, storedName_ and
 * pushedTo_ record where the shown template came from and went, so each route in or out has to
 * keep all three in step before it calls updateTitle. Changes the document refuses come as
 * TemplateError and are shown as a notice.
 */
#include "ReportDesigner.h"

#include "DesignCanvas.h"
#include "ItemGeometry.h"
#include "Picture.h"
#include "PreviewPane.h"
#include "PropertyPanel.h"
#include "db/Base64.h"
#include "db/Connection.h"
#include "reports/FetchReportTemplate.h"
#include "reports/TemplateParser.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QSqlQuery>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace zorvel::reports::designer {

namespace {

// The format copySelection writes and paste asks for. Text copied from elsewhere lacks it, so
// paste ignores such a clipboard.
const QString kClipMime = QStringLiteral("application/x-zorvel-rmf-items");
const QString kFileFilter = QStringLiteral("报表文件 (*.rmf *.RMF)");

// Shows a toolbar command's menu under its button, for the command's key.
void popUnder(QToolBar* bar, QAction* action, QMenu* menu)
{
    // The bar has no widget for an action that was not added to it; the menu then opens under the
    // bar itself. popup returns at once, without waiting for a choice.
    const QWidget* button = bar->widgetForAction(action);
    const QWidget* at = button ? button : bar;
    menu->popup(at->mapToGlobal(QPoint(0, at->height())));
}

} // namespace

// ctx may be null and push empty: the commands that need them are then left out. ctx is kept as a
// bare pointer and read again later, for instance when the list of stored templates opens, so it
// has to outlive the window.
ReportDesigner::ReportDesigner(QWidget* parent, PushTemplate push, LoginContext* ctx)
    : QDialog(parent)
    , doc_(new TemplateDocument(this))
    , push_(std::move(push))
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The order matters: all three parts take the document, made in the initializer list, and the
    // panel also takes the canvas.
    canvas_ = new DesignCanvas(doc_, this);
    panel_ = new PropertyPanel(doc_, canvas_, this);
    preview_ = new PreviewPane(doc_, ctx, this);

    QToolBar* bar = form::toolBar(this);
    QAction* create = form::addTool(bar, QStringLiteral("新建"));
    connect(create, &QAction::triggered, this, [this] {
        if (form::mayDiscard(this, doc_->isModified()))
            newReport();
    });
    QAction* open = form::addTool(bar, QStringLiteral("打开"));
    // Without a connection stored_ stays null, and "打开" is a plain button for files.
    if (ctx_ && ctx_->connection) {
        // The arrow beside "打开" lists the templates stored in the database.
        auto* stored = new QMenu(this);
        stored_ = stored;
        open->setMenu(stored);
        // MenuButtonPopup splits the button: its main part still triggers the action, which opens
        // a file, and the arrow alone shows the list.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(open)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
        // The list is read again at every opening, so a template pushed meanwhile shows up. After
        // a database error it holds the names read up to then, possibly none.
        connect(stored, &QMenu::aboutToShow, this, [this, stored] {
            stored->clear();
            try {
                QSqlQuery q = ctx_->connection->exec(QStringLiteral("SELECT FrxName FROM MZ_SysFrxPath ORDER BY XH"));
                while (q.next()) {
                    const QString name = q.value(0).toString().trimmed();
                    // name is captured by value: the query and the loop variable are gone by the
                    // time an entry is clicked.
                    connect(stored->addAction(name), &QAction::triggered, this, [this, name] {
                        if (form::mayDiscard(this, doc_->isModified()))
                            openStored(name);
                    });
                }
            } catch (const DbError& e) {
                Messages::instance().plain(this, e.message());
            }
        });
        // The toolbar's buttons take no focus: the list has a key of its own.
        auto* storedKey = new QAction(QStringLiteral("打开模板"), this);
        // The key has to be bound before the tooltip below is put together, because that text
        // reads the action's shortcut.
        form::bindCommandKey(storedKey);
        connect(storedKey, &QAction::triggered, this, [bar, open, stored] { popUnder(bar, open, stored); });
        // An action's shortcut works only once the action belongs to a widget; this one has no
        // toolbar button, so the window itself holds it.
        addAction(storedKey);
        open->setToolTip(QStringLiteral("%1；箭头：数据库中的报表 (%2)").arg(open->toolTip(), storedKey->shortcut().toString()));
    }
    QAction* save = form::addTool(bar, QStringLiteral("保存"));
    QAction* saveAs = form::addTool(bar, QStringLiteral("另存为"));
    if (push_) {
        QAction* pushAction = form::addTool(bar, QStringLiteral("推送"));
        connect(pushAction, &QAction::triggered, this, &ReportDesigner::push);
    }
    bar->addSeparator();
    QAction* undo = form::addTool(bar, QStringLiteral("撤销"));
    QAction* redo = form::addTool(bar, QStringLiteral("重做"));
    bar->addSeparator();
    QAction* cut = form::addTool(bar, QStringLiteral("剪切"));
    QAction* copy = form::addTool(bar, QStringLiteral("复制"));
    QAction* paste = form::addTool(bar, QStringLiteral("粘贴"));
    QAction* remove = form::addTool(bar, QStringLiteral("删除"));
    QAction* insert = form::addTool(bar, QStringLiteral("插入"));
    insert_ = new QMenu(this);
    insert->setMenu(insert_);
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(insert)))
        button->setPopupMode(QToolButton::InstantPopup);
    // A click shows the menu; the command's key (Ins) shows it too.
    connect(insert, &QAction::triggered, this, [this, bar, insert] { popUnder(bar, insert, insert_); });
    connect(insert_->addAction(QStringLiteral("文本")), &QAction::triggered, this, &ReportDesigner::insertText);
    connect(insert_->addAction(QStringLiteral("线条")), &QAction::triggered, this, &ReportDesigner::insertLine);
    connect(insert_->addAction(QStringLiteral("方框")), &QAction::triggered, this, &ReportDesigner::insertRect);
    connect(insert_->addAction(QStringLiteral("图片…")), &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("插入图片"), {},
                                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
        if (!path.isEmpty())
            insertPicture(path);
    });
    QMenu* bands = insert_->addMenu(QStringLiteral("区"));
    for (BandKind kind : {BandKind::PageHeader, BandKind::Title, BandKind::ColumnHeader, BandKind::GroupHeader,
                          BandKind::Detail, BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter})
        connect(bands->addAction(bandKindCaption(kind)), &QAction::triggered, this, [this, kind] { insertBand(kind); });
    bar->addSeparator();
    zoom_ = new QComboBox(bar);
    zoom_->setAccessibleName(QStringLiteral("缩放"));
    zoom_->setToolTip(QStringLiteral("缩放"));
    // Each entry shows the percentage and carries the factor as its data: "75%" carries 0.75,
    // which is what setZoom receives.
    for (int z : {50, 75, 100, 125, 150, 200})
        zoom_->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Index 2 is 100 %. This start value and the grid's below are set before their signals are
    // connected, so the canvas is not told of them; another default here also needs a call to the
    // canvas.
    zoom_->setCurrentIndex(2);
    bar->addWidget(zoom_);
    grid_ = new QCheckBox(QStringLiteral("对齐网格"), bar);
    grid_->setAccessibleName(QStringLiteral("对齐网格"));
    grid_->setChecked(true);
    bar->addWidget(grid_);
    bar->addSeparator();
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));

    // The question about unsaved changes comes before the file dialog, so declining it ends the
    // command with nothing chosen or loaded.
    connect(open, &QAction::triggered, this, [this] {
        if (!form::mayDiscard(this, doc_->isModified()))
            return;
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开报表文件"), {}, kFileFilter);
        if (!path.isEmpty())
            openFile(path);
    });
    // Saves without asking once a file is known. A new report or one opened from the database has
    // an empty path_, so it asks for a file and proposes the report's name.
    connect(save, &QAction::triggered, this, [this] {
        QString path = path_;
        if (path.isEmpty())
            path = QFileDialog::getSaveFileName(this, QStringLiteral("保存报表文件"), doc_->model().name + QStringLiteral(".rmf"),
                                                kFileFilter);
        if (!path.isEmpty())
            saveTo(path);
    });
    connect(saveAs, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("另存为"), path_.isEmpty() ? doc_->model().name + QStringLiteral(".rmf") : path_,
            kFileFilter);
        if (!path.isEmpty())
            saveTo(path);
    });
    connect(undo, &QAction::triggered, doc_->undoStack(), &QUndoStack::undo);
    connect(redo, &QAction::triggered, doc_->undoStack(), &QUndoStack::redo);
    connect(doc_->undoStack(), &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(doc_->undoStack(), &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // The stack signals only changes of these states, so the start state, with nothing to undo or
    // redo, is set by hand.
    undo->setEnabled(false);
    redo->setEnabled(false);
    // Copies first, since the items can no longer be read once removed. If the removal is refused,
    // the clipboard already holds the copy.
    connect(cut, &QAction::triggered, this, [this] {
        copySelection();
        try {
            doc_->removeItems(canvas_->selection());
        } catch (const TemplateError& e) {
            Messages::instance().notice(this, e.message());
        }
    });
    connect(copy, &QAction::triggered, this, &ReportDesigner::copySelection);
    connect(paste, &QAction::triggered, this, &ReportDesigner::paste);
    connect(remove, &QAction::triggered, this, [this] {
        try {
            doc_->removeItems(canvas_->selection());
        } catch (const TemplateError& e) {
            Messages::instance().notice(this, e.message());
        }
    });
    // Cut, copy and delete make sense only with items chosen. The call after the connection sets
    // the start state, as selectionChanged reports later changes alone.
    auto selected = [this, cut, copy, remove] {
        const bool any = !canvas_->selection().isEmpty();
        cut->setEnabled(any);
        copy->setEnabled(any);
        remove->setEnabled(any);
    };
    connect(canvas_, &DesignCanvas::selectionChanged, this, selected);
    selected();
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { canvas_->setZoom(zoom_->currentData().toDouble()); });
    connect(grid_, &QCheckBox::toggled, canvas_, &DesignCanvas::setSnapToGrid);
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    connect(canvas_, &DesignCanvas::editRequested, panel_, &PropertyPanel::editText);
    connect(doc_, &TemplateDocument::changed, this, [this] {
        pushedTo_.clear(); // what was pushed is no longer what is shown
        updateTitle();
    });
    // Saving alters the " *" in the title without altering the template, so the title also follows
    // the stack's clean state.
    connect(doc_->undoStack(), &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
    // Each refresh of the preview settles which names it knows: the canvas gets those it could not
    // resolve, the panel those it can offer for insertion.
    connect(preview_, &PreviewPane::refreshed, this, [this] {
        const QStringList& unknown = preview_->unknownNames();
        canvas_->setUnknownNames(QSet<QString>(unknown.begin(), unknown.end()));
        panel_->setFieldNames(preview_->fieldNames());
    });

    scroll_ = new QScrollArea(this);
    scroll_->setWidget(canvas_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAccessibleName(QStringLiteral("设计区"));
    // The design itself takes the keys; the area follows what it selects.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // Scrolls to the first chosen item. ensureVisible takes a centre and margins, so half the size
    // plus 20 leaves 20 pixels free around it: an item 100 pixels wide gets a margin of 70 on
    // either side of its centre.
    connect(canvas_, &DesignCanvas::selectionChanged, this, [this] {
        if (!canvas_->selection().isEmpty()) {
            const QRect at = canvas_->itemPixels(canvas_->selection().first()).toAlignedRect();
            scroll_->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 20, at.height() / 2 + 20);
        }
    });

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    panel_->setMinimumWidth(290);
    splitter->addWidget(panel_);
    splitter->addWidget(scroll_);
    splitter->addWidget(preview_);
    // When the window grows, the panel keeps its width and the design and preview share the gain 3
    // to 2.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 2);
    splitter->setChildrenCollapsible(true);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("designerStatus"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setMenuBar(bar);
    layout->addWidget(splitter, 1);
    layout->addWidget(status_);

    // No button is the window's default, so none looks as if Enter pressed it.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // The window has to get its size first, because the splitter widths are worked out from
    // width(): a window 1280 wide gives 300 for the panel, 650 for the design and 330 for the
    // preview.
    fitToWindow();
    splitter->setSizes({300, width() - 300 - 330, 330});
    updateTitle();
}

ReportDesigner::~ReportDesigner() = default;

// Aims at 1280 by 800 but leaves a margin on small screens: 1366 by 768 gives 1280 by 728. The
// same 1366 by 768 is assumed when no screen is reported.
void ReportDesigner::fitToWindow()
{
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1366, 768);
    resize(std::min(1280, screen.width() - 24), std::min(800, screen.height() - 40));
}

// Finds a command by its exact caption in the first toolbar below the window; null when none
// carries it, as for "推送" in a window made without a push. Changing a caption therefore breaks
// callers that look it up.
QAction* ReportDesigner::action(const QString& caption) const
{
    for (QAction* a : findChildren<QToolBar*>().value(0)->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

void ReportDesigner::updateTitle()
{
    const QString name = doc_->model().name.isEmpty() ? QStringLiteral("新报表") : doc_->model().name;
    // Both values go into one arg call, so a report name that itself contains "%2" is shown as it
    // is and not filled in.
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(name, doc_->isModified() ? QStringLiteral(" *") : QString()));
    // A file takes precedence over a database name: a template opened from a file and then pushed
    // still shows its file, followed by the name it was pushed to.
    QString origin = !path_.isEmpty() ? QStringLiteral("文件：%1").arg(path_)
        : !storedName_.isEmpty()      ? QStringLiteral("来自数据库：%1").arg(storedName_)
                                      : QStringLiteral("文件：（未保存到文件）");
    if (!pushedTo_.isEmpty())
        origin += QStringLiteral("　已推送到“%1”").arg(pushedTo_);
    status_->setText(origin);
}

// The common end of every way to open a template. An empty path means the bytes came from no file,
// so a later save has to ask for one.
bool ReportDesigner::openBytes(const QByteArray& bytes, const QString& path)
{
    const QString what = path.isEmpty() ? QStringLiteral("报表") : QFileInfo(path).fileName();
    try {
        doc_->load(bytes);
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, QStringLiteral("%1 无法打开：%2").arg(what, e.message()));
        return false;
    }
    const ReportTemplate& t = doc_->model();
    if (!t.ignored.isEmpty()) {
        QStringList where;
        // ignored and ignoredLines run in parallel: entry i of one is the element's name, entry i
        // of the other its line, shown as "第 12 行 <name>".
        for (qsizetype i = 0; i < t.ignored.size(); ++i)
            where << QStringLiteral("第 %1 行 <%2>").arg(t.ignoredLines.at(static_cast<size_t>(i))).arg(t.ignored.at(i));
        Messages::instance().notice(this, QStringLiteral("%1 中有本程序不认识的内容：%2。\n保存时原样保留，设计和打印时不显示。")
                                              .arg(what, where.join(QStringLiteral("、"))));
    }
    // Reached only after a successful load, so a failed one leaves path and names as they were.
    // storedName_ is cleared here, which is why openStored sets it afterwards.
    path_ = path;
    storedName_.clear();
    pushedTo_.clear();
    // The old choice refers to items and bands of the template just replaced, so it is dropped
    // before the preview looks for a source; -1 stands for no band.
    canvas_->setSelection({});
    canvas_->selectBand(-1);
    preview_->suggestSource();
    updateTitle();
    return true;
}

// Resets the same state as openBytes and also drops the preview's sample, before a source is
// suggested for the empty report.
void ReportDesigner::newReport()
{
    doc_->clear();
    path_.clear();
    storedName_.clear();
    pushedTo_.clear();
    canvas_->setSelection({});
    canvas_->selectBand(-1);
    preview_->clearSample();
    preview_->suggestSource();
    updateTitle();
}

bool ReportDesigner::openFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Messages::instance().notice(this, QStringLiteral("无法读取文件 %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    // Handing the path on makes this file the target of the next "保存".
    return openBytes(f.readAll(), path);
}

bool ReportDesigner::openStored(const QString& name)
{
    if (!ctx_ || !ctx_->connection)
        return false;
    QString text;
    try {
        text = storedTemplateText(*ctx_->connection, name);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    // A missing template and a blank one look alike here: both are reported as not found, and the
    // shown design stays.
    if (text.trimmed().isEmpty()) {
        Messages::instance().notice(this, QStringLiteral("没有报表文件 %1").arg(name));
        return false;
    }
    if (!openBytes(base64::decode(text)))
        return false;
    // Set after openBytes, which clears it and has already drawn the title without it; hence the
    // second updateTitle. push later proposes this name.
    storedName_ = name;
    updateTitle();
    return true;
}

bool ReportDesigner::saveTo(const QString& path)
{
    QByteArray bytes;
    try {
        bytes = doc_->save();
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit. If opening, writing
    // or committing fails, an existing file keeps its old content.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        Messages::instance().notice(this, QStringLiteral("无法写入文件 %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    // Path and saved mark change only after the commit, so after a failure the design still counts
    // as modified and keeps its former file.
    path_ = path;
    doc_->markSaved();
    updateTitle();
    return true;
}

bool ReportDesigner::push()
{
    if (!push_)
        return false;
    QByteArray bytes;
    try {
        bytes = doc_->save();
        parseTemplate(bytes); // only a template that loads is stored
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
        return false;
    }
    // push_ gets the template and the name to propose, and returns the name it was stored under.
    // An empty answer means nothing was stored, so all state stays as it was.
    const QString to = push_(bytes, storedName_);
    if (to.isEmpty())
        return false;
    // With a file open the modified mark stays, since the file itself has not been written.
    if (path_.isEmpty())
        doc_->markSaved(); // kept in the row: nothing is lost on closing
    pushedTo_ = to;
    storedName_ = to; // a further push proposes the template this one replaced
    updateTitle();
    return true;
}

// QDialog sends Esc and the close button through reject as well, and "退出" is connected to it, so
// this one question covers every way of leaving.
void ReportDesigner::reject()
{
    if (form::mayDiscard(this, doc_->isModified()))
        QDialog::reject();
}

// Keys other than Enter go to QDialog, which among others turns Esc into reject. Enter is accepted
// before the focus is looked at, so outside the panel and its buttons it does nothing.
void ReportDesigner::keyPressEvent(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(e);
        return;
    }
    // The dialog would press its default button, whichever that is (it was
    // "删除此区" while a band was chosen).
    e->accept();
    QWidget* at = QApplication::focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(at); button && isAncestorOf(button)) {
        button->click(); // Enter on a button presses that button, and no other
        return;
    }
    if (!at || !panel_->isAncestorOf(at))
        return;
    // The next field of the panel in Tab order; a box's own parts (the edit
    // inside a spin box) are not fields of their own.
    for (QWidget* next = at->nextInFocusChain(); next && next != at; next = next->nextInFocusChain())
        if (panel_->isAncestorOf(next) && !at->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus)
            && next->isVisible() && next->isEnabled()) {
            // The Tab reason makes an edit select its content, just as if Tab had been pressed.
            next->setFocus(Qt::TabFocusReason);
            return;
        }
}

// The text box grows with the report's font but is at least 5 high: size 10 gives 6, size 8 stays
// at 5. addItem runs before setSelection, so a refusal leaves the selection alone; editText comes
// last because it works on the chosen item.
void ReportDesigner::insertText()
{
    TextItem t;
    t.font = doc_->model().font;
    t.box = {0, 0, 30, std::max(5.0, roundedMm(t.font.size * 0.6))};
    t.content = TextTemplate::parse(QStringLiteral("文本"));
    try {
        canvas_->setSelection({doc_->addItem(canvas_->targetBand(), t)});
        panel_->editText();
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
    }
}

void ReportDesigner::insertLine()
{
    LineItem l;
    // 60 long, or the full body width where that is less: a body 50 wide gets a line of 50.
    l.x2 = std::min(60.0, doc_->model().page.bodyWidth());
    try {
        canvas_->setSelection({doc_->addItem(canvas_->targetBand(), l)});
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
    }
}

void ReportDesigner::insertRect()
{
    RectItem r;
    r.box = {0, 0, 30, 10};
    try {
        canvas_->setSelection({doc_->addItem(canvas_->targetBand(), r)});
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
    }
}

// Fits the picture to the page body and the target band, keeping its proportions as far as
// rounding allows. False, after a message, when the file gives no picture data or the document
// refuses the item.
bool ReportDesigner::insertPicture(const QString& path)
{
    QString error;
    ImageItem img;
    img.data = pictureData(path, &error);
    if (img.data.isEmpty()) {
        Messages::instance().notice(this, error);
        return false;
    }
    img.image = QImage::fromData(img.data);
    // 30 mm wide, or smaller to stand inside the band it goes to.
    const int band = canvas_->targetBand();
    // Height over width. The guard avoids dividing by zero when the data does not decode and the
    // image is empty.
    const double aspect = double(img.image.height()) / std::max(1, img.image.width());
    double width = std::min(30.0, doc_->model().page.bodyWidth());
    // A picture twice as high as wide starts at 30 by 60; in a band 20 high the width becomes 20 /
    // 2 = 10. A band of height 0 sets no limit, and an index below 0 means there is no band to
    // measure.
    if (band >= 0) {
        const double room = doc_->model().bands[static_cast<size_t>(band)].height;
        if (room > 0 && width * aspect > room)
            width = room / std::max(aspect, 1e-6);
    }
    // A very flat picture could round to height 0, so it gets at least 0.1. Rounding may also lift
    // the height just above the band's, hence the second limit below.
    img.box = {0, 0, roundedMm(width), std::max(0.1, roundedMm(width * aspect))};
    if (band >= 0 && doc_->model().bands[static_cast<size_t>(band)].height > 0)
        img.box.height = std::min(img.box.height, doc_->model().bands[static_cast<size_t>(band)].height);
    try {
        canvas_->setSelection({doc_->addItem(band, img)});
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
        return false;
    }
    return true;
}

// Adds a band 8 high and chooses it. Only group headers and footers get a field; for other kinds
// it stays empty.
void ReportDesigner::insertBand(BandKind kind)
{
    QString field;
    if (kind == BandKind::GroupHeader || kind == BandKind::GroupFooter) {
        // The field of the innermost group, or the first field of the template.
        const std::vector<GroupLevel> groups = doc_->model().groups();
        field = !groups.empty() ? groups.back().field : doc_->model().referencedNames().value(0);
        if (field.isEmpty())
            field = QStringLiteral("FIELD");
    }
    try {
        canvas_->selectBand(doc_->addBand(kind, 8, field));
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, QStringLiteral("无法添加%1：%2").arg(bandKindCaption(kind), e.message()));
    }
}

void ReportDesigner::copySelection()
{
    const QByteArray clip = doc_->copy(canvas_->selection());
    // With nothing to copy, the clipboard keeps what it had.
    if (clip.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setData(kClipMime, clip);
    // The same content as plain text, for pasting into other programs; paste does not read it.
    mime->setText(QString::fromUtf8(clip));
    QGuiApplication::clipboard()->setMimeData(mime);
    // Starts the offsets afresh: the first paste after a copy is moved by 2, the second by 4.
    pastes_ = 0;
}

void ReportDesigner::paste()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kClipMime))
        return;
    // Each paste a little lower and to the right, so copies do not hide each other.
    ++pastes_;
    const double offset = 2.0 * pastes_;
    try {
        // The pasted items become the selection, so they can be moved or deleted at once.
        const QList<ItemRef> items = doc_->paste(canvas_->targetBand(), mime->data(kClipMime), offset, offset);
        if (!items.isEmpty())
            canvas_->setSelection(items);
    } catch (const TemplateError& e) {
        Messages::instance().notice(this, e.message());
    }
}

} // namespace reports::designer

namespace zorvel::reports {

// Runs the designer modally and returns when it is closed. Empty templateXml starts with an empty
// report; bytes that do not load give a message, and the window still opens with that empty
// report.
void openDesigner(QWidget* parent, QByteArray templateXml, PushTemplate push, LoginContext* ctx)
{
    designer::ReportDesigner w(parent, std::move(push), ctx);
    if (!templateXml.isEmpty())
        w.openBytes(templateXml);
    w.exec();
}

} // namespace zorvel::reports
