/*
 * Modal print window for one prescription: run() puts the kind and numbers into sharedValues(),
 * and the first show event reads them back, has rules_ prepare the report and gives it to the
 * view. Kinds marked for dispensing are also stamped as dispensed while the window opens, and
 * run() returns whether that stamp took. Closing may start a new prescription in the doctor
 * station.
 */
#include "TForm_PRINT.h"

#include "db/Connection.h"
#include "db/SystemSettings.h"
#include "reports/ClinicName.h"
#include "reports/ViewerIcons.h"
#include "startup/LoginContext.h"
#include "startup/SharedValues.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_PRINT::TForm_PRINT(LoginContext& ctx, DoctorStationLink* station, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ctx_(ctx)
    , station_(station)
    , rules_(ctx)
    , view_(new reports::ReportView(this))
{
    setObjectName(QStringLiteral("TForm_PRINT"));
    setWindowTitle(QStringLiteral("打印"));
    setModal(true);

    QToolBar* bar = form::toolBar(this);
    const reports::ViewerTools tools = reports::addViewerTools(bar, view_);
    const std::pair<QAction*, const char*> named[] = {
        {tools.actualSize, "ZoomActual"}, {tools.wholePage, "WholePage"}, {tools.pageWidth, "PageWidth"},
        {tools.first, "FirstPage"},       {tools.previous, "PriorPage"},  {tools.next, "NextPage"},
        {tools.last, "LastPage"},
    };
    // command() finds the actions by these names, so a rename here must be followed by its
    // callers.
    for (const auto& [action, name] : named)
        action->setObjectName(QString::fromLatin1(name));
    bar->addSeparator();
    QAction* print = bar->addAction(reports::viewerIcon(reports::ViewerIcon::Print), QStringLiteral("打印"));
    print->setObjectName(QStringLiteral("Print"));
    print->setToolTip(QStringLiteral("打印"));
    QAction* close = bar->addAction(reports::viewerIcon(reports::ViewerIcon::Close), QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("关闭"));
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    kindLabel_ = new QLabel(bar);
    kindLabel_->setContentsMargins(0, 0, 8, 0);
    bar->addWidget(kindLabel_);
    // Printing from here always offers the print dialog.
    connect(print, &QAction::triggered, view_, [this] { view_->print(true); });
    connect(close, &QAction::triggered, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setMenuBar(bar);
    layout->addWidget(view_, 1);
    setFixedSize(980, 700);
}

QAction* TForm_PRINT::command(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

bool TForm_PRINT::run(QWidget* parent, LoginContext& ctx, const QString& kind, const QString& prescriptionNo,
                      DoctorStationLink* station, const QString& visitNumber, std::optional<WesternPrint> read)
{
    // Set before exec(), whose show event reads them; read_ must be in place by then for the same
    // reason.
    sharedValues().printKind = kind;
    sharedValues().printPrescriptionNo = prescriptionNo;
    sharedValues().printVisitNumber = visitNumber;
    TForm_PRINT w(ctx, station, parent);
    w.read_ = std::move(read);
    w.exec();
    return w.dispensingStamped();
}

void TForm_PRINT::showEvent(QShowEvent* e)
{
    if (!opened_) {
        const PrintKind* kind = printKind(sharedValues().printKind);
        kindLabel_->setText(kind ? QStringLiteral("%1    处方号：%2").arg(kind->caption,
                                                                         sharedValues().printPrescriptionNo.trimmed())
                                 : QString());
    }
    QDialog::showEvent(e);
    if (!opened_) {
        // Set before open() so that another show event arriving during its work cannot prepare and
        // stamp a second time.
        opened_ = true;
        open();
    }
}

void TForm_PRINT::open()
{
    const QString kindCode = sharedValues().printKind.trimmed();
    const QString number = sharedValues().printPrescriptionNo.trimmed();
    const PrintKind* kind = printKind(kindCode);
    stamped_ = false;

    PrintResult result;
    view_->hide();
    try {
        loadClinicName(ctx_);
        rules_.setVisitNumber(sharedValues().printVisitNumber.trimmed());
        if (read_)
            rules_.useRead(std::move(*read_));
        // An optional stays engaged after a move, so it is emptied explicitly and the data passed
        // in is used at most once.
        read_.reset();
        result = rules_.prepare(kindCode, number, station_, report_, this);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // Anything but Done empties the pane, so a failed preparation leaves no pages to print.
    view_->setReport(result.outcome == reports::PrintOutcome::Done ? &report_ : nullptr);
    // The print after saving in the doctor station makes 处方打印份数 copies.
    view_->setCopies(1);
    // One copy stands unless the kind has entryCheck and its report is ready; a failed read of the
    // setting shows a message and keeps 1.
    if (kind && kind->entryCheck && result.outcome == reports::PrintOutcome::Done) {
        try {
            view_->setCopies(SystemSettings::read(*ctx_.connection).prescriptionCopies);
        } catch (const DbError& e) {
            Messages::instance().plain(this, e.message());
        }
    }
    view_->show();
    // Fitting goes by the pane's size, so it waits until the view is shown.
    if (result.outcome == reports::PrintOutcome::Done)
        view_->zoomPageWidth();

    // Stamping happens on opening, without waiting for the Print button, and is skipped when the
    // preview came out with no page.
    if (kind && kind->dispensing && result.outcome == reports::PrintOutcome::Done && view_->pageCount() > 0) {
        try {
            stamped_ = rules_.stampDispensed(number);
            if (!stamped_)
                Messages::instance().notice(this, QStringLiteral("该处方已发药或已退费，没有再次发药！"));
        } catch (const DbError& e) {
            // stamped_ stays false: the caller shows no success.
            Messages::instance().plain(this, e.message());
        }
    }
    // Asks for started and not for Done: the station's lines are reloaded even when the report did
    // not come out.
    if (kind && kind->code == QLatin1String("5") && result.started && station_)
        station_->reloadWesternLines();
}

// The window's close button, the toolbar action and Escape all end in done(), which makes it the
// one place for this step; closed_ keeps a second call from starting another prescription.
void TForm_PRINT::done(int r)
{
    if (!closed_) {
        closed_ = true;
        const QString mode = sharedValues().doctorStationMode;
        if (station_ && (mode == QStringLiteral("西医") || mode == QStringLiteral("中医")))
            station_->startNewPrescription(mode);
    }
    QDialog::done(r);
}

} // namespace zorvel
