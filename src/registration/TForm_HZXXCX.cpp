/*
 * Binds the list of registered patients to the generic picker window and copies the chosen row
 * into the caller's header, which is held by reference and must outlive the dialog.
 */
#include "TForm_HZXXCX.h"

#include "ui/Messages.h"

#include <QLineEdit>
#include <QTableView>

namespace zorvel {

TForm_HZXXCX::TForm_HZXXCX(const LoginContext& ctx, PrescriptionHeader& header, QWidget* parent)
    : PickerWindow({QStringLiteral("TForm_HZXXCX"), QStringLiteral("患者信息"), QSize(900, 520), QStringLiteral("确定"),
                    QStringLiteral("检索："), true},
                   parent)
    , header_(header)
    , patients_(ctx)
{
    setBody(addList(patients_, RegisteredPatients::searchedColumns()), QStringLiteral("双击选择"));
    open();
}

// The kind of gesture makes no difference here.
void TForm_HZXXCX::choose(Gesture)
{
    chooseCurrent();
}

bool TForm_HZXXCX::chooseCurrent()
{
    try {
        const int row = currentRow();
        // Thrown so that a missing selection reaches the same notice as a failed copy.
        if (row < 0)
            throw std::runtime_error("没有选中的患者");
        patients_.fill(row, header_);
    } catch (const std::exception& e) {
        Messages::instance().notice(this, QStringLiteral("调用患者信息失败！\n") + QString::fromUtf8(e.what()));
        return false;
    }
    // Reached only after fill succeeded.
    accept();
    return true;
}

} // namespace zorvel
