#pragma once
// A caption that arms or reveals something hidden: a double click does it, and
// so does Enter or Space once Tab has reached the caption. Nothing names the
// gesture on screen; the focus frame shows where Tab is.

#include <QLabel>
#include <functional>

namespace zorvel {

class ArmingLabel : public QLabel {
public:
    ArmingLabel(const QString& text, QWidget* parent, std::function<void()> act);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::function<void()> act_;
};

} // namespace zorvel
