#include "Windows.h"

#include "registration/TForm_MZGH.h"
#include "shell/WindowRegistry.h"
#include "startup/LoginContext.h"

namespace zorvel {

namespace {
template <typename Window>
WindowRegistry::Opener modal()
{
    return [](QWidget* parent, LoginContext& ctx) {
        Window w(ctx, parent);
        w.exec();
    };
}
} // namespace

void registerWindows()
{
    WindowRegistry::registerWindow(QStringLiteral("NGHDJ"), modal<TForm_MZGH>());
}

} // namespace zorvel
