#pragma once

#include "store/AppItem.h"

#include <QList>
#include <QUrl>

namespace pellora {

namespace platform {
class ApplicationReader;
}

// The applications at `urls` that `present` does not hold yet, in order, each identifier once:
// the first of several copies in one batch wins. Locations that are no application, or have no
// identifier, are skipped. The name is the display name, else the name, when that is text;
// otherwise the location's file name without its extension.
QList<AppItem> readApps(const platform::ApplicationReader& reader, const QList<QUrl>& urls,
                        const QList<AppItem>& present);

}  // namespace pellora
