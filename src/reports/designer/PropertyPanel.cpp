/*
 * Shows the properties of whatever is chosen on the canvas and writes edits back to the document.
 * refresh() turns to one of three stacked pages, for items, a band or the report, and fills its
 * boxes from the model. A box's signal leads to an edit through doc_, mostly by way of
 * changeItems, changeBand or changePage, and the document's changed signal leads back to
 * refresh(). updating_ is set while the boxes are filled, so that the signals this raises make no
 * edits. A TemplateError ends in fail(), which shows the message and puts the model's values back.
 */
#include "PropertyPanel.h"

#include "DesignCanvas.h"
#include "ItemGeometry.h"
#include "Picture.h"
#include "TextReferences.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zorvel::reports::designer {

namespace {

// The values are the indexes in pages_, so they must follow the order in which the constructor
// adds the pages.
enum Page { ReportPage, BandPage, ItemPage };
// The values are the indexes in the paper list and must follow the order of its entries.
enum Paper { A4, A5, Roll80, Custom };

QDoubleSpinBox* lengthBox(QWidget* parent, double min = 0, double max = 1000, double step = 0.5)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    // Two decimals match roundedMm, so the box can show a stored length exactly as it was rounded.
    box->setDecimals(2);
    box->setSingleStep(step);
    box->setSuffix(QStringLiteral(" mm"));
    // A typed number is reported once it is finished, by Enter or by leaving the box. Otherwise
    // typing 120 would make edits for 1, 12 and 120, and the refresh after each would disturb the
    // typing.
    box->setKeyboardTracking(false);
    return box;
}

// A captioned box: the caption is its buddy and its name for screen readers.
template <typename W>
W* row(QGridLayout* grid, const QString& caption, W* box)
{
    // Lists as narrow as the panel: their texts are short, font names elide.
    if (auto* list = qobject_cast<QComboBox*>(box)) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(6);
    }
    // rowCount() is one past the last row in use, so each call appends a row below the ones
    // before.
    form::addRow(grid, grid->rowCount(), caption, box);
    // The full-width colon belongs to the caption on screen and is left out of the spoken name.
    QString name = caption;
    name.remove(QStringLiteral("："));
    box->setAccessibleName(name);
    return box;
}

QCheckBox* check(QWidget* parent, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setAccessibleName(caption);
    return box;
}

QIcon swatch(const QColor& c)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // An invalid colour stands for no fill and is shown as hatching on white, to tell it from a
    // plain white fill.
    p.setBrush(c.isValid() ? QBrush(c) : QBrush(Qt::white, Qt::BDiagPattern));
    // The outline of a 15 by 15 rect covers pixels 0 to 15, which just fills the 16-pixel square.
    p.drawRect(0, 0, 15, 15);
    return QIcon(pm);
}

QPushButton* colorButton(QWidget* parent, const QString& caption)
{
    auto* b = new QPushButton(caption + QStringLiteral("…"), parent);
    b->setAccessibleName(caption);
    return b;
}

// Finds the list entry for a page size. The shorter and longer sides are compared, so 297 × 210 is
// A4 as well as 210 × 297. The match is exact: 210.5 × 297 is Custom, and so is a roll of a width
// other than 80.
Paper paperOf(const PageSetup& p)
{
    const double s = std::min(p.width, p.height), l = std::max(p.width, p.height);
    if (p.isRoll())
        return p.width == 80 ? Roll80 : Custom;
    if (s == 210 && l == 297)
        return A4;
    if (s == 148 && l == 210)
        return A5;
    return Custom;
}

template <typename T>
const T* first(const TemplateDocument* doc, const QList<ItemRef>& refs)
{
    // Gives the first item of type T in selection order. get_if returns null both for another type
    // and for a null item, so references without an item are passed over. The result points into
    // the document and should be read before the next edit.
    for (ItemRef r : refs)
        if (const auto* t = std::get_if<T>(doc->item(r)))
            return t;
    return nullptr;
}

} // namespace

QString removeBandQuestion(const Band& band)
{
    const QString what = bandCaption(band) + QStringLiteral("区");
    // The number of items is named when there are some, since they go together with the band.
    if (band.items.empty())
        return QStringLiteral("确定要删除“%1”吗？").arg(what);
    return QStringLiteral("确定要删除“%1”及其中的 %2 个项目吗？").arg(what).arg(band.items.size());
}

PropertyPanel::PropertyPanel(TemplateDocument* doc, DesignCanvas* canvas, QWidget* parent)
    : QWidget(parent)
    , doc_(doc)
    , canvas_(canvas)
{
    setObjectName(QStringLiteral("propertyPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes straight to the fields, which the area scrolls into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    pages_ = new QStackedWidget(scroll);
    scroll->setWidget(pages_);
    outer->addWidget(scroll, 1);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("propertyProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #c0392b;"));
    problem_->hide();
    outer->addWidget(problem_);

    // --- the report ---------------------------------------------------------
    auto* report = new QWidget(pages_);
    auto* reportLayout = new QVBoxLayout(report);
    auto* reportBox = new QGroupBox(QStringLiteral("报表"), report);
    auto* rg = new QGridLayout(reportBox);
    name_ = row(rg, QStringLiteral("名称："), new QLineEdit(reportBox));
    paper_ = row(rg, QStringLiteral("纸张："), new QComboBox(reportBox));
    paper_->addItems({QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("80 mm 卷纸"), QStringLiteral("自定义")});
    orientation_ = row(rg, QStringLiteral("方向："), new QComboBox(reportBox));
    orientation_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    paperWidth_ = row(rg, QStringLiteral("宽度："), lengthBox(reportBox, 20, 2000, 1));
    paperHeight_ = row(rg, QStringLiteral("高度："), lengthBox(reportBox, 0, 2000, 1));
    // The text replaces the number at the box's minimum, 0, which is the height that paper rolls
    // are given below.
    paperHeight_->setSpecialValueText(QStringLiteral("卷纸"));
    const QString marginCaptions[] = {QStringLiteral("左边距："), QStringLiteral("上边距："), QStringLiteral("右边距："),
                                      QStringLiteral("下边距：")};
    // The order left, top, right, bottom is relied on by the handler that writes the margins and
    // by refreshReport().
    for (int i = 0; i < 4; ++i)
        margins_[i] = row(rg, marginCaptions[i], lengthBox(reportBox, 0, 500));
    reportFamily_ = row(rg, QStringLiteral("字体："), new QFontComboBox(reportBox));
    reportSize_ = row(rg, QStringLiteral("字号："), new QDoubleSpinBox(reportBox));
    reportSize_->setRange(4, 72);
    reportSize_->setSingleStep(0.5);
    reportSize_->setKeyboardTracking(false);
    reportLayout->addWidget(reportBox);
    reportLayout->addStretch(1);
    pages_->addWidget(report);

    // --- a band ---------------------------------------------------------------
    auto* band = new QWidget(pages_);
    auto* bandLayout = new QVBoxLayout(band);
    auto* bandBox = new QGroupBox(QStringLiteral("区"), band);
    auto* bg = new QGridLayout(bandBox);
    bandKind_ = new QLabel(bandBox);
    bandKind_->setObjectName(QStringLiteral("bandKind"));
    bg->addWidget(bandKind_, 0, 0, 1, 2);
    bandHeight_ = row(bg, QStringLiteral("高度："), lengthBox(bandBox, 0, 2000));
    groupField_ = row(bg, QStringLiteral("分组字段："), new QLineEdit(bandBox));
    bandPrintIf_ = row(bg, QStringLiteral("打印条件："), new QLineEdit(bandBox));
    bandPrintIf_->setPlaceholderText(QStringLiteral("如 [SL] > 0"));
    removeBand_ = new QPushButton(QStringLiteral("删除此区"), bandBox);
    bg->addWidget(removeBand_, bg->rowCount(), 1);
    bandLayout->addWidget(bandBox);
    bandLayout->addStretch(1);
    pages_->addWidget(band);

    // --- items ---------------------------------------------------------------
    auto* items = new QWidget(pages_);
    auto* itemLayout = new QVBoxLayout(items);
    itemKind_ = new QLabel(items);
    itemKind_->setObjectName(QStringLiteral("itemKind"));
    itemLayout->addWidget(itemKind_);

    boxGroup_ = new QGroupBox(QStringLiteral("位置与大小"), items);
    auto* gg = new QGridLayout(boxGroup_);
    const QString geometryCaptions[] = {QStringLiteral("左："), QStringLiteral("上："), QStringLiteral("宽："),
                                        QStringLiteral("高：")};
    for (int i = 0; i < 4; ++i)
        geometry_[i] = row(gg, geometryCaptions[i], lengthBox(boxGroup_, i < 2 ? -500 : 0, 2000));
    itemLayout->addWidget(boxGroup_);

    lineGroup_ = new QGroupBox(QStringLiteral("线条"), items);
    auto* lg = new QGridLayout(lineGroup_);
    const QString endCaptions[] = {QStringLiteral("起点左："), QStringLiteral("起点上："), QStringLiteral("终点左："),
                                   QStringLiteral("终点上：")};
    for (int i = 0; i < 4; ++i)
        ends_[i] = row(lg, endCaptions[i], lengthBox(lineGroup_, -500, 2000));
    lineWidth_ = row(lg, QStringLiteral("线宽："), lengthBox(lineGroup_, 0, 20, 0.05));
    lineStyle_ = row(lg, QStringLiteral("线型："), new QComboBox(lineGroup_));
    lineStyle_->addItems({QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线")});
    lineColor_ = colorButton(lineGroup_, QStringLiteral("颜色"));
    lg->addWidget(lineColor_, lg->rowCount(), 1);
    itemLayout->addWidget(lineGroup_);

    textGroup_ = new QGroupBox(QStringLiteral("文本"), items);
    auto* tg = new QGridLayout(textGroup_);
    content_ = row(tg, QStringLiteral("内容："), new QLineEdit(textGroup_));
    content_->setPlaceholderText(QStringLiteral("文字与 [字段]"));
    insertField_ = row(tg, QStringLiteral("插入字段："), new QComboBox(textGroup_));
    format_ = row(tg, QStringLiteral("格式："), new QComboBox(textGroup_));
    format_->setEditable(true);
    // The empty first entry stands for no format.
    format_->addItems({QString(), QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("0"),
                       QStringLiteral("大写"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd hh:mm"),
                       QStringLiteral("yyyy-MM-dd hh:mm:ss")});
    // A format typed by hand is used but not added to the list.
    format_->setInsertPolicy(QComboBox::NoInsert);
    family_ = row(tg, QStringLiteral("字体："), new QFontComboBox(textGroup_));
    size_ = row(tg, QStringLiteral("字号："), new QDoubleSpinBox(textGroup_));
    size_->setRange(4, 72);
    size_->setSingleStep(0.5);
    size_->setKeyboardTracking(false);
    auto* styles = new QWidget(textGroup_);
    auto* sl = new QHBoxLayout(styles);
    sl->setContentsMargins(0, 0, 0, 0);
    bold_ = check(styles, QStringLiteral("粗体"));
    italic_ = check(styles, QStringLiteral("斜体"));
    underline_ = check(styles, QStringLiteral("下划线"));
    for (QCheckBox* b : {bold_, italic_, underline_})
        sl->addWidget(b);
    tg->addWidget(styles, tg->rowCount(), 1);
    textColor_ = colorButton(textGroup_, QStringLiteral("文字颜色"));
    tg->addWidget(textColor_, tg->rowCount(), 1);
    align_ = row(tg, QStringLiteral("水平对齐："), new QComboBox(textGroup_));
    // The entries follow the values of HAlign, and those of the next list the values of VAlign,
    // because the handlers and refreshItems() cast between index and value.
    align_->addItems({QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右")});
    valign_ = row(tg, QStringLiteral("垂直对齐："), new QComboBox(textGroup_));
    valign_->addItems({QStringLiteral("上"), QStringLiteral("居中"), QStringLiteral("下")});
    auto* frame = new QWidget(textGroup_);
    auto* fl = new QHBoxLayout(frame);
    fl->setContentsMargins(0, 0, 0, 0);
    const QString sideCaptions[] = {QStringLiteral("左"), QStringLiteral("上"), QStringLiteral("右"),
                                    QStringLiteral("下")};
    for (int i = 0; i < 4; ++i) {
        borders_[i] = check(frame, sideCaptions[i]);
        borders_[i]->setAccessibleName(sideCaptions[i] + QStringLiteral("边框"));
        fl->addWidget(borders_[i]);
    }
    auto* frameCaption = new QLabel(QStringLiteral("边框："), textGroup_);
    frameCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    frameCaption->setBuddy(borders_[0]);
    const int frameRow = tg->rowCount();
    tg->addWidget(frameCaption, frameRow, 0);
    tg->addWidget(frame, frameRow, 1);
    borderWidth_ = row(tg, QStringLiteral("边框宽度："), lengthBox(textGroup_, 0, 10, 0.05));
    auto* fillRow = new QWidget(textGroup_);
    auto* fr = new QHBoxLayout(fillRow);
    fr->setContentsMargins(0, 0, 0, 0);
    fill_ = check(fillRow, QStringLiteral("底色"));
    fillColor_ = colorButton(fillRow, QStringLiteral("底色颜色"));
    fr->addWidget(fill_);
    fr->addWidget(fillColor_, 1);
    tg->addWidget(fillRow, tg->rowCount(), 1);
    auto* flow = new QWidget(textGroup_);
    auto* fw = new QHBoxLayout(flow);
    fw->setContentsMargins(0, 0, 0, 0);
    wrap_ = check(flow, QStringLiteral("自动换行"));
    grow_ = check(flow, QStringLiteral("随内容伸长"));
    fw->addWidget(wrap_);
    fw->addWidget(grow_);
    tg->addWidget(flow, tg->rowCount(), 1);
    padding_ = row(tg, QStringLiteral("内边距："), lengthBox(textGroup_, 0, 20, 0.1));
    itemLayout->addWidget(textGroup_);

    rectGroup_ = new QGroupBox(QStringLiteral("方框"), items);
    auto* xg = new QGridLayout(rectGroup_);
    rectBorder_ = row(xg, QStringLiteral("边框宽度："), lengthBox(rectGroup_, 0, 10, 0.05));
    rectColor_ = colorButton(rectGroup_, QStringLiteral("边框颜色"));
    xg->addWidget(rectColor_, xg->rowCount(), 1);
    auto* rectFillRow = new QWidget(rectGroup_);
    auto* rf = new QHBoxLayout(rectFillRow);
    rf->setContentsMargins(0, 0, 0, 0);
    rectFill_ = check(rectFillRow, QStringLiteral("底色"));
    rectFillColor_ = colorButton(rectFillRow, QStringLiteral("底色颜色"));
    rf->addWidget(rectFill_);
    rf->addWidget(rectFillColor_, 1);
    xg->addWidget(rectFillRow, xg->rowCount(), 1);
    radius_ = row(xg, QStringLiteral("圆角："), lengthBox(rectGroup_, 0, 100));
    itemLayout->addWidget(rectGroup_);

    imageGroup_ = new QGroupBox(QStringLiteral("图片"), items);
    auto* ig = new QGridLayout(imageGroup_);
    pictureInfo_ = new QLabel(imageGroup_);
    pictureInfo_->setObjectName(QStringLiteral("pictureInfo"));
    ig->addWidget(pictureInfo_, 0, 0, 1, 2);
    loadPicture_ = new QPushButton(QStringLiteral("载入图片…"), imageGroup_);
    ig->addWidget(loadPicture_, 1, 1);
    keepAspect_ = check(imageGroup_, QStringLiteral("保持比例"));
    ig->addWidget(keepAspect_, 2, 1);
    itemLayout->addWidget(imageGroup_);

    auto* conditionBox = new QGroupBox(QStringLiteral("打印"), items);
    auto* cg = new QGridLayout(conditionBox);
    printIf_ = row(cg, QStringLiteral("打印条件："), new QLineEdit(conditionBox));
    printIf_->setPlaceholderText(QStringLiteral("如 [YFBZ] <> ''"));
    itemLayout->addWidget(conditionBox);
    itemLayout->addStretch(1);
    pages_->addWidget(items);

    // --- what the boxes change ---------------------------------------------
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        const QString name = name_->text().trimmed();
        // editingFinished also comes when the focus merely leaves the box. isModified() is false
        // after setText() and true after typing, so an untouched box makes no edit.
        if (updating_ || !name_->isModified() || name == doc_->model().name)
            return;
        try {
            doc_->edit(QStringLiteral("报表名称"), [&](ReportTemplate& t) { t.name = name; });
        } catch (const TemplateError& e) {
            fail(e.message());
        }
    });
    connect(paper_, &QComboBox::currentIndexChanged, this, [this](int paper) {
        changePage([&](PageSetup& p) {
            // The orientation list decides which side becomes the width: A5 with landscape chosen
            // gives 210 × 148, with portrait 148 × 210.
            const bool landscape = orientation_->currentIndex() == 1;
            if (paper == A4 || paper == A5) {
                const double s = paper == A4 ? 210 : 148, l = paper == A4 ? 297 : 210;
                p.width = landscape ? l : s;
                p.height = landscape ? s : l;
            } else if (paper == Roll80) {
                p.width = 80;
                // Height 0 makes the page a roll.
                p.height = 0;
                // Side margins are cut to 4 mm at most, as a narrow roll has little room: 10
                // becomes 4, while 2 stays 2.
                p.left = std::min(p.left, 4.0);
                p.right = std::min(p.right, 4.0);
            }
        });
    });
    connect(orientation_, &QComboBox::currentIndexChanged, this, [this](int o) {
        changePage([&](PageSetup& p) {
            // Width and height are swapped when the page does not yet lie the way that was chosen.
            // Rolls are left out, since a swap would give them a width of 0.
            if (!p.isRoll() && (p.width > p.height) != (o == 1))
                std::swap(p.width, p.height);
        });
    });
    connect(paperWidth_, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { changePage([&](PageSetup& p) { p.width = roundedMm(v); }); });
    connect(paperHeight_, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { changePage([&](PageSetup& p) { p.height = roundedMm(v); }); });
    for (int i = 0; i < 4; ++i)
        connect(margins_[i], &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
            changePage([&](PageSetup& p) { (i == 0 ? p.left : i == 1 ? p.top : i == 2 ? p.right : p.bottom) = roundedMm(v); });
        });
    // The report's font: items that follow it (their font as the report's) follow it on.
    auto changeReportFont = [this](const std::function<void(FontSpec&)>& change) {
        if (updating_)
            return;
        try {
            doc_->edit(QStringLiteral("报表字体"), [&](ReportTemplate& t) {
                // Copied before the change, because the texts below are compared with the font the
                // report had until now.
                const FontSpec old = t.font;
                change(t.font);
                for (Band& b : t.bands)
                    for (Item& item : b.items)
                        if (auto* text = std::get_if<TextItem>(&item)) {
                            // Family and size are followed separately. With a report size of 9, a
                            // text of another family but also of size 9 keeps its family and takes
                            // the new size; a text of size 12 keeps its size.
                            if (text->font.family == old.family)
                                text->font.family = t.font.family;
                            if (text->font.size == old.size)
                                text->font.size = t.font.size;
                        }
            });
        } catch (const TemplateError& e) {
            fail(e.message());
        }
    };
    connect(reportFamily_, &QFontComboBox::currentFontChanged, this,
            [=](const QFont& f) { changeReportFont([&](FontSpec& s) { s.family = f.family(); }); });
    connect(reportSize_, &QDoubleSpinBox::valueChanged, this,
            [=](double v) { changeReportFont([&](FontSpec& s) { s.size = v; }); });

    connect(bandHeight_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeBand(QStringLiteral("区高度"), [&](Band& b) { b.height = roundedMm(v); },
                   QStringLiteral("band-height:%1").arg(canvas_->selectedBand()));
    });
    connect(groupField_, &QLineEdit::editingFinished, this, [this] {
        // refreshBand() fills the box with setText(), which resets the modified flag, so leaving
        // it without typing changes nothing.
        if (!groupField_->isModified())
            return;
        const QString field = groupField_->text().trimmed();
        changeBand(QStringLiteral("分组字段"), [&](Band& b) { b.groupField = field; });
    });
    connect(bandPrintIf_, &QLineEdit::editingFinished, this, [this] {
        if (!bandPrintIf_->isModified())
            return;
        const QString text = bandPrintIf_->text();
        changeBand(QStringLiteral("打印条件"), [&](Band& b) {
            // Parsed again when the text differs from what is stored. A TemplateError from parsing
            // passes through to the catch in changeBand(), which shows it.
            if (b.printIf.source() != text)
                b.printIf = Condition::parse(text);
        });
    });
    connect(removeBand_, &QPushButton::clicked, this, [this] {
        const int chosen = canvas_->selectedBand();
        // The number comes from the canvas and is checked against the model before it is used as
        // an index.
        if (chosen < 0 || chosen >= static_cast<int>(doc_->model().bands.size()))
            return;
        // Cancel is the default button, so that a hasty Enter does not remove the band with its
        // items.
        if (!Messages::instance().confirm(this, removeBandQuestion(doc_->model().bands[static_cast<size_t>(chosen)]),
                                          Messages::Default::Cancel))
            return;
        try {
            doc_->removeBand(chosen);
            // After the removal the old number would stand for the band that followed, or for
            // none, so the choice is dropped.
            canvas_->selectBand(-1);
        } catch (const TemplateError& e) {
            fail(e.message());
        }
    });

    for (int i = 0; i < 4; ++i)
        connect(geometry_[i], &QDoubleSpinBox::valueChanged, this, [this, i](double v) { setGeometry(i, v); });
    for (int i = 0; i < 4; ++i)
        connect(ends_[i], &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
            changeItems<LineItem>(QStringLiteral("线条端点"), [&](LineItem& l) {
                (i == 0 ? l.x1 : i == 1 ? l.y1 : i == 2 ? l.x2 : l.y2) = roundedMm(v);
            }, QStringLiteral("end%1").arg(i));
        });
    connect(lineWidth_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // The spin boxes of the items pass a merge key, as stepping them makes many small changes
        // in a row. Ticks and lists pass none.
        changeItems<LineItem>(QStringLiteral("线宽"), [&](LineItem& l) { l.width = roundedMm(v); },
                              QStringLiteral("line-width"));
    });
    connect(lineStyle_, &QComboBox::currentIndexChanged, this, [this](int s) {
        changeItems<LineItem>(QStringLiteral("线型"), [&](LineItem& l) {
            // The reverse of the mapping in refreshItems(); both follow the order of the list's
            // entries.
            l.style = s == 1 ? Qt::DashLine : s == 2 ? Qt::DotLine : Qt::SolidLine;
        });
    });
    connect(lineColor_, &QPushButton::clicked, this, [this] {
        // The dialog starts from the colour of the first line chosen. The setter below is called
        // for the whole selection and tests the type itself, so that items of other kinds keep
        // their colours.
        const auto* l = first<LineItem>(doc_, canvas_->selection());
        chooseColor(QStringLiteral("线条颜色"), [](Item& i, const QColor& c) {
            if (auto* line = std::get_if<LineItem>(&i))
                line->color = c;
        }, l ? l->color : QColor(Qt::black));
    });

    // Typed texts apply when typed into, not whenever the focus leaves them:
    // several chosen items keep their own texts.
    connect(content_, &QLineEdit::editingFinished, this, [this] {
        if (!content_->isModified())
            return;
        const QString text = content_->text();
        changeItems<TextItem>(QStringLiteral("内容"), [&](TextItem& t) {
            if (t.content.source() != text)
                t.content = TextTemplate::parse(text);
        });
    });
    connect(insertField_, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is the prompt that setFieldNames() puts first, not a field.
        if (index <= 0)
            return;
        // Goes in at the cursor, or in place of the text selected in the box.
        content_->insert(QLatin1Char('[') + insertField_->itemText(index) + QLatin1Char(']'));
        // Without the flag the content handler would take the text as untouched and not store the
        // field.
        content_->setModified(true);
        // Back to the prompt, so that the same field can be chosen again. Setting the index in
        // code does not emit activated, so this handler is not run a second time.
        insertField_->setCurrentIndex(0);
        // Emitted by hand because no key was pressed and no focus was lost. It runs the content
        // handler, which stores the new text at once.
        Q_EMIT content_->editingFinished();
        content_->setFocus();
    });
    // Shared by choosing from the list and by typing, which arrive as different signals. Each
    // chosen text has the format worked into its own content, so texts with different words keep
    // them.
    auto applyFormat = [this] {
        const QString format = format_->currentText().trimmed();
        changeItems<TextItem>(QStringLiteral("格式"), [&](TextItem& t) {
            const QString text = withReferenceFormat(t.content.source(), format);
            // A text that the format leaves as it was is not parsed again.
            if (text != t.content.source())
                t.content = TextTemplate::parse(text);
        });
    };
    connect(format_, &QComboBox::activated, this, applyFormat);
    connect(format_->lineEdit(), &QLineEdit::editingFinished, this, [this, applyFormat] {
        // Leaving the box untouched must not give the format shown, which is that of the first
        // text, to the other chosen texts.
        if (format_->lineEdit()->isModified())
            applyFormat();
    });
    connect(family_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        // Takes the family alone; size, bold, italic and underline have their own boxes and stay
        // as they are.
        changeItems<TextItem>(QStringLiteral("字体"), [&](TextItem& t) { t.font.family = f.family(); });
    });
    connect(size_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeItems<TextItem>(QStringLiteral("字号"), [&](TextItem& t) { t.font.size = v; }, QStringLiteral("size"));
    });
    connect(bold_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<TextItem>(QStringLiteral("粗体"), [&](TextItem& t) { t.font.bold = on; });
    });
    connect(italic_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<TextItem>(QStringLiteral("斜体"), [&](TextItem& t) { t.font.italic = on; });
    });
    connect(underline_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<TextItem>(QStringLiteral("下划线"), [&](TextItem& t) { t.font.underline = on; });
    });
    connect(textColor_, &QPushButton::clicked, this, [this] {
        const auto* t = first<TextItem>(doc_, canvas_->selection());
        chooseColor(QStringLiteral("文字颜色"), [](Item& i, const QColor& c) {
            if (auto* text = std::get_if<TextItem>(&i))
                text->color = c;
        }, t ? t->color : QColor(Qt::black));
    });
    connect(align_, &QComboBox::currentIndexChanged, this, [this](int a) {
        changeItems<TextItem>(QStringLiteral("水平对齐"), [&](TextItem& t) { t.align = static_cast<HAlign>(a); });
    });
    connect(valign_, &QComboBox::currentIndexChanged, this, [this](int a) {
        changeItems<TextItem>(QStringLiteral("垂直对齐"), [&](TextItem& t) { t.valign = static_cast<VAlign>(a); });
    });
    const unsigned sides[] = {LeftBorder, TopBorder, RightBorder, BottomBorder};
    for (int i = 0; i < 4; ++i)
        connect(borders_[i], &QCheckBox::toggled, this, [this, side = sides[i]](bool on) {
            changeItems<TextItem>(QStringLiteral("边框"), [&](TextItem& t) {
                // Sets or clears the bit of one side, so each chosen text keeps its other borders.
                t.border = on ? (t.border | side) : (t.border & ~side);
            });
        });
    connect(borderWidth_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeItems<TextItem>(QStringLiteral("边框宽度"), [&](TextItem& t) { t.borderWidth = roundedMm(v); },
                              QStringLiteral("border-width"));
    });
    connect(fill_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<TextItem>(QStringLiteral("底色"), [&](TextItem& t) {
            // An invalid colour means no fill. Ticking the box keeps a colour that is already
            // there and gives a light grey to texts without one; clearing it forgets the colour.
            t.fill = on ? (t.fill.isValid() ? t.fill : QColor(0xe6, 0xeb, 0xf1)) : QColor();
        });
    });
    connect(fillColor_, &QPushButton::clicked, this, [this] {
        const auto* t = first<TextItem>(doc_, canvas_->selection());
        chooseColor(QStringLiteral("底色"), [](Item& i, const QColor& c) {
            if (auto* text = std::get_if<TextItem>(&i))
                text->fill = c;
        }, t && t->fill.isValid() ? t->fill : QColor(Qt::white));
    });
    connect(wrap_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<TextItem>(QStringLiteral("自动换行"), [&](TextItem& t) { t.wrap = on; });
    });
    connect(grow_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<TextItem>(QStringLiteral("随内容伸长"), [&](TextItem& t) {
            // Clearing the tick leaves wrap as it is, so the text goes on wrapping until that is
            // changed too.
            t.grow = on;
            if (on)
                t.wrap = true; // a growing text wraps, as the format reads it
        });
    });
    connect(padding_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeItems<TextItem>(QStringLiteral("内边距"), [&](TextItem& t) { t.padding = roundedMm(v); },
                              QStringLiteral("padding"));
    });

    connect(rectBorder_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeItems<RectItem>(QStringLiteral("边框宽度"), [&](RectItem& r) { r.borderWidth = roundedMm(v); },
                              QStringLiteral("rect-border"));
    });
    connect(rectColor_, &QPushButton::clicked, this, [this] {
        const auto* r = first<RectItem>(doc_, canvas_->selection());
        chooseColor(QStringLiteral("边框颜色"), [](Item& i, const QColor& c) {
            if (auto* rect = std::get_if<RectItem>(&i))
                rect->color = c;
        }, r ? r->color : QColor(Qt::black));
    });
    connect(rectFill_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<RectItem>(QStringLiteral("底色"), [&](RectItem& r) {
            // Works as for texts: an existing fill is kept, a missing one becomes light grey, and
            // clearing the box removes it.
            r.fill = on ? (r.fill.isValid() ? r.fill : QColor(0xe6, 0xeb, 0xf1)) : QColor();
        });
    });
    connect(rectFillColor_, &QPushButton::clicked, this, [this] {
        const auto* r = first<RectItem>(doc_, canvas_->selection());
        chooseColor(QStringLiteral("底色"), [](Item& i, const QColor& c) {
            if (auto* rect = std::get_if<RectItem>(&i))
                rect->fill = c;
        }, r && r->fill.isValid() ? r->fill : QColor(Qt::white));
    });
    connect(radius_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        changeItems<RectItem>(QStringLiteral("圆角"), [&](RectItem& r) { r.radius = roundedMm(v); },
                              QStringLiteral("radius"));
    });

    connect(loadPicture_, &QPushButton::clicked, this, &PropertyPanel::loadPicture);
    connect(keepAspect_, &QCheckBox::toggled, this, [this](bool on) {
        changeItems<ImageItem>(QStringLiteral("保持比例"), [&](ImageItem& i) { i.keepAspect = on; });
    });

    connect(printIf_, &QLineEdit::editingFinished, this, [this] {
        if (!printIf_->isModified())
            return;
        const QString text = printIf_->text();
        const QList<ItemRef> sel = canvas_->selection();
        if (updating_ || sel.isEmpty())
            return;
        try {
            // The condition is shared by the item types, so this goes to the whole selection
            // through std::visit and not through changeItems<T>(), which would pick out one type.
            // It also lets the message say that the condition is at fault.
            doc_->changeItems(sel, QStringLiteral("打印条件"), [&](Item& item) {
                std::visit([&](auto& i) {
                    if (i.printIf.source() != text)
                        i.printIf = Condition::parse(text);
                }, item);
            });
            problem_->hide();
        } catch (const TemplateError& e) {
            fail(QStringLiteral("打印条件有误：%1").arg(e.message()));
        }
    });

    // Changes made elsewhere, such as dragging on the canvas, reach the boxes through this signal
    // as well.
    connect(doc_, &TemplateDocument::changed, this, &PropertyPanel::refresh);
    connect(canvas_, &DesignCanvas::selectionChanged, this, [this] {
        // The message was about an edit to the former selection and would mislead beside the new
        // one.
        problem_->hide();
        refresh();
    });
    refresh();
}

void PropertyPanel::setFieldNames(const QStringList& names)
{
    const QSignalBlocker block(insertField_);
    insertField_->clear();
    // The prompt must stay at index 0, which the handler of the list ignores.
    insertField_->addItem(QStringLiteral("（选择字段）"));
    insertField_->addItems(names);
}

void PropertyPanel::editText()
{
    // The group is visible when refreshItems() found a text in the selection; otherwise there is
    // no content to edit.
    if (pages_->currentIndex() == ItemPage && textGroup_->isVisible()) {
        content_->setFocus(Qt::OtherFocusReason);
        content_->selectAll();
    }
}

QString PropertyPanel::problem() const
{
    // Hiding the label leaves its text in place, so the visibility tells whether a problem stands.
    return problem_->isVisible() ? problem_->text() : QString();
}

void PropertyPanel::fail(const QString& message)
{
    problem_->setText(message);
    problem_->show();
    refresh(); // the boxes show the template as it still is
}

// Lists the selection as band:item pairs: item 2 of band 0 and item 0 of band 1 give "0:2,1:0,".
// Added to a merge key, it keeps edits to different selections apart.
QString PropertyPanel::selectionKey() const
{
    QString key;
    for (ItemRef r : canvas_->selection())
        key += QStringLiteral("%1:%2,").arg(r.band).arg(r.item);
    return key;
}

// Applies change to the chosen items of type T and leaves the others alone, so one box can serve a
// mixed selection.
template <typename T>
void PropertyPanel::changeItems(const QString& text, const std::function<void(T&)>& change, const QString& mergeKey)
{
    if (updating_)
        return;
    // The filtering is needed for std::get below, which throws std::bad_variant_access on another
    // type, and the catch here does not take that.
    QList<ItemRef> fit;
    for (ItemRef r : canvas_->selection())
        if (const Item* i = doc_->item(r); i && std::holds_alternative<T>(*i))
            fit << r;
    if (fit.isEmpty())
        return;
    try {
        doc_->changeItems(fit, text, [&](Item& i) { change(std::get<T>(i)); },
                          mergeKey.isEmpty() ? QString() : mergeKey + QLatin1Char('@') + selectionKey());
        problem_->hide();
    } catch (const TemplateError& e) {
        fail(e.message());
    }
}

void PropertyPanel::changePage(const std::function<void(PageSetup&)>& change)
{
    if (updating_)
        return;
    // The change is made on a copy, and the model gets it through setPage(), which may refuse it
    // with a TemplateError.
    PageSetup page = doc_->model().page;
    change(page);
    try {
        doc_->setPage(page);
        problem_->hide();
    } catch (const TemplateError& e) {
        fail(e.message());
    }
}

// Edits the band chosen on the canvas and does nothing when there is none (-1). The merge key is
// passed on as it is, so a caller that gives one must put the band's number in it.
void PropertyPanel::changeBand(const QString& text, const std::function<void(Band&)>& change, const QString& mergeKey)
{
    if (updating_ || canvas_->selectedBand() < 0)
        return;
    try {
        doc_->changeBand(canvas_->selectedBand(), text, change, mergeKey);
        problem_->hide();
    } catch (const TemplateError& e) {
        fail(e.message());
    }
}

// Sets one side of the box of each chosen item: which is 0 for left, 1 for top, 2 for width and 3
// for height. The items get the same value and not the same shift, so items at 10 and 40 both go
// to 15.
void PropertyPanel::setGeometry(int which, double value)
{
    if (updating_ || canvas_->selection().isEmpty())
        return;
    try {
        doc_->changeItems(canvas_->selection(), QStringLiteral("位置与大小"), [&](Item& i) {
            QRectF r = itemRect(i);
            switch (which) {
            case 0:
                // moveLeft keeps the width, where setLeft would keep the right edge: a box from 10
                // to 40 moved to 15 ends at 45 and stays 30 wide.
                r.moveLeft(value);
                break;
            case 1:
                r.moveTop(value);
                break;
            case 2:
                r.setWidth(value);
                break;
            default:
                r.setHeight(value);
            }
            // Lines in the selection are fitted to the new rect too, their ends scaled with it; a
            // level line stays level whatever height is given.
            designer::setItemRect(i, r);
        }, QStringLiteral("geometry%1@").arg(which) + selectionKey());
        problem_->hide();
    } catch (const TemplateError& e) {
        fail(e.message());
    }
}

// Asks for a colour, starting from current, and hands it with each chosen item to set. The setter
// decides by type whether the item takes it.
void PropertyPanel::chooseColor(const QString& text, const std::function<void(Item&, const QColor&)>& set,
                                QColor current)
{
    const QColor c = QColorDialog::getColor(current, this, text);
    // The dialog returns an invalid colour when cancelled. That must not reach set, as an invalid
    // fill would mean no fill.
    if (!c.isValid() || canvas_->selection().isEmpty())
        return;
    try {
        doc_->changeItems(canvas_->selection(), text, [&](Item& i) { set(i, c); });
        problem_->hide();
    } catch (const TemplateError& e) {
        fail(e.message());
    }
}

void PropertyPanel::loadPicture()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("载入图片"), {},
                                                      QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    // An empty path means the dialog was cancelled, which needs no message.
    if (path.isEmpty())
        return;
    QString error;
    const QByteArray picture = pictureData(path, &error);
    // No data means the file could not be used; the reason is in error.
    if (picture.isEmpty()) {
        fail(error);
        return;
    }
    changeItems<ImageItem>(QStringLiteral("图片"), [&](ImageItem& i) {
        // The bytes and the decoded image are set together, because the image shown must match the
        // data kept. pictureInfo_ takes the pixel size from one and the file size from the other.
        i.data = picture;
        i.image = QImage::fromData(picture);
    });
}

void PropertyPanel::refresh()
{
    // Filling the boxes makes them emit the same signals as the user's input. The handlers return
    // at once while this is set; without it, showing an item would write rounded or limited box
    // values back to the model and call refresh() again.
    updating_ = true;
    const QList<ItemRef>& sel = canvas_->selection();
    // Chosen items come before a chosen band, and the report is shown when neither is chosen.
    if (!sel.isEmpty()) {
        pages_->setCurrentIndex(ItemPage);
        refreshItems();
    } else if (canvas_->selectedBand() >= 0) {
        pages_->setCurrentIndex(BandPage);
        refreshBand(canvas_->selectedBand());
    } else {
        pages_->setCurrentIndex(ReportPage);
        refreshReport();
    }
    updating_ = false;
}

void PropertyPanel::refreshReport()
{
    const ReportTemplate& t = doc_->model();
    name_->setText(t.name);
    const Paper paper = paperOf(t.page);
    paper_->setCurrentIndex(paper);
    orientation_->setCurrentIndex(t.page.landscape() ? 1 : 0);
    // A roll has no second side to swap with.
    orientation_->setEnabled(!t.page.isRoll());
    paperWidth_->setValue(t.page.width);
    paperHeight_->setValue(t.page.height);
    // For the named papers the size follows from the list, so the two boxes are open to input for
    // Custom alone.
    paperWidth_->setEnabled(paper == Custom);
    paperHeight_->setEnabled(paper == Custom);
    const double m[] = {t.page.left, t.page.top, t.page.right, t.page.bottom};
    for (int i = 0; i < 4; ++i)
        margins_[i]->setValue(m[i]);
    reportFamily_->setCurrentFont(QFont(t.font.family));
    reportSize_->setValue(t.font.size);
}

// Fills the band page; index must be a band of the model, as it is not checked here.
void PropertyPanel::refreshBand(int index)
{
    const Band& b = doc_->model().bands[static_cast<size_t>(index)];
    bandKind_->setText(QStringLiteral("区：%1").arg(bandCaption(b)));
    // Set before the value, because setValue() limits it to the present range: after a band with a
    // minimum of 30, a height of 10 would show as 30.
    bandHeight_->setMinimum(contentHeight(b)); // the items stay inside
    bandHeight_->setValue(b.height);
    const bool group = b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter;
    groupField_->setText(b.groupField);
    // The field has a meaning for group headers and footers alone; for other bands it is shown but
    // closed to input.
    groupField_->setEnabled(group);
    bandPrintIf_->setText(b.printIf.source());
}

// Fills the item page. The selection must not be empty and its first item must exist, since it is
// read without a check. With several items chosen, each group shows the values of the first item
// of its kind.
void PropertyPanel::refreshItems()
{
    const QList<ItemRef>& sel = canvas_->selection();
    const Item* item = doc_->item(sel.first());
    QStringList kinds;
    for (ItemRef r : sel)
        if (const Item* i = doc_->item(r); i && !kinds.contains(itemKindCaption(*i)))
            kinds << itemKindCaption(*i);
    itemKind_->setText(sel.size() == 1 ? QStringLiteral("%1（%2）").arg(itemKindCaption(*item),
                                                                     bandCaption(doc_->model().bands[static_cast<size_t>(sel.first().band)]))
                                       : QStringLiteral("%1 个项目：%2").arg(sel.size()).arg(kinds.join(QStringLiteral("、"))));

    const QRectF r = itemRect(*item);
    // The order matches the which of setGeometry(). The values are those of the first item,
    // whatever its kind.
    const double g[] = {r.x(), r.y(), r.width(), r.height()};
    for (int i = 0; i < 4; ++i)
        geometry_[i]->setValue(g[i]);
    const auto* line = first<LineItem>(doc_, sel);
    const auto* text = first<TextItem>(doc_, sel);
    const auto* rect = first<RectItem>(doc_, sel);
    const auto* image = first<ImageItem>(doc_, sel);
    // A single line is described by its ends, so the box is hidden. With several items it is shown
    // even when they are all lines, as position and size can then be set for them together.
    boxGroup_->setVisible(!line || sel.size() > 1);
    lineGroup_->setVisible(line);
    textGroup_->setVisible(text);
    rectGroup_->setVisible(rect);
    imageGroup_->setVisible(image);
    if (line) {
        const double e[] = {line->x1, line->y1, line->x2, line->y2};
        for (int i = 0; i < 4; ++i)
            ends_[i]->setValue(e[i]);
        lineWidth_->setValue(line->width);
        // Styles other than dashed and dotted are shown as solid.
        lineStyle_->setCurrentIndex(line->style == Qt::DashLine ? 1 : line->style == Qt::DotLine ? 2 : 0);
        lineColor_->setIcon(swatch(line->color));
    }
    if (text) {
        content_->setText(text->content.source());
        // Closed when the text has no reference that could take a format.
        format_->setEnabled(hasFormattableReference(text->content.source()));
        // Set as text and not as an index, because the format may be one that is not in the list.
        format_->setEditText(referenceFormat(text->content.source()));
        family_->setCurrentFont(QFont(text->font.family));
        size_->setValue(text->font.size);
        bold_->setChecked(text->font.bold);
        italic_->setChecked(text->font.italic);
        underline_->setChecked(text->font.underline);
        textColor_->setIcon(swatch(text->color));
        align_->setCurrentIndex(static_cast<int>(text->align));
        valign_->setCurrentIndex(static_cast<int>(text->valign));
        const unsigned sides[] = {LeftBorder, TopBorder, RightBorder, BottomBorder};
        for (int i = 0; i < 4; ++i)
            borders_[i]->setChecked(text->border & sides[i]);
        borderWidth_->setValue(text->borderWidth);
        fill_->setChecked(text->fill.isValid());
        fillColor_->setIcon(swatch(text->fill));
        // Without a fill the colour button is closed, so a colour is first given by the tick
        // beside it.
        fillColor_->setEnabled(text->fill.isValid());
        wrap_->setChecked(text->wrap);
        grow_->setChecked(text->grow);
        padding_->setValue(text->padding);
    }
    if (rect) {
        rectBorder_->setValue(rect->borderWidth);
        rectColor_->setIcon(swatch(rect->color));
        rectFill_->setChecked(rect->fill.isValid());
        rectFillColor_->setIcon(swatch(rect->fill));
        rectFillColor_->setEnabled(rect->fill.isValid());
        radius_->setValue(rect->radius);
    }
    if (image) {
        pictureInfo_->setText(QStringLiteral("%1 × %2 像素，%3 KB")
                                  .arg(image->image.width())
                                  .arg(image->image.height())
                                  .arg((image->data.size() + 1023) / 1024));
        keepAspect_->setChecked(image->keepAspect);
    }
    // Shows the condition of the first item. The others keep theirs unless the box is typed into.
    std::visit([&](const auto& i) { printIf_->setText(i.printIf.source()); }, *item);
}

} // namespace zorvel::reports::designer
