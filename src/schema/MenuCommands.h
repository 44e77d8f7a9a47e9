#pragma once
// The main window's commands that menu rights are given for: name (the
// command's objectName) and the caption shown in the rights window.

#include <QStringList>
#include <vector>

namespace zorvel {
class Connection;
}

namespace zorvel::schema {

struct MenuCommand {
    const char* name;
    const char* caption;
};

// In menu order. 退出, 修改密码 and 关于 are left out: every operator keeps them.
const std::vector<MenuCommand>& rightsCommands();

// Gives a database made by an earlier version the MZ_CDMC rows of the
// commands added since, numbered after its last row, in one transaction
// (a server takes a lock first, so that two workstations never add the same
// row twice). Returns the command names added. Throws DbError.
QStringList addMissingCommands(Connection& c);

} // namespace zorvel::schema
