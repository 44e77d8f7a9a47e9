// Program entry: the login window is the application's main window; a
// successful login opens the main window, and closing it ends the program.

#include "Windows.h"
#include "charging/PrintSamples.h"
#include "shell/TForm_ZCK.h"
#include "startup/TForm_LongIn.h"
#include "ui/Artwork.h"
#include "ui/Look.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* kHelp =
    "用法 / usage: zorvel [--version] [--help]\n"
    "\n"
    "ZORVEL 中西医结合门诊管理系统：打开登录窗口。\n"
    "Opens the login window of the clinic system.\n"
    "\n"
    "  --version   print the version and exit\n"
    "  --help      print this text and exit\n"
    "\n"
    "程序目录 / program home (ZORVEL.ini, KORAData.db, backups):\n"
    "  $ZORVEL_HOME when set; otherwise, for an installed program, ~/.local/share/ZORVEL;\n"
    "  run from a build tree, the folder of the program itself.\n"
    "首次启动时登录窗口可创建门诊数据库，也可用 zorvel-setup 创建（zorvel-setup --help）。\n"
    "A clinic database is created at the first start, or with zorvel-setup (zorvel-setup --help).\n";

// The console options, answered before any window system is needed.
// Returns the exit code, or -1 when the program should start.
int consoleOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("zorvel " ZORVEL_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int code = consoleOption(argc, argv); code >= 0)
        return code;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZORVEL"));
    // The windows carry the program's icon, and name the desktop entry that
    // installs it (zorvel.desktop) to the window system.
    QApplication::setWindowIcon(zorvel::art::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("zorvel"));
    QApplication::setQuitOnLastWindowClosed(false);
    zorvel::look::apply(app);
    zorvel::registerWindows();
    zorvel::addPrintSamples();

    zorvel::TForm_LongIn login([](zorvel::LoginContext& ctx) {
        zorvel::TForm_ZCK main(ctx);
        main.exec();
    });
    login.start();
    return QApplication::exec();
}
