/*
 * Keeps the openers in one hash shared by the whole program, runs the one asked for and trims the
 * heap after it returns.
 */
#include "WindowRegistry.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QHash>

namespace zorvel {

namespace {

// Created on first use, so a static initializer elsewhere can already register a window.
QHash<QString, WindowRegistry::Opener>& openers()
{
    static QHash<QString, WindowRegistry::Opener> map;
    return map;
}

} // namespace

void WindowRegistry::registerWindow(const QString& commandName, Opener opener)
{
    if (opener)
        openers().insert(commandName, std::move(opener));
    else
        openers().remove(commandName);
}

bool WindowRegistry::has(const QString& commandName)
{
    return openers().contains(commandName);
}

bool WindowRegistry::open(const QString& commandName, QWidget* parent, LoginContext& ctx)
{
    const auto it = openers().constFind(commandName);
    if (it == openers().constEnd())
        return false;
    // A copy: the window may register or remove openers while it runs.
    const Opener opener = it.value();
    opener(parent, ctx);
    // Skipped when the opener throws; the exception then goes straight to the caller.
    windowClosed();
    return true;
}

void WindowRegistry::windowClosed()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace zorvel
