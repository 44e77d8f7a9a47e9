/*
 * Runs the prescription grid: it turns key presses, double-clicks in the drug list and the dose
 * settings into changes of the lines model, then puts the cursor where typing goes on. Text typed
 * in a drug cell filters the shared drug list, and Enter takes that list's current row into the
 * line. The model holds the lines and their amounts; the panel writes edits into it and redraws
 * the footer when it signals a change. An open editor is read first and closed afterwards, and the
 * drug filter is cleared only once the chosen drug has been taken.
 */
#include "PrescriptionLinesPanel.h"

#include "DrugList.h"
#include "DrugListPanel.h"
#include "PrescriptionLineDelegate.h"
#include "ui/GridFooter.h"
#include "ui/GridKeys.h"
#include "ui/Messages.h"
#include "ui/Money.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace zorvel {

PrescriptionLinesPanel::PrescriptionLinesPanel(PrescriptionLines::Mode mode, DrugListPanel& drugList, QWidget* parent)
    : QWidget(parent)
    , drugList_(drugList)
{
    // The model comes first because western(), the grid, the delegate and the column widths below
    // all work from it.
    lines_ = new PrescriptionLines(mode, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Only the herbal mode has these two boxes. In the Western mode doses_ and way_ stay null,
    // which is what the other methods test before using them.
    if (!western()) {
        doses_ = new QComboBox(this);
        doses_->setEditable(true);
        // A typed number such as 45 is accepted by applyDoses() without being added to the 1 to 30
        // on offer.
        doses_->setInsertPolicy(QComboBox::NoInsert);
        for (int i = 1; i <= 30; ++i)
            doses_->addItem(QString::number(i));
        doses_->setCurrentIndex(0);
        way_ = new QComboBox(this);
        way_->setMinimumWidth(140);
        auto* settings = new QHBoxLayout;
        for (auto [caption, box] : {std::pair{QStringLiteral("中药副数"), doses_}, std::pair{QStringLiteral("用药方式"), way_}}) {
            auto* l = new QLabel(caption, this);
            l->setBuddy(box);
            settings->addWidget(l);
            settings->addWidget(box);
        }
        settings->addStretch();
        layout->addLayout(settings);
        // One change of the number can arrive through both activated and editingFinished;
        // applyDoses() then just sets the same values again.
        connect(doses_, &QComboBox::activated, this, &PrescriptionLinesPanel::applyDoses);
        connect(doses_->lineEdit(), &QLineEdit::editingFinished, this, &PrescriptionLinesPanel::applyDoses);
        connect(way_, &QComboBox::currentTextChanged, this, &PrescriptionLinesPanel::applyDoses);
    }

    grid_ = new QTableView(this);
    grid_->setModel(lines_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    pasteOneCellWhileEditing(grid_);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setTabKeyNavigation(false);
    // The grid is watched for keys and focus changes, its viewport for resizing, since the name
    // column is fitted to the viewport's width.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    // The delegate gets two callbacks: one supplies the choices of a list cell, the other reports
    // text typed as a drug name. The second sets drugTyped_, by which enterInGrid() tells a new
    // choice of drug from merely passing through the cell.
    delegate_ = new PrescriptionLineDelegate(
        lines_, this,
        [this](Field f) { return f == Field::YFBZ ? choices_.notes() : choices_.names(f == Field::ZXPL); },
        [this](const QString& text) {
            drugTyped_ = true;
            drugList_.filter(text);
        },
        this);
    grid_->setItemDelegate(delegate_);
    fitColumns();
    // Leaving a line posts it as entered, while moving within the line only recomputes its
    // amounts. The row is checked against the count because the previous index may point past the
    // end once lines were removed. Any move also forgets a drug name typed but not chosen.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                drugTyped_ = false;
                if (previous.isValid() && previous.row() < lines_->count()) {
                    if (previous.row() != current.row())
                        lines_->post(previous.row());
                    else
                        lines_->recompute(previous.row());
                }
                updateFooter();
            });
    // updateFooter() uses footer_ without a test, so nothing in this constructor may change the
    // model before the footer is created below.
    connect(lines_, &QAbstractItemModel::dataChanged, this, &PrescriptionLinesPanel::updateFooter);
    connect(lines_, &QAbstractItemModel::modelReset, this, &PrescriptionLinesPanel::updateFooter);
    connect(lines_, &QAbstractItemModel::rowsRemoved, this, &PrescriptionLinesPanel::updateFooter);
    // The custom policy applies in both modes, but a menu is connected for Western only; a right
    // click on the herbal grid opens none from here.
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    if (western())
        connect(grid_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu(this);
            QAction* del = menu.addAction(QStringLiteral("删除此行记录"));
            menu.addAction(QStringLiteral("粘贴"))->setEnabled(false);
            QAction* keep = menu.addAction(QStringLiteral("存为模板"));
            // exec() returns null when the menu is dismissed, which matches neither action.
            // saveAsTemplate is an optional hook and is tested before the call.
            QAction* chosen = menu.exec(grid_->viewport()->mapToGlobal(at));
            if (chosen == del)
                deleteLine();
            else if (chosen == keep && saveAsTemplate)
                saveAsTemplate();
        });
    footer_ = new GridFooter(grid_, this);
    auto* hint = new QLabel(QStringLiteral("输入药品名称的第一个拼音字母，按上键选择，然后按回车键即可录入"), this);
    hint->setStyleSheet(QStringLiteral("color: #1c465c;"));
    layout->addWidget(grid_, 1);
    layout->addWidget(footer_);
    layout->addWidget(hint);
}

// Each column as wide as its title and its usual contents need in the font
// shown; a usage or frequency longer than two characters shows its first
// two and "…".
void PrescriptionLinesPanel::fitColumns()
{
    QHeaderView* header = grid_->horizontalHeader();
    const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The text's margins either side, the grid line and a pixel to spare.
    const int cellMargin = 2 * (grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1) + 2;
    // Repeats one full-width character n times, so widths can be stated as a number of characters
    // in whatever font is in use.
    const auto characters = [](int n) { return QString(n, QChar(0x4E2D)); }; // of the usual width
    header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(characters(1)) + titleMargin);
    for (int c = 0; c < lines_->columnCount(); ++c) {
        const Field f = lines_->field(c);
        // A sample text per field stands for its usual contents; the column becomes as wide as the
        // sample or its title, whichever is wider.
        const QString usual = f == Field::SUBFZH || f == Field::MAINFZH ? QStringLiteral("99")
            : f == Field::CFLR                                          ? characters(4)
            : f == Field::GG                                            ? QStringLiteral("0.5g*20片")
            : f == Field::YYFS || f == Field::ZXPL                      ? characters(2) + QChar(0x2026)
            : f == Field::YFBZ                                          ? characters(4)
            : f == Field::YCJL || f == Field::SL                        ? QStringLiteral("100")
            : f == Field::LSDJ || f == Field::CFHDJ                     ? QStringLiteral("999.9999")
            : f == Field::JE                                            ? QStringLiteral("9999.99")
                                                                        : characters(1); // units
        int width = grid_->fontMetrics().horizontalAdvance(usual) + cellMargin;
        // A title may be broken over several lines, so its widest single line counts, not the
        // whole text.
        for (const QString& line : lines_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().split(QLatin1Char('\n')))
            width = std::max(width, header->fontMetrics().horizontalAdvance(line) + titleMargin);
        // The name column gets a range instead of a width: at least four characters or its title,
        // at most twelve characters. fitNameColumn() picks the value within it.
        if (f == Field::CFLR)
            nameWidths_ = {width, grid_->fontMetrics().horizontalAdvance(characters(12)) + cellMargin};
        else
            grid_->setColumnWidth(c, width);
        // The last section stretches, so its width on screen says nothing about what it needs; the
        // needed width is kept separately.
        if (c == lines_->columnCount() - 1)
            lastWidth_ = width;
    }
    fitNameColumn();
}

// The drug's name gets what the other columns leave of the grid's width,
// from four to twelve characters, the amount at the end what is left beyond
// that: the whole line stays in view down to a window maximised on a
// 1024 × 768 screen, also beside a vertical scroll bar.
void PrescriptionLinesPanel::fitNameColumn()
{
    const int name = lines_->column(Field::CFLR);
    const int last = lines_->columnCount() - 1;
    // The stretched last column counts with its needed width, which a long total in the footer can
    // raise. The footer does not exist yet when the constructor first gets here through
    // fitColumns().
    int others = std::max(lastWidth_, footer_ ? footer_->neededWidth(last) : 0);
    for (int c = 0; c < last; ++c)
        if (c != name)
            others += grid_->columnWidth(c);
    // For example, with limits of 60 and 180, a viewport of 800 and 680 for the others gives 120;
    // with 760 for the others the remaining 40 is raised to 60.
    grid_->setColumnWidth(name, std::clamp(grid_->viewport()->width() - others, nameWidths_.first, nameWidths_.second));
}

// The widgets in the order Tab should visit them; the herbal settings come before the grid.
QList<QWidget*> PrescriptionLinesPanel::tabChain() const
{
    if (doses_)
        return {doses_, way_, grid_};
    return {grid_};
}

// Fills the list cells' choices and, for herbal, the way box. Signals are blocked while it is
// refilled, so clear() and addItems() do not run applyDoses() with passing values; start() hands
// the resulting way to the model.
void PrescriptionLinesPanel::loadChoices(Connection& c)
{
    choices_.load(c, !western());
    if (!way_)
        return;
    const QSignalBlocker quiet(way_);
    way_->clear();
    way_->addItems(choices_.ways());
    way_->setCurrentIndex(way_->count() > 0 ? 0 : -1);
}

void PrescriptionLinesPanel::start(const QString& prescriptionNumber)
{
    // The way box may have been filled with its signals blocked, so its text is given to the model
    // before the first line is made.
    if (way_)
        lines_->setDosesAndWay(lines_->doses(), way_->currentText());
    // The visit number starts empty; the model takes it separately through setVisitNumber().
    lines_->start(QString(), prescriptionNumber);
    drugTyped_ = false;
    grid_->setCurrentIndex(lines_->index(0, lines_->column(Field::CFLR)));
    updateFooter();
}

// Shows the model's total twice and then refits the name column, because the amount column's need
// depends on the footer text just set.
void PrescriptionLinesPanel::updateFooter()
{
    const int nameColumn = lines_->column(Field::CFLR);
    // The amount also follows the caption: on a narrow screen the 金额
    // column may lie outside the grid's view, the caption never does.
    const QString total = money::text(lines_->total());
    footer_->setText(nameColumn, QStringLiteral("总计：") + total);
    footer_->setText(lines_->column(Field::JE), total);
    fitNameColumn(); // a larger total widens the amount
}

// Null when no cell is being edited; callers test for that.
QWidget* PrescriptionLinesPanel::currentEditor() const
{
    return delegate_->current();
}

// Closes the open editor without writing its text to the model, so the cell keeps its old value.
void PrescriptionLinesPanel::dropEdit()
{
    if (QWidget* ed = currentEditor())
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
}

// Makes the cell after the given one current, staying on the last column at the row's end. From
// the drug name it moves two columns on.
void PrescriptionLinesPanel::moveRight(int row, int column)
{
    int next = column + 1;
    if (lines_->field(column) == Field::CFLR)
        ++next; // 规格 is passed over
    next = std::min(next, lines_->columnCount() - 1);
    grid_->setCurrentIndex(lines_->index(row, next));
}

// Enter in three steps: the open editor's text goes to the model, the editor closes, then the
// field decides between taking a drug, going on to another line and moving right.
void PrescriptionLinesPanel::enterInGrid()
{
    const QModelIndex cur = grid_->currentIndex();
    if (!cur.isValid())
        return;
    const int row = cur.row();
    const int column = cur.column();
    const Field f = lines_->field(column);
    QWidget* ed = currentEditor();
    if (f == Field::YYFS || f == Field::ZXPL) {
        // Typed text picks the first matching row; with nothing typed the
        // cell keeps a name it already has (chosen from its list), and an
        // empty cell takes the row the table stands on.
        const QString typed = ed ? PrescriptionLineDelegate::text(ed).trimmed() : QString();
        const QString own = lines_->data(cur, Qt::EditRole).toString().trimmed();
        const QString name = typed.isEmpty() && !own.isEmpty() ? own : choices_.match(typed, f == Field::ZXPL);
        if (!name.isEmpty())
            lines_->setData(cur, name, Qt::EditRole);
    } else if (ed && f != Field::CFLR) {
        delegate_->setModelData(ed, lines_, cur);
    }
    if (ed)
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::NoHint);
    DrugList* drugs = drugList_.drugs();
    switch (f) {
    case Field::CFLR: {
        // Passing through a line's drug keeps it; a name typed chooses anew
        // (before the rest of the list arrived with nothing matched so
        // far, once the rest is read).
        if (drugTyped_ && drugs->rowCount() == 0)
            drugs->readRest();
        // A row of -1 means no drug matches, and the line stays as it was. Otherwise the drug is
        // taken if a name was typed or the line has none yet.
        const int d = drugList_.currentRow();
        if (d >= 0 && (drugTyped_ || !lines_->line(row).hasDrug()))
            lines_->takeDrug(row, drugs->drug(d));
        drugTyped_ = false;
        // Cleared only after the drug is taken, since the row number refers to the filtered list.
        drugs->setFilter(QString());
        break;
    }
    case Field::SL:
    case Field::JE:
    case Field::YCJL:
    case Field::YFBZ: {
        // In the Western grid these two fields simply move right; in the herbal grid they finish
        // the line like the other cases here.
        if (western() && (f == Field::YCJL || f == Field::YFBZ))
            break;
        if (western() && f != Field::SL && f != Field::JE)
            break;
        const int next = western() ? lines_->nextWesternLine(row) : lines_->nextHerbalLine();
        drugs->setFilter(QString());
        const int landing = lines_->column(western() ? Field::MAINFZH : Field::SUBFZH);
        // The cursor lands one column right of the number column named above. Changing rows also
        // posts the line just left, through the currentChanged handler, so the recompute at the
        // end is skipped.
        moveRight(next, landing);
        return;
    }
    default:
        break;
    }
    lines_->recompute(row);
    moveRight(row, column);
}

// True means the key is used up. Tab and Backtab are swallowed without effect, and every key not
// listed goes on to the grid or editor.
bool PrescriptionLinesPanel::gridKey(QKeyEvent* k)
{
    switch (k->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        drugList_.step(k->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterInGrid();
        return true;
    default:
        return false;
    }
}

// Keys count as the grid's when they come from the grid, the open editor or a direct child of it,
// such as the line edit inside a combo box.
bool PrescriptionLinesPanel::eventFilter(QObject* o, QEvent* e)
{
    const bool inGrid = o == grid_ || (currentEditor() && (o == currentEditor() || o->parent() == currentEditor()));
    if (inGrid && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // While the mayEdit hook refuses, every key press in the grid is swallowed, arrows
        // included.
        if (mayEdit && !mayEdit())
            return true;
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && (k->modifiers() & Qt::ShiftModifier)) {
            // Shift with an arrow selects lines (for a template) instead of moving the drug list.
            if (o == grid_)
                return false;
            // With an editor open, its value is stored and it is closed first; the key is then
            // sent again to the grid itself, where the test above lets it through to the view's
            // own selection. If the doses are refused, the key is dropped.
            if (takeOverEdits()) {
                QKeyEvent again(k->type(), k->key(), k->modifiers());
                QCoreApplication::sendEvent(grid_, &again);
            }
            return true;
        }
        // Up and Down step a list cell's own choices (用药方式, 执行频率, 用法备注);
        // elsewhere in the grid they move the drug list.
        const bool choiceCell = qobject_cast<QComboBox*>(currentEditor())
            && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down);
        if (!choiceCell && gridKey(k))
            return true;
    }
    if (o == grid_->viewport() && e->type() == QEvent::Resize)
        fitNameColumn();
    // Amounts are brought up to date whenever focus enters or leaves the grid. The event itself is
    // not used up.
    if (o == grid_ && (e->type() == QEvent::FocusOut || e->type() == QEvent::FocusIn)) {
        if (grid_->currentIndex().isValid())
            lines_->recompute(grid_->currentIndex().row());
    }
    return QWidget::eventFilter(o, e);
}

// Takes the drug list's current row into the prescription and opens a new line. A filter that
// matches nothing so far first makes the list read its rest, as the drug may be in the part not
// yet loaded.
void PrescriptionLinesPanel::takeListedDrug()
{
    DrugList* drugs = drugList_.drugs();
    if (!drugs->filter().isEmpty() && drugs->rowCount() == 0)
        drugs->readRest();
    const int d = drugList_.currentRow();
    if (d < 0)
        return;
    // The editor closes without its text being stored, as the chosen drug replaces what was typed.
    // With no current cell, the first line is used.
    if (QWidget* ed = currentEditor())
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::NoHint);
    const int current = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : 0;
    const int next = lines_->takeDrugAndAppend(current, drugs->drug(d));
    drugs->setFilter(QString());
    grid_->setCurrentIndex(lines_->index(next, lines_->column(western() ? Field::MAINFZH : Field::CFLR)));
    grid_->setFocus();
}

// Passes the doses and way on to every line; false only when the number is refused. Text such as
// "0", "1.5" or an empty box is refused, while " 7 " counts as 7. In the Western mode there is
// nothing to check.
bool PrescriptionLinesPanel::applyDoses()
{
    if (!doses_)
        return true;
    bool ok = false;
    const int n = doses_->currentText().trimmed().toInt(&ok);
    if (!ok || n <= 0) {
        // The previous value is back before the message takes the focus.
        doses_->setEditText(QString::number(lastDoses_));
        Messages::instance().notice(this, QStringLiteral("中药副数必须是大于0的整数！"));
        return false;
    }
    // Only accepted numbers get here, so lastDoses_ is always fit to be restored.
    lastDoses_ = n;
    lines_->setDosesAndWay(n, way_->currentText());
    return true;
}

void PrescriptionLinesPanel::deleteLine()
{
    const QModelIndex cur = grid_->currentIndex();
    if (lines_->count() == 0 || !cur.isValid()) {
        Messages::instance().notice(this, QStringLiteral("无记录可删除！"));
        return;
    }
    // The edit is dropped before the row goes, so its text cannot end up in the line that moves
    // into its place.
    dropEdit();
    const int column = cur.column();
    lines_->removeLine(cur.row());
    // Deleting row 2 of three lines leaves two, so the cursor goes to row 1. The model replaces an
    // only line with a fresh one, which keeps the row at 0 or above.
    grid_->setCurrentIndex(lines_->index(std::min(cur.row(), lines_->count() - 1), column));
}

// Brings everything still being typed into the model, for use before the lines are read or acted
// on. False means the doses were refused and a message was shown; the caller must then stop, as
// the open cell has not been stored.
bool PrescriptionLinesPanel::takeOverEdits()
{
    drugTyped_ = false; // a drug name typed and not chosen is dropped with its editor
    // A number of doses typed just before clicking counts.
    if (doses_ && !applyDoses())
        return false;
    if (QWidget* ed = currentEditor()) {
        const QModelIndex cur = grid_->currentIndex();
        if (lines_->field(cur.column()) != Field::CFLR)
            delegate_->setModelData(ed, lines_, cur);
        Q_EMIT delegate_->closeEditor(ed, QAbstractItemDelegate::NoHint);
    }
    if (grid_->currentIndex().isValid())
        lines_->recompute(grid_->currentIndex().row());
    return true;
}

// Marks live in the delegate, not the model, so no dataChanged follows and the viewport has to be
// repainted here.
void PrescriptionLinesPanel::markCell(int row, Field field, const QColor& colour, const QString& tip)
{
    delegate_->mark(lines_->index(row, lines_->column(field)), colour, tip);
    grid_->viewport()->update();
}

void PrescriptionLinesPanel::clearMarks()
{
    delegate_->clearMarks();
    grid_->viewport()->update();
}

} // namespace zorvel
