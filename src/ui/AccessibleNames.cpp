/*
 * Fills in missing accessible names as windows appear. An event filter on the application sees a
 * window's show event and runs the naming pass over its children: a field takes the cleaned text
 * of its buddy label, a list the title of the nearest tab page, group box or window around it.
 * Names already set are kept, so showing a window again changes nothing in them.
 */
#include "AccessibleNames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

namespace zorvel::form {

namespace {

// The outer blanks go first so that a colon stands last and can be chopped: "&Name : " ends as
// "Name".
QString captionText(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The caption of the tab page, group box or window a list sits in.
QString placeName(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget());
        // QTabWidget keeps its pages in a QStackedWidget of its own, so a page's parent is that
        // stack and the tabs sit one level above.
        const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs) {
            const int at = tabs->indexOf(const_cast<QWidget*>(p));
            if (at >= 0 && !tabs->tabText(at).isEmpty())
                return captionText(tabs->tabText(at));
        }
        if (const auto* box = qobject_cast<const QGroupBox*>(p); box && !box->title().isEmpty())
            return captionText(box->title());
        if (p->isWindow())
            return p->windowTitle();
    }
    return {};
}

class NameOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow())
                nameControls(w);
        }
        // False lets the event go on to the window itself.
        return false;
    }
};

} // namespace

void nameControls(QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (buddy && buddy->accessibleName().isEmpty() && !captionText(label->text()).isEmpty())
            buddy->setAccessibleName(captionText(label->text()));
    }
    for (QAbstractItemView* list : window->findChildren<QAbstractItemView*>()) {
        // A list that is a direct child of a combo box is left unnamed.
        if (list->accessibleName().isEmpty() && !qobject_cast<QComboBox*>(list->parentWidget()))
            list->setAccessibleName(placeName(list));
    }
}

QString fieldCaption(const QWidget* field)
{
    for (const QLabel* label : field->window()->findChildren<QLabel*>())
        if (label->buddy() == field && !captionText(label->text()).isEmpty())
            return captionText(label->text());
    return field->accessibleName();
}

void nameControlsOnShow(QApplication& app)
{
    // The application is the filter's parent and deletes it.
    app.installEventFilter(new NameOnShow(&app));
}

} // namespace zorvel::form
