#pragma once
// src/app owns the program's entry: start-up and the registration of every working window under its command name.
//
// Ties the main window's commands to the working windows of each subsystem.

namespace zorvel {
void registerWindows();
}
