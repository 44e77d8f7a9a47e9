#pragma once
// Names for screen readers (and for tests that drive the program from
// outside): every field is named by its caption, every list by the page or
// panel it sits in. Fields whose caption is a label set as their buddy need
// nothing more; a field with a trailing unit label ("岁", "月", "KG") takes
// that label as its buddy.

class QApplication;
class QString;
class QWidget;

namespace zorvel::form {

// Names the controls of a window that have no accessible name yet: fields
// from their buddy labels, lists from their tab page, group box or window.
void nameControls(QWidget* window);
// Runs nameControls on every window when it is first shown.
void nameControlsOnShow(QApplication& app);
// The caption a field is known by: the text of the label that has it as its
// buddy ("起始时间"), or else its accessible name; empty when it has neither.
QString fieldCaption(const QWidget* field);

} // namespace zorvel::form
