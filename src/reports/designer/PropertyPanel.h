#pragma once
// The property panel beside the design pane. With nothing chosen it shows
// the report: its name, paper (A4, A5, 80 mm roll, custom), orientation,
// margins and default font; with a band chosen, the band's height, group
// field and print-if; with items chosen, theirs: place and size, text or
// expression with its number or date format, font, alignment, frame, fill,
// wrap and stretch, line and frame styles, the picture, and print-if. A
// change applies to every chosen item it fits and is one undo step; one the
// template cannot take is shown in red under the panel and not made.

#include "TemplateDocument.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zorvel::reports::designer {

class DesignCanvas;

// What "删除此区" asks before the band and its items go: the band's kind and
// how many items it holds.
QString removeBandQuestion(const Band& band);

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    PropertyPanel(TemplateDocument* doc, DesignCanvas* canvas, QWidget* parent = nullptr);

    // The fields offered by "插入字段".
    void setFieldNames(const QStringList& names);
    // Puts the cursor in the text of the chosen item.
    void editText();
    // The message of the last change that was refused; empty after one made.
    QString problem() const;

private:
    void refresh();
    void refreshReport();
    void refreshBand(int band);
    void refreshItems();
    void fail(const QString& message);
    // Applies change to every chosen item of kind T as one undo step.
    template <typename T>
    void changeItems(const QString& text, const std::function<void(T&)>& change, const QString& mergeKey = {});
    void changePage(const std::function<void(PageSetup&)>& change);
    void changeBand(const QString& text, const std::function<void(Band&)>& change, const QString& mergeKey = {});
    void setGeometry(int which, double value);
    void chooseColor(const QString& text, const std::function<void(Item&, const QColor&)>& set, QColor current);
    void loadPicture();
    QString selectionKey() const;

    TemplateDocument* doc_;
    DesignCanvas* canvas_;
    bool updating_ = false;

    QStackedWidget* pages_;
    QLabel* problem_;

    // The report.
    QLineEdit* name_;
    QComboBox* paper_;
    QComboBox* orientation_;
    QDoubleSpinBox *paperWidth_, *paperHeight_;
    QDoubleSpinBox* margins_[4];
    QFontComboBox* reportFamily_;
    QDoubleSpinBox* reportSize_;

    // A band.
    QLabel* bandKind_;
    QDoubleSpinBox* bandHeight_;
    QLineEdit* groupField_;
    QLineEdit* bandPrintIf_;
    QPushButton* removeBand_;

    // Items.
    QLabel* itemKind_;
    QGroupBox* boxGroup_;
    QDoubleSpinBox* geometry_[4]; // x y w h
    QGroupBox* lineGroup_;
    QDoubleSpinBox* ends_[4];     // x1 y1 x2 y2
    QDoubleSpinBox* lineWidth_;
    QComboBox* lineStyle_;
    QPushButton* lineColor_;
    QGroupBox* textGroup_;
    QLineEdit* content_;
    QComboBox* insertField_;
    QComboBox* format_;
    QFontComboBox* family_;
    QDoubleSpinBox* size_;
    QCheckBox *bold_, *italic_, *underline_;
    QPushButton* textColor_;
    QComboBox* align_;
    QComboBox* valign_;
    QCheckBox* borders_[4];       // left top right bottom
    QDoubleSpinBox* borderWidth_;
    QCheckBox* fill_;
    QPushButton* fillColor_;
    QCheckBox* wrap_;
    QCheckBox* grow_;
    QDoubleSpinBox* padding_;
    QGroupBox* rectGroup_;
    QDoubleSpinBox* rectBorder_;
    QPushButton* rectColor_;
    QCheckBox* rectFill_;
    QPushButton* rectFillColor_;
    QDoubleSpinBox* radius_;
    QGroupBox* imageGroup_;
    QPushButton* loadPicture_;
    QCheckBox* keepAspect_;
    QLabel* pictureInfo_;
    QLineEdit* printIf_;
};

} // namespace zorvel::reports::designer
