#pragma once
// The window the login window opens on a workstation's first start (no
// database in the program home, no server configured): create an empty
// clinic, create the demo clinic, or connect to a server. Both clinics are
// created here; connecting is left to the login window's connection window.

#include "FirstRun.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zorvel {

class TForm_FirstRun : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, EmptyClinic, DemoClinic, Server };

    // databaseFile: where a clinic is created (KORAData.db in the program home).
    explicit TForm_FirstRun(const QString& databaseFile, QWidget* parent = nullptr);

    // What was done when the window was accepted: a clinic created, or the
    // server chosen.
    Choice choice() const { return choice_; }

    QRadioButton* emptyButton() const { return empty_; }
    QRadioButton* demoButton() const { return demo_; }
    QRadioButton* serverButton() const { return server_; }
    QLineEdit* clinicNameBox() const { return clinicName_; }
    QLineEdit* passwordBox() const { return password_; }
    QLineEdit* repeatBox() const { return repeat_; }
    QPushButton* okButton() const { return ok_; }

    void confirmClicked(); // "确定"

private:
    void choiceChanged();

    FirstRun rules_;
    Choice choice_ = Choice::None;
    QRadioButton* empty_;
    QRadioButton* demo_;
    QRadioButton* server_;
    QLineEdit* clinicName_;
    QLineEdit* password_;
    QLineEdit* repeat_;
    QPushButton* ok_;
    QPushButton* quit_;
};

} // namespace zorvel
