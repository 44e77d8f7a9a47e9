/*
 * Keeps a laid-out report of the document's present state on show in a ReportView. Document
 * changes start a short timer that ends in refresh(), while new sample rows, a cleared sample or
 * another kind of rows call it directly. refresh() saves the document, loads the bytes into
 * report_, gives it either the sample or rows of bracketed field names, and prepares it. It then
 * sets the warning line and emits refreshed(). The view works on a pointer to report_, which this
 * pane owns.
 */
#include "PreviewPane.h"

#include "SampleSources.h"
#include "db/Connection.h"
#include "reports/ReportView.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zorvel::reports::designer {

namespace {

QString bracketed(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

PreviewPane::PreviewPane(TemplateDocument* doc, LoginContext* ctx, QWidget* parent)
    : QWidget(parent)
    , doc_(doc)
    , ctx_(ctx)
    , view_(new ReportView(this))
    , source_(new QLabel(this))
    , warning_(new QLabel(this))
    , timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("designerPreview"));
    view_->setAccessibleName(QStringLiteral("预览"));
    source_->setObjectName(QStringLiteral("previewSource"));
    source_->setWordWrap(true);
    warning_->setObjectName(QStringLiteral("previewWarning"));
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: #c0392b;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a connection sourceBox_ and visitBox_ stay null, which suggestSource() and
    // readChosenSample() test before using them.
    if (ctx_ && ctx_->connection) {
        auto* choose = new QWidget(this);
        auto* grid = new QGridLayout(choose);
        grid->setContentsMargins(0, 0, 0, 0);
        sourceBox_ = new QComboBox(choose);
        // This extra first entry makes a list index one higher than the index in sampleSources():
        // entry 1 is source 0. The code below converts with - 1 and + 1.
        sourceBox_->addItem(QStringLiteral("不读取，显示字段名"));
        for (const SampleSource& s : sampleSources())
            sourceBox_->addItem(s.caption);
        sourceBox_->setAccessibleName(QStringLiteral("示例数据"));
        form::addRow(grid, 0, QStringLiteral("示例数据："), sourceBox_);
        auto* visitRow = new QWidget(choose);
        auto* vr = new QHBoxLayout(visitRow);
        vr->setContentsMargins(0, 0, 0, 0);
        visitBox_ = new QLineEdit(visitRow);
        visitBox_->setAccessibleName(QStringLiteral("就诊号"));
        visitBox_->setPlaceholderText(QStringLiteral("空：最近的就诊"));
        auto* read = new QPushButton(QStringLiteral("读取"), visitRow);
        vr->addWidget(visitBox_, 1);
        vr->addWidget(read);
        form::addRow(grid, 1, QStringLiteral("就诊号："), visitRow);
        // The row's widget is a container, so the caption is given the edit box inside it as
        // buddy. This relies on form::addRow putting a QLabel in column 0.
        static_cast<QLabel*>(grid->itemAtPosition(1, 0)->widget())->setBuddy(visitBox_);
        layout->addWidget(choose);
        connect(read, &QPushButton::clicked, this, &PreviewPane::readChosenSample);
        connect(sourceBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
            // Cleared first, so that a failed query leaves no fields of the kind chosen before.
            sourceFields_.clear();
            try {
                sourceFields_ = sampleFields(*ctx_, index - 1);
            } catch (const DbError& e) {
                Messages::instance().plain(this, e.message());
            }
            refresh();
        });
        connect(visitBox_, &QLineEdit::returnPressed, this, &PreviewPane::readChosenSample);
    }
    layout->addWidget(source_);
    layout->addWidget(view_, 1);
    layout->addWidget(warning_);
    // Each change starts the 300 ms again, so a burst of edits is laid out once, after the last of
    // them.
    timer_->setSingleShot(true);
    timer_->setInterval(300);
    connect(timer_, &QTimer::timeout, this, &PreviewPane::refresh);
    connect(doc_, &TemplateDocument::changed, timer_, qOverload<>(&QTimer::start));
    refresh();
}

PreviewPane::~PreviewPane()
{
    // report_ is a member and is destroyed before the child widgets, so the view must let go of it
    // first.
    view_->setReport(nullptr);
}

void PreviewPane::setSample(SampleRows rows)
{
    sample_ = std::move(rows);
    refresh();
}

void PreviewPane::clearSample()
{
    sample_.reset();
    refresh();
}

void PreviewPane::suggestSource()
{
    if (sourceBox_)
        sourceBox_->setCurrentIndex(sampleSourceFor(doc_->model().name) + 1);
}

bool PreviewPane::readChosenSample()
{
    if (!sourceBox_)
        return false;
    const int source = sourceBox_->currentIndex() - 1;
    // Choosing no source is a valid choice: it drops the sample and counts as success.
    if (source < 0) {
        clearSample();
        return true;
    }
    QString why;
    try {
        // Without a result the reason comes from readSample through why; a result with no rows
        // gets its own reason below. A DbError shows its own message and skips the notice.
        std::optional<SampleRows> rows = readSample(*ctx_, source, visitBox_->text(), &why);
        if (rows && rows->data.rowCount() > 0) {
            setSample(std::move(*rows));
            return true;
        }
        if (rows)
            why = QStringLiteral("%1 没有数据行").arg(rows->caption);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    Messages::instance().notice(this, why);
    return false;
}

QStringList PreviewPane::fieldNames() const
{
    QStringList names;
    if (sample_) {
        names = sample_->data.columns();
        for (const QString& v : sample_->variableNames)
            if (!names.contains(v, Qt::CaseInsensitive))
                names << v;
    } else {
        names = sourceFields_;
        for (const QString& n : doc_->model().referencedNames())
            if (!names.contains(n, Qt::CaseInsensitive))
                names << n;
    }
    return names;
}

QString PreviewPane::warning() const
{
    return warning_->text();
}

void PreviewPane::refresh()
{
    // A direct call also covers a change still waiting on the timer, which would otherwise lay out
    // the same template twice.
    timer_->stop();
    const ReportTemplate& t = doc_->model();
    const QStringList names = t.referencedNames();
    unknown_.clear();
    ReportData rows;
    VariableAnswers answers;
    if (sample_) {
        rows = sample_->data;
        const SampleRows& s = *sample_;
        for (const QString& n : names)
            if (rows.column(n) < 0 && !s.variableNames.contains(n))
                unknown_ << n;
        // The lambda gets copies, since setSample() and clearSample() replace what sample_ holds.
        const QStringList unknown = unknown_;
        const VariableAnswers given = s.answers;
        answers = [unknown, given](const QString& name) -> std::optional<QString> {
            if (unknown.contains(name))
                return bracketed(name);
            // The sample may come without an answer function, and calling an empty std::function
            // would throw.
            return given ? given(name) : std::nullopt;
        };
        source_->setText(QStringLiteral("示例数据：%1（%2 行）").arg(s.caption).arg(rows.rowCount()));
    } else {
        // Field names on three rows.
        rows = ReportData(names);
        QVector<QVariant> row;
        for (const QString& n : names)
            row << bracketed(n);
        for (int i = 0; i < 3; ++i)
            rows.addRow(row);
        source_->setText(QStringLiteral("示例数据：未选择，字段显示为字段名"));
    }
    QString problem;
    try {
        // The template goes through its saved form, so the preview shows what the written bytes
        // load as, and a template that does not load is noticed here.
        report_.load(doc_->save());
        report_.setData(rows);
        report_.setVariables(answers);
        report_.prepare();
    } catch (const TemplateError& e) {
        report_.clear();
        problem = e.message();
    }
    view_->setReport(report_.isPrepared() ? &report_ : nullptr);
    // Fitted to the width once, the first time there is a page and the pane is visible; later
    // refreshes leave the zoom alone.
    if (!fitted_ && report_.isPrepared() && isVisible()) {
        fitted_ = true;
        view_->zoomPageWidth();
    }
    // An error comes before the unknown names, as it explains why no page is shown.
    if (!problem.isEmpty())
        warning_->setText(problem);
    else if (!unknown_.isEmpty())
        warning_->setText(QStringLiteral("未知字段：%1（打印时为空）").arg(unknown_.join(QStringLiteral("、"))));
    else
        warning_->clear();
    warning_->setVisible(!warning_->text().isEmpty());
    Q_EMIT refreshed();
}

} // namespace zorvel::reports::designer
