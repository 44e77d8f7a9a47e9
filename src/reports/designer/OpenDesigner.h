#pragma once
// Where other windows open the report designer.

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace zorvel {
struct LoginContext;
}

namespace zorvel::reports {

// Stores the bytes of a template in the database, asking which stored
// template they replace; storedName is the template the designer opened
// from the database, empty for a new report or a file. Returns the name of
// the template replaced, empty when nothing was stored (it shows its own
// messages). The designer hands it only bytes that load.
using PushTemplate = std::function<QString(const QByteArray& rmf, const QString& storedName)>;

// Shows the designer (modal) on the bytes of an ".rmf" file, or on a new,
// empty report when there are none. A template that does not load opens as
// an empty report after a message saying where it is damaged. With push,
// "推送" stores the template through it; with ctx, the preview can take
// sample rows from the clinic's database.
void openDesigner(QWidget* parent, QByteArray templateXml = {}, PushTemplate push = {},
                  LoginContext* ctx = nullptr);

} // namespace zorvel::reports
