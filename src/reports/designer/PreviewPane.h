#pragma once
// The live preview of the designer: the template as it is now, laid out and
// drawn by the same engine and renderer as printing, shortly after every
// change. Without sample rows every field shows its name ("[JE]") on three
// rows; with sample rows the fields take their values, and a name that
// neither the rows nor the window's variables answer shows its name and is
// listed under the preview, so that it is found here rather than at the
// till, where it would print empty. With the clinic's database at hand the
// pane offers sample rows from it: a kind of rows and a visit number, read
// with "读取".

#include "SampleSources.h"
#include "TemplateDocument.h"
#include "reports/Report.h"

#include <QSet>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace zorvel {
struct LoginContext;
}

namespace zorvel::reports {
class ReportView;
}

namespace zorvel::reports::designer {

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    // ctx: the clinic's database for sample rows; none, field names only.
    PreviewPane(TemplateDocument* doc, LoginContext* ctx, QWidget* parent = nullptr);
    ~PreviewPane() override;

    void setSample(SampleRows rows);
    void clearSample();
    // Chooses the kind of rows the template's name prints (none for others).
    void suggestSource();
    // Reads the kind of rows chosen for the visit typed ("读取"); false after
    // a message when there are none.
    bool readChosenSample();
    bool hasSample() const { return sample_.has_value(); }
    // Lays the template out again now (it does so by itself after changes).
    void refresh();

    const Report& report() const { return report_; }
    ReportView* view() const { return view_; }
    // The names of the template that nothing answers, in the order met.
    const QStringList& unknownNames() const { return unknown_; }
    // The line under the preview: what was not found, or why nothing shows.
    QString warning() const;
    // Field and variable names the sample offers; with none, those the
    // chosen kind of rows carries (from its query, rows or not), then the
    // template's own.
    QStringList fieldNames() const;

Q_SIGNALS:
    void refreshed();

private:
    TemplateDocument* doc_;
    LoginContext* ctx_;
    QComboBox* sourceBox_ = nullptr;
    QLineEdit* visitBox_ = nullptr;
    Report report_;
    ReportView* view_;
    QLabel* source_;
    QLabel* warning_;
    QTimer* timer_;
    std::optional<SampleRows> sample_;
    QStringList unknown_;
    QStringList sourceFields_; // of the kind of rows chosen
    bool fitted_ = false;
};

} // namespace zorvel::reports::designer
