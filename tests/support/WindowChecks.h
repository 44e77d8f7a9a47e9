#pragma once
// Checks every working window must pass: one key per command, shown in its
// tooltip, and a name on every control a user reaches.

#include "ui/FormTools.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QToolBar>
#include <QWidget>

namespace zorvel::test {

// Every toolbar command names its key in its tooltip, and no two commands or
// buttons of a window share a key (a disabled twin still makes Qt call the
// key ambiguous).
inline QStringList keyFaults(QWidget* window)
{
    QStringList out;
    QHash<QString, QString> taken;
    auto claim = [&](const QKeySequence& key, const QString& who) {
        if (key.isEmpty())
            return;
        if (taken.contains(key.toString()))
            out << QStringLiteral("%1 and %2 share %3").arg(taken[key.toString()], who, key.toString());
        taken.insert(key.toString(), who);
    };
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            const QString key = form::commandKey(a->text());
            if (key.isEmpty() || !a->toolTip().contains(key))
                out << QStringLiteral("%1 has no key in '%2'").arg(a->text(), a->toolTip());
            claim(a->shortcut(), a->text());
        }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        claim(b->shortcut(), b->text());
    return out;
}

// Every field, list and button a user reaches has a name for screen readers
// and for tests that drive the program from outside.
inline QStringList unnamed(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || qobject_cast<QAbstractItemView*>(w->parentWidget())
            || qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w);
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if (control && w->accessibleName().isEmpty()) {
            const QPoint at = w->mapTo(window, QPoint(0, 0));
            out << QStringLiteral("%1 at %2,%3").arg(QString::fromLatin1(w->metaObject()->className())).arg(at.x()).arg(at.y());
        }
        if (button && button->accessibleName().isEmpty() && button->text().remove(QLatin1Char('.')).isEmpty())
            out << QStringLiteral("button '%1'").arg(button->text());
    }
    return out;
}

// Lists a user can Tab into and not out of: Tab in a shown list with rows
// moves to the next control, not to the next cell. The window must be active.
inline QStringList tabTraps(QWidget* window)
{
    QStringList out;
    for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        if (!v->isVisibleTo(window) || v->focusPolicy() == Qt::NoFocus || !v->model() || v->model()->rowCount() == 0)
            continue;
        v->setFocus(Qt::TabFocusReason);
        v->setCurrentIndex(v->model()->index(0, 0));
        QTest::keyClick(v, Qt::Key_Tab);
        if (QApplication::focusWidget() == v)
            out << v->accessibleName();
    }
    return out;
}

} // namespace zorvel::test
