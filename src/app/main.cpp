// Program entry: the login window is the application's main window; a
// successful login opens the main window, and closing it ends the program.

#include "Windows.h"
#include "shell/TForm_ZCK.h"
#include "startup/TForm_LongIn.h"
#include "ui/Look.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZORVEL"));
    QApplication::setQuitOnLastWindowClosed(false);
    zorvel::look::apply(app);
    zorvel::registerWindows();

    zorvel::TForm_LongIn login([](zorvel::LoginContext& ctx) {
        zorvel::TForm_ZCK main(ctx);
        main.exec();
    });
    login.show();
    return QApplication::exec();
}
