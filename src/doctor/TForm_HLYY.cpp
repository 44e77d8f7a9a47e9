/*
 * Shows the findings of a check in a list and lets the user go on with the save or return to the
 * prescription. SafetyReview takes the findings and supplies the heading, the rows and the verdict
 * on the reason, while the window only shows them. The button, Enter on the list and Enter in the
 * reason box all end in continueClicked(). The caller reads reason() once exec() has returned
 * Accepted.
 */
#include "TForm_HLYY.h"

#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_HLYY::TForm_HLYY(std::vector<safety::Finding> findings, const safety::Context& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , review_(std::move(findings), context)
{
    setObjectName(QStringLiteral("TForm_HLYY"));
    setWindowTitle(QStringLiteral("合理用药审核"));
    form::fitToScreen(this, QSize(900, 420));

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : {"继续保存", "返回修改"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    connect(action(QStringLiteral("继续保存")), &QAction::triggered, this, &TForm_HLYY::continueClicked);
    connect(action(QStringLiteral("返回修改")), &QAction::triggered, this, &QDialog::reject);

    heading_ = new QLabel(review_.heading(), this);
    heading_->setWordWrap(true);
    QPalette p = heading_->palette();
    p.setColor(QPalette::WindowText, review_.stops() ? look::kStopText : palette().color(QPalette::WindowText));
    heading_->setPalette(p);

    list_ = readOnlyList(&review_.rows(), this);
    list_->setAccessibleName(QStringLiteral("用药安全问题"));
    list_->setWordWrap(true);
    // The fixed columns take 48 + 84 + 180 + 120 = 432 pixels and column 3 gets the rest, 448 of a
    // view 880 wide. Stretching the last section is turned off so that column 4 keeps its 120.
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->setColumnWidth(0, 48);
    list_->setColumnWidth(1, 84);
    list_->setColumnWidth(2, 180);
    list_->setColumnWidth(4, 120);
    list_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // An empty list has no row to select.
    if (review_.rows().rowCount() > 0)
        list_->setCurrentIndex(review_.rows().index(0, 0));
    list_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(heading_);
    layout->addWidget(list_, 1);
    // Without a stop no box is made and reason_ stays null, which reason() allows for.
    if (review_.stops()) {
        reason_ = new QLineEdit(this);
        reason_->setMaxLength(200);
        auto* label = new QLabel(QStringLiteral("仍要保存的理由（随处方保存，药房发药时可见）"), this);
        label->setBuddy(reason_);
        reason_->setAccessibleName(label->text());
        layout->addWidget(label);
        layout->addWidget(reason_);
        form::enterChain({reason_}, [this] { continueClicked(); });
        reason_->setFocus();
    } else {
        list_->setFocus();
    }
}

QAction* TForm_HLYY::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Blanks alone count as no reason, here and for the question in reject().
QString TForm_HLYY::reason() const
{
    return reason_ ? reason_->text().trimmed() : QString();
}

void TForm_HLYY::continueClicked()
{
    // ReasonMissing has to go with a stop, since reason_ exists only then and is used below
    // without a test.
    if (review_.decide(reason()) == SafetyReview::Outcome::ReasonMissing) {
        Messages::instance().notice(this, SafetyReview::reasonMissingMessage());
        reason_->setFocus();
        return;
    }
    accept();
}

void TForm_HLYY::reject()
{
    // Going on ends in accept() and does not pass here, so a reason that is being saved raises no
    // question.
    if (form::mayDiscard(this, !reason().isEmpty()))
        QDialog::reject();
}

void TForm_HLYY::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    list_->resizeRowsToContents(); // by the widths the columns have on the screen
}

bool TForm_HLYY::eventFilter(QObject* o, QEvent* e)
{
    // Enter on the list goes on, as the reason box's does.
    if (o == list_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            continueClicked();
            // True ends the key's handling here, so the list does not act on it as well; other
            // keys go on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
