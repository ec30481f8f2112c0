/*
 * Passes a link to the desktop only if its scheme is listed here; strict parsing rejects a
 * malformed link instead of repairing it.
 */
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace desktop {

bool openLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "mailto" && scheme != "http" && scheme != "https"))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace desktop
