#pragma once
// Typing into widgets as a user does, Chinese included (QTest::keyClicks
// only takes Latin-1).

#include <QTest>
#include <QWidget>

namespace zorvel::test {

inline void type(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

inline void enter(QWidget* w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace zorvel::test
