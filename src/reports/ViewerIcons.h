#pragma once
// The drawn icons of the report viewer's toolbar.

#include <QIcon>

namespace zorvel::reports {

enum class ViewerIcon { ActualSize, WholePage, PageWidth, First, Previous, Next, Last, Print, Pdf, PageSetup, Close };

QIcon viewerIcon(ViewerIcon icon);

} // namespace zorvel::reports
