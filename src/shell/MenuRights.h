#pragma once
// Enables and disables the main window's commands and toolbar buttons by the
// menu rights stored for the logged-in operator.

#include <QHash>
#include <QString>

class QAction;

namespace zorvel {

struct LoginContext;

class MenuRights {
public:
    // commands and buttons: the main window's actions by objectName. Commands
    // that MZ_CDMC does not name keep their state. Throws DbError when the
    // rights cannot be read; every right-bound command and button is then left
    // disabled and the administrator commands withheld.
    static void apply(const LoginContext& ctx, const QHash<QString, QAction*>& commands,
                      const QHash<QString, QAction*>& buttons);
};

} // namespace zorvel
