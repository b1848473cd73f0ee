/*
 * Opens an address with QDesktopServices only after its scheme, compared without regard to case,
 * is http, https or mailto; an invalid URL is refused before its scheme is read.
 */
#include "HalbernLinks.h"

#include <QDesktopServices>

namespace HalbernLinks {

bool isOpenable(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

bool open(const QUrl& url) {
    return isOpenable(url) && QDesktopServices::openUrl(url);
}

} // namespace HalbernLinks
