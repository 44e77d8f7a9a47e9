#pragma once
// src/shell owns the main window: its menu, menu rights and the rights window, and the registry that opens a
// working window by its command name.
//
// Which working window a main-window command opens. Each subsystem registers
// the opener of its windows under the command's name; the opener creates the
// window over the given parent, runs it modally and destroys it. For a
// command with no registered window the main window says it is not available.

#include <QString>
#include <functional>

class QWidget;

namespace zorvel {

struct LoginContext;

class WindowRegistry {
public:
    using Opener = std::function<void(QWidget* parent, LoginContext& ctx)>;

    // Registers (or replaces) the window of a command; an empty opener removes it.
    static void registerWindow(const QString& commandName, Opener opener);
    static bool has(const QString& commandName);
    // Opens the command's window; false when none is registered.
    static bool open(const QString& commandName, QWidget* parent, LoginContext& ctx);
    // After a working window has gone: hands the heap it freed (its lists can
    // be tens of megabytes) back to the system instead of keeping it for the
    // rest of the day. open() calls it.
    static void windowClosed();
};

} // namespace zorvel
