/*
 * Ties command names to functions that open a working window, run it and drop it when it closes.
 * An opener receives the parent widget and the login context, builds its window on the stack and
 * blocks in exec(), so a window's state ends with that call. The windows differ in where they
 * read: some take the login's context as it is, others the context that ReportReading hands out.
 * Two openers serve several commands and learn their mode from sharedValues(), which must be
 * filled before the command runs. main() registers everything once, before the login window
 * starts.
 */
#include "Windows.h"

#include "charging/TForm_MZSF.h"
#include "charging/TForm_MZTF.h"
#include "doctor/TForm_CFLR.h"
#include "maintenance/DataBackupCommands.h"
#include "maintenance/FilePushWindow.h"
#include "maintenance/TForm_ADDRESS_WH.h"
#include "maintenance/TForm_DIAGNOSIS_WH.h"
#include "maintenance/TForm_NewXtwh.h"
#include "maintenance/TForm_QYDFWQ.h"
#include "maintenance/TForm_RegYYMC.h"
#include "maintenance/TForm_SJQL.h"
#include "maintenance/TForm_XZSZ.h"
#include "pharmacy/TForm_YFFY.h"
#include "pharmacy/TForm_XQKCYJ.h"
#include "pharmacy/TForm_YFTY.h"
#include "pharmacy/TForm_YPRK.h"
#include "pharmacy/TForm_YPTH.h"
#include "queries/ReportReading.h"
#include "queries/TForm_CFCX.h"
#include "queries/TForm_CZRZ.h"
#include "queries/TForm_GHJKBB.h"
#include "queries/TForm_SFJKBB.h"
#include "queries/TForm_SRTJBB.h"
#include "queries/TForm_TFCX.h"
#include "queries/TForm_ZHCX.h"
#include "registration/TForm_MZGH.h"
#include "shell/WindowRegistry.h"
#include "startup/LoginContext.h"
#include "startup/SharedValues.h"

namespace zorvel {

namespace {
// The window type is fixed at compile time, so the lambda captures nothing. Window must be
// constructible from the context and the parent, in that order.
template <typename Window>
WindowRegistry::Opener modal()
{
    return [](QWidget* parent, LoginContext& ctx) {
        Window w(ctx, parent);
        w.exec();
    };
}
// A report window reads from the replica when one is configured and answers.
template <typename Window>
WindowRegistry::Opener report()
{
    // The reading is declared before the window and so is destroyed after it, which keeps the
    // context the window was given valid to the end. mark() has to come before exec(), which
    // returns only when the window closes.
    return [](QWidget* parent, LoginContext& ctx) {
        ReportReading reading(ctx);
        Window w(reading.context(), parent);
        reading.mark(&w);
        w.exec();
    };
}
} // namespace

void registerWindows()
{
    WindowRegistry::registerWindow(QStringLiteral("NGHDJ"), modal<TForm_MZGH>());
    WindowRegistry::registerWindow(QStringLiteral("NMZSF"), modal<TForm_MZSF>());
    WindowRegistry::registerWindow(QStringLiteral("NMZTF"), modal<TForm_MZTF>());
    WindowRegistry::registerWindow(QStringLiteral("NYFFY"), modal<TForm_YFFY>());
    WindowRegistry::registerWindow(QStringLiteral("NYFTY"), modal<TForm_YFTY>());
    WindowRegistry::registerWindow(QStringLiteral("NYPRK"), modal<TForm_YPRK>());
    WindowRegistry::registerWindow(QStringLiteral("NYPTH"), modal<TForm_YPTH>());
    WindowRegistry::registerWindow(QStringLiteral("NXQKCYJ"), modal<TForm_XQKCYJ>());
    WindowRegistry::registerWindow(QStringLiteral("NJBXXWH"), modal<TForm_NewXtwh>());
    WindowRegistry::registerWindow(QStringLiteral("NCYZZXXWH"), modal<TForm_ADDRESS_WH>());
    WindowRegistry::registerWindow(QStringLiteral("NCYZDXXWH"), modal<TForm_DIAGNOSIS_WH>());
    WindowRegistry::registerWindow(QStringLiteral("NSJQL"), modal<TForm_SJQL>());
    WindowRegistry::registerWindow(QStringLiteral("NDYBBSJ"), modal<TForm_UpdateFrx>());
    WindowRegistry::registerWindow(QStringLiteral("NTSCX"), modal<TForm_UpdateExe>());
    WindowRegistry::registerWindow(QStringLiteral("NZCYYMC"), modal<TForm_RegYYMC>());
    WindowRegistry::registerWindow(QStringLiteral("NXZSZ"), modal<TForm_XZSZ>());
    // Backup and restore are plain functions, not window classes, so they are wrapped in lambdas
    // of the opener's shape.
    WindowRegistry::registerWindow(QStringLiteral("NSJBF"),
                                   [](QWidget* parent, LoginContext& ctx) { runDataBackup(parent, ctx); });
    WindowRegistry::registerWindow(QStringLiteral("NSJHF"),
                                   [](QWidget* parent, LoginContext& ctx) { runDataRestore(parent, ctx); });
    WindowRegistry::registerWindow(QString::fromLatin1(schema::kServerMoveCommand), runServerMove);
    // This one gets the login's own context; the five after it go through ReportReading.
    WindowRegistry::registerWindow(QStringLiteral("NCZRZ"), modal<TForm_CZRZ>());
    WindowRegistry::registerWindow(QStringLiteral("NCFCX"), report<TForm_CFCX>());
    WindowRegistry::registerWindow(QStringLiteral("NTFCX"), report<TForm_TFCX>());
    WindowRegistry::registerWindow(QStringLiteral("NGHJKBB"), report<TForm_GHJKBB>());
    WindowRegistry::registerWindow(QStringLiteral("NSFJKBB"), report<TForm_SFJKBB>());
    WindowRegistry::registerWindow(QStringLiteral("NSRTJBB"), report<TForm_SRTJBB>());
    // The combined query opens in the mode and with the caption the main
    // window has just set for the command.
    const auto combinedQuery = [](QWidget* parent, LoginContext& ctx) {
        // The mode and caption are cleared only after the window has closed, so they cannot leak
        // into a later opening.
        ReportReading reading(ctx);
        TForm_ZHCX w(reading.context(), sharedValues().queryMode, sharedValues().queryCaption, parent);
        reading.mark(&w);
        w.exec();
        sharedValues().queryMode.clear();
        sharedValues().queryCaption.clear();
    };
    // Nine commands share one opener. It is not told which name started it, so sharedValues() is
    // the only thing that tells them apart here.
    for (const char* name : {"NYPRKCX", "NYPTHCX", "NYFKCCX", "NSFCX", "NZH_TFCX", "NGHCX", "NTHCX", "NFYCX", "NTYCX"})
        WindowRegistry::registerWindow(QString::fromLatin1(name), combinedQuery);
    // The doctor station opens in the mode the main window has just set.
    const auto doctorStation = [](QWidget* parent, LoginContext& ctx) {
        // The station works on the login's context directly, without ReportReading.
        TForm_CFLR w(ctx, sharedValues().doctorStationMode, parent);
        w.exec();
        sharedValues().doctorStationMode.clear();
    };
    // Both commands run the same code and differ only in the mode set beforehand.
    WindowRegistry::registerWindow(QStringLiteral("NMZXYCF"), doctorStation);
    WindowRegistry::registerWindow(QStringLiteral("NMZZYCF"), doctorStation);
}

} // namespace zorvel
