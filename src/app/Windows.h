#pragma once
// Ties the main window's commands to the working windows of each subsystem.

namespace zorvel {
void registerWindows();
}
