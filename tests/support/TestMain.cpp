// Test entry: a Qt application (offscreen) around the GoogleTest runner.
#include "Child.h"
#include "ui/AccessibleNames.h"

#include <QApplication>
#include <QByteArray>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Windows are tried on the smallest screen they must serve, 1024 × 768,
    // not on the offscreen platform's own 800 × 800.
    QTemporaryFile screens;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && screens.open()) {
        screens.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1024, "height": 768,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    // Settings and data-source files go to a test folder, not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    zorvel::form::nameControlsOnShow(app); // as the program does
    if (const std::optional<int> code = zorvel::test::runChildIfAsked(QCoreApplication::arguments()))
        return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
