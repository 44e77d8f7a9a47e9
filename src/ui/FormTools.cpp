/*
 * Builds the controls that windows share and gives them common keyboard behaviour. A command's
 * caption decides everything about it: addTool() looks up its icon by caption, then
 * bindCommandKey() looks up its shortcut and tooltip through commandKey(). Date and time boxes are
 * made with input masks and read back through readBox(), which reports a bad value and returns an
 * empty text that the callers turn into false. Enter is handled by event filters, each owned by a
 * widget it watches, so they need no separate cleanup.
 */
#include "FormTools.h"

#include "AccessibleNames.h"
#include "Look.h"
#include "Messages.h"
#include "db/EmptyDate.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

#include <tuple>

namespace zorvel::form {

namespace {
// The fixed look of a command, matched by its whole caption; the strings are UTF-8.
struct Tool {
    const char* caption;
    const char* glyph;
    QRgb colour;
};
const Tool kTools[] = {
    {"确定", "✓", 0x2e8b57}, {"保存", "存", 0x2e8b57}, {"退出", "✕", 0xb24a40}, {"取消", "消", 0xd68728},
    {"全选", "全", 0x346ebe}, {"全清", "清", 0xd68728}, {"查询", "查", 0x346ebe}, {"打印", "印", 0x5b4ea8},
    {"新增", "增", 0x2a8c82}, {"删除", "删", 0xb24a40}, {"修改", "改", 0x346ebe},
};
} // namespace

QToolBar* toolBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(false);
    return bar;
}

QAction* addTool(QToolBar* bar, const QString& caption, const QString& objectName)
{
    // The look of a caption missing from kTools. "增加" is not listed, so it gets its first
    // character "增" in this colour, the same look as the listed "新增" (0x2a8c82 is 42, 140, 130).
    QString glyph = caption.left(1);
    QColor colour(42, 140, 130);
    for (const Tool& t : kTools)
        if (caption == QString::fromUtf8(t.caption)) {
            glyph = QString::fromUtf8(t.glyph);
            // fromRgb() ignores alpha, which is zero in the table's values; the colour comes out
            // opaque.
            colour = QColor::fromRgb(t.colour);
        }
    QAction* a = bar->addAction(look::glyphIcon(glyph, colour), caption);
    if (!objectName.isEmpty())
        a->setObjectName(objectName);
    // Comes after the action has its caption, because the key is looked up from the action's text.
    bindCommandKey(a);
    return a;
}

namespace {
// One key per kind of command, the same in every window: F3 starts a new
// piece of work, F8 carries one out, Ctrl+S saves (F2 stays the grids' key
// for editing a cell). No window may hold two commands of one
// key, enabled or not: Qt counts a disabled twin as an ambiguity. Esc is the
// dialogs' own close key and is only named, not bound: bound, it would take
// Esc away from cell editors and pop-up lists.
struct CommandKey {
    const char* caption;
    const char* key;
};
const CommandKey kCommandKeys[] = {
    {"保存", "Ctrl+S"}, {"保存打印", "Ctrl+S"}, {"挂号", "F3"},     {"新增", "F3"},     {"增加", "F3"},
    {"取消", "F4"},     {"查询", "F5"},     {"检查治疗", "F6"}, {"病历", "F7"},     {"确定", "F8"},
    {"收费", "F3"},     {"退费", "F8"},     {"发药", "F8"},     {"退药", "F8"},     {"调入", "F8"},
    {"调用模板", "F9"}, {"存为模板", "F10"}, {"全选", "F11"},   {"全清", "F12"},    {"删除", "Ctrl+Del"},
    {"修改", "Ctrl+E"}, {"打印", "Ctrl+P"},  {"退出", "Esc"},
    {"添加", "F3"},     {"导出", "Ctrl+Shift+S"}, {"图表", "F6"},    {"开始", "Ctrl+N"},    {"使用模板", "F8"},
    {"打开", "Ctrl+O"}, {"另存为", "Ctrl+Shift+S"}, {"另存为PDF", "Ctrl+Shift+S"}, {"推送", "Ctrl+U"}, {"撤销", "Ctrl+Z"}, {"重做", "Ctrl+Y"},
    {"剪切", "Ctrl+X"}, {"复制", "Ctrl+C"}, {"粘贴", "Ctrl+V"}, {"插入", "Ins"},
    {"设置密码", "Ctrl+M"}, {"用户权限", "Ctrl+R"}, {"设计", "Ctrl+D"}, {"打开更新", "Ctrl+Shift+O"},
    {"关闭更新", "Ctrl+Shift+C"}, {"排序", "Ctrl+K"}, {"打开模板", "Ctrl+Shift+T"}, {"使用手册", "F1"},
    {"新建", "Ctrl+N"},
    {"页面设置", "Ctrl+Shift+L"}, {"常用住址", "Ctrl+Shift+A"}, {"常用诊断", "Ctrl+Shift+D"},
    {"新诊所设置", "Ctrl+Shift+N"}, {"迁移到服务器", "Ctrl+Shift+M"},
    {"版本", "Ctrl+H"}, {"校验", "Ctrl+Shift+V"},
    {"过账", "F8"},     {"作废", "Ctrl+Shift+Del"}, {"导入", "Ctrl+I"},
    {"继续保存", "Ctrl+S"}, {"返回修改", "Esc"}, {"记录过敏史", "Ctrl+Shift+G"},
    {"效期与库存预警", "Ctrl+Shift+E"}, {"药品盘点", "Ctrl+Shift+K"}, {"药品调价", "Ctrl+Shift+J"},
    {"操作日志", "Ctrl+Shift+R"},
};

// The caption with its key, as "保存 (Ctrl+S)", or the caption alone when it has none.
QString keyedTip(const QString& caption, const QString& key)
{
    return key.isEmpty() ? caption : QStringLiteral("%1 (%2)").arg(caption, key);
}
} // namespace

QString commandKey(const QString& caption)
{
    QString plain = caption;
    // Only the mnemonic sign is dropped and the rest must match exactly: "&保存" is found, while
    // "保存(&S)" becomes "保存(S)" and is not.
    plain.remove(QLatin1Char('&'));
    for (const CommandKey& k : kCommandKeys)
        if (plain == QString::fromUtf8(k.caption))
            return QString::fromLatin1(k.key);
    return {};
}

// Reads the text once, so a caption changed later needs another call. Without a key in the map, a
// shortcut the action already has is left alone.
void bindCommandKey(QAction* action)
{
    const QString key = commandKey(action->text());
    if (!key.isEmpty() && key != QLatin1String("Esc"))
        action->setShortcut(QKeySequence(key));
    action->setToolTip(keyedTip(action->text(), key));
}

// Call it after the button's text is set: QAbstractButton::setText() replaces the shortcut with
// the text's mnemonic, or clears it if there is none.
void bindCommandKey(QAbstractButton* button)
{
    const QString key = commandKey(button->text());
    if (!key.isEmpty() && key != QLatin1String("Esc"))
        button->setShortcut(QKeySequence(key));
    button->setToolTip(keyedTip(button->text(), key));
}

bool mayDiscard(QWidget* parent, bool unsaved)
{
    // With nothing unsaved the answer is true without a question.
    return !unsaved
        || Messages::instance().confirm(parent, QStringLiteral("还有尚未保存的内容，确定放弃并退出吗？"),
                                        Messages::Default::Cancel);
}

void fitToScreen(QWidget* window, const QSize& preferred)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(preferred);
        return;
    }
    // Room for the title bar and frame that the window manager adds.
    const QSize room = screen->availableGeometry().size() - QSize(8, 36);
    // Each side is the smaller of the preferred and the available size, and the available size
    // counts as at least 320 × 240. With 1024 × 728 available the room is 1016 × 692: a preferred
    // 560 × 480 stays as it is, and 1200 × 800 becomes 1016 × 692.
    window->resize(preferred.boundedTo(room.expandedTo(QSize(320, 240))));
}

QLabel* unitLabel(QWidget* parent, const QString& unit, QWidget* box, const QString& fieldName)
{
    // The name goes to the box, not to the label, since a unit such as "月" does not say which
    // field it belongs to.
    box->setAccessibleName(fieldName);
    return new QLabel(unit, parent);
}

void addRow(QGridLayout* grid, int row, const QString& caption, QWidget* box)
{
    // The label takes the box's parent, so the box should be created with its parent before it
    // comes here.
    auto* label = new QLabel(caption, box->parentWidget());
    label->setBuddy(box);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
}

QLineEdit* readOnlyBox(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    // Tab passes the box by, while a click can still put the cursor in it to select and copy.
    e->setFocusPolicy(Qt::ClickFocus);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QColor(240, 240, 240));
    e->setPalette(p);
    return e;
}

QLineEdit* timeBox(QWidget* parent, const QDateTime& t)
{
    auto* e = new QLineEdit(parent);
    // With a mask, text() of an unfilled box still returns the separators, so it cannot be tested
    // for emptiness directly; readBox() relies on normaliseStamp() for that.
    e->setInputMask(QStringLiteral("9999-99-99 99:99:99"));
    e->setText(stampText(t));
    // Wide enough for the whole time in the workstation's font, frame included.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 24);
    return e;
}

QLineEdit* dateBox(QWidget* parent, const QDate& d)
{
    auto* e = new QLineEdit(parent);
    e->setInputMask(QStringLiteral("9999-99-99"));
    // An invalid date gives an empty string, which leaves the box unfilled.
    e->setText(d.toString(QStringLiteral("yyyy-MM-dd")));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 24);
    return e;
}

namespace {
// The stored text of what a date or time box holds; empty, after the message
// and with the focus put on the box, when it is no possible date or time.
QString readBox(QWidget* parent, QLineEdit* box, const QString& message)
{
    const QString text = normaliseStamp(box->text());
    if (text.isEmpty()) {
        Messages::instance().notice(parent, message);
        box->setFocus(Qt::OtherFocusReason);
        // The wrong value is selected, so that typing replaces it.
        box->selectAll();
    }
    return text;
}
} // namespace

QString badDateMessage(const QString& caption)
{
    return caption + QStringLiteral("不是正确的日期（yyyy-mm-dd）！");
}

// Cuts the stored text to its first ten characters, "2026-03-05 00:00:00" to "2026-03-05". An
// empty text stays empty, so a failure overwrites *day as well and returns false.
bool readDate(QWidget* parent, QLineEdit* box, const QString& caption, QString* day)
{
    *day = readBox(parent, box, badDateMessage(caption)).left(10);
    return !day->isEmpty();
}

bool readTimeRange(QWidget* parent, QLineEdit* from, QLineEdit* to, QString* start, QString* end)
{
    // A box for which no caption is found passes an empty one, and the other overload then uses
    // its general message.
    return readTimeRange(parent, from, to, start, end, fieldCaption(from), fieldCaption(to));
}

QString badTimeMessage(const QString& caption)
{
    return caption + QStringLiteral("不是正确的时间（yyyy-mm-dd hh:mm:ss）！");
}

bool readTimeRange(QWidget* parent, QLineEdit* from, QLineEdit* to, QString* start, QString* end,
                   const QString& fromCaption, const QString& toCaption)
{
    // Start is read before end, and the first bad box stops the loop: the user gets one message at
    // a time, and *end is not written when the start is wrong. Each time is checked by itself;
    // their order is not compared.
    for (auto [box, text, caption] : {std::tuple{from, start, &fromCaption}, std::tuple{to, end, &toCaption}}) {
        *text = readBox(parent, box, caption->isEmpty() ? QStringLiteral("请输入正确的时间（yyyy-mm-dd hh:mm:ss）！")
                                                        : badTimeMessage(*caption));
        if (text->isEmpty())
            return false;
    }
    return true;
}

namespace {
class EnterClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
                if (auto* b = qobject_cast<QAbstractButton*>(o); b && b->isEnabled())
                    b->click();
                // Taken even when the button is disabled, so that Enter does not go on to press
                // the dialog's default button.
                return true;
            }
        }
        return false;
    }
};
} // namespace

QToolButton* pickButton(QWidget* parent, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("..."));
    // A picker the map gives a key to opens by it as well.
    const QString key = commandKey(tip);
    // Set after the "..." text, because setText() would clear the shortcut again.
    if (!key.isEmpty())
        b->setShortcut(QKeySequence(key));
    b->setToolTip(keyedTip(tip, key));
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::StrongFocus);
    b->installEventFilter(new EnterClicks(b));
    return b;
}

QLineEdit* passwordBox(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*".
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return e;
}

namespace {
// One object watches every widget of a chain and finds its place by the widget that received the
// key. It holds plain pointers, so the widgets must live as long as the filter.
class EnterChain : public QObject {
public:
    EnterChain(QList<QWidget*> chain, std::function<void()> atEnd, QObject* parent)
        : QObject(parent)
        , chain_(std::move(chain))
        , atEnd_(std::move(atEnd))
    {
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        const qsizetype at = chain_.indexOf(static_cast<QWidget*>(o));
        if (at < 0)
            return false;
        // Looks only forward, without wrapping round. In a chain A, B, C with B disabled or
        // hidden, Enter in A goes to C.
        for (qsizetype i = at + 1; i < chain_.size(); ++i)
            if (chain_[i]->isEnabled() && chain_[i]->isVisible()) {
                chain_[i]->setFocus(Qt::TabFocusReason);
                return true;
            }
        // Reached whenever no later widget can take the focus, so with C disabled Enter in B
        // already runs atEnd_. The function may be empty.
        if (atEnd_)
            atEnd_();
        // Taken in either case, so that Enter does not also press the dialog's default button.
        return true;
    }

private:
    QList<QWidget*> chain_;
    std::function<void()> atEnd_;
};
} // namespace

void enterChain(const QList<QWidget*>& chain, std::function<void()> atEnd)
{
    // first() below needs a chain that is not empty.
    if (chain.isEmpty())
        return;
    // The first widget owns the filter, and Enter stops moving along the chain once that widget is
    // destroyed.
    auto* filter = new EnterChain(chain, std::move(atEnd), chain.first());
    for (QWidget* w : chain)
        w->installEventFilter(filter);
}

} // namespace zorvel::form
