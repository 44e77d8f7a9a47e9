#pragma once
// 关于: the program's picture and version; a click anywhere closes it.

#include <QDialog>

class QLabel;
class QPushButton;

namespace zorvel {

class TForm_About : public QDialog {
    Q_OBJECT
public:
    explicit TForm_About(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QLabel* version_;
    QPushButton* close_;
};

} // namespace zorvel
