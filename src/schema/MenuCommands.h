#pragma once
// The main window's commands that menu rights are given for: name (the
// command's objectName) and the caption shown in the rights window.

#include <vector>

namespace zorvel::schema {

struct MenuCommand {
    const char* name;
    const char* caption;
};

// In menu order. 退出, 修改密码 and 关于 are left out: every operator keeps them.
const std::vector<MenuCommand>& rightsCommands();

} // namespace zorvel::schema
