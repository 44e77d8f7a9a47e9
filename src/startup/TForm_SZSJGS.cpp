/*
 * Writes the clinic's date and time formats into the workstation settings and shows the formats
 * before and after. The old boxes are filled once, at construction, from the shared DateFormats
 * instance, while the new ones stay empty until a confirmation succeeds. Confirming runs in a
 * fixed order: save the settings file, reload DateFormats from it, then fill the new boxes from
 * the reloaded instance.
 */
#include "TForm_SZSJGS.h"

#include "db/WorkstationSettings.h"
#include "ui/DateFormats.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {
// Builds one titled group of three read-only boxes and writes their pointers back through the
// array reference, which accepts only an array of exactly three. Index 0 is the time, 1 the Am
// sign and 2 the Pm sign; the code filling old_ and new_ relies on that order.
QGroupBox* formatGroup(const QString& title, QLineEdit* (&boxes)[3], QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    const QString captions[3] = {QStringLiteral("时间格式"), QStringLiteral("Am符号"), QStringLiteral("Pm符号")};
    for (int i = 0; i < 3; ++i) {
        boxes[i] = form::readOnlyBox(group);
        form::addRow(grid, i, captions[i], boxes[i]);
    }
    grid->setColumnMinimumWidth(1, 240);
    return group;
}
} // namespace

TForm_SZSJGS::TForm_SZSJGS(QWidget* parent, QString settingsPath)
    : QDialog(parent)
    , settingsPath_(std::move(settingsPath))
{
    setObjectName(QStringLiteral("TForm_SZSJGS"));
    setWindowTitle(QStringLiteral("设置时间格式"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* bar = form::toolBar(this);
    QAction* ok = form::addTool(bar, QStringLiteral("确定"));
    QAction* quit = form::addTool(bar, QStringLiteral("退出"));
    connect(ok, &QAction::triggered, this, &TForm_SZSJGS::confirmClicked);
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(formatGroup(QStringLiteral("原时间格式"), old_, this));
    layout->addWidget(formatGroup(QStringLiteral("现时间格式"), new_, this));
    auto* note = new QLabel(QStringLiteral("说明:直接按“确定”即可，不用在下面输入内容。"), this);
    note->setStyleSheet(QStringLiteral("color: #b24a40;"));
    layout->addWidget(note);

    const DateFormats& f = DateFormats::instance();
    old_[0]->setText(f.dateTime(QDateTime::currentDateTime()));
    old_[1]->setText(f.amDesignator());
    old_[2]->setText(f.pmDesignator());
}

bool TForm_SZSJGS::confirmClicked()
{
    // Starts from the stored settings, so that whatever useClinicDateFormats leaves alone is saved
    // back as it was loaded.
    WorkstationSettings s = WorkstationSettings::load(settingsPath_);
    s.useClinicDateFormats();
    // A failed save returns before the reload, so the running program keeps its present formats
    // and the window stays open for another try.
    if (!s.save(settingsPath_)) {
        Messages::instance().notice(this, QStringLiteral("时间格式设置失败！"));
        return false;
    }
    // Everything that shows a date-time re-reads the formats now.
    DateFormats& f = DateFormats::instance();
    // Has to follow the save, since it reads the same file, and precede the lines below, which
    // show what f now holds.
    f.reload(settingsPath_);
    new_[0]->setText(f.dateTime(QDateTime::currentDateTime()));
    new_[1]->setText(f.amDesignator());
    new_[2]->setText(f.pmDesignator());
    Messages::instance().notice(this, QStringLiteral("时间格式设置成功！"));
    accept();
    return true;
}

} // namespace zorvel
