/*
 * Builds numbered alternative output names and compares paths in resolved form. `unique` tries
 * candidate 0, 1, 2 and so on, skipping any whose lower-cased path is in the caller's set or that
 * the presence test reports, which by default asks publication about a conflict.
 */
#include "Queue/OutputNames.h"

#include "Media/OutputPublication.h"

#include <QDir>
#include <QFileInfo>

namespace OutputNames {

// Example: ("/o/clip.mp4", 2) gives "/o/clip (2).mp4"; ".hidden" gives ".hidden (2)"; "name." has
// no extension and gives "name. (2)".
QString candidate(const QString& path, int n) {
    if (n <= 0) {
        return path;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString numbered = stem + QStringLiteral(" (%1)").arg(n);
    return folder + (hasExtension ? numbered + name.mid(dot) : numbered);
}

// Example: "/a/new/x.mp4", where only "/a" exists and links to "/c", gives "/c/new/x.mp4". Once
// only the root is left, the cleaned path comes back unresolved.
QString canonicalPath(const QString& path) {
    const QString clean =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // Resolve the longest prefix that exists; the rest is appended as written.
    QString existing = clean;
    QString rest;
    while (true) {
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        if (!resolved.isEmpty()) {
            return QDir::cleanPath(resolved + rest);
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            return clean;
        }
        rest.prepend(existing.mid(slash));
        existing = existing.left(slash);
    }
}

bool sameCanonicalPath(const QString& a, const QString& b) {
    return canonicalPath(a).compare(canonicalPath(b), Qt::CaseInsensitive) == 0;
}

bool isPresent(const QString& path) {
    const auto free = OutputPublication::ensureNoConflict(path);
    return !free.ok() && std::holds_alternative<OutputPublication::Conflict>(free.error());
}

// Loops with no bound until a candidate is free.
QString unique(const QString& path, QSet<QString>& taken, const PresenceTest& present) {
    for (int n = 0;; ++n) {
        const QString next = candidate(path, n);
        const QString key = next.toLower();
        if (!taken.contains(key) && !present(next)) {
            taken.insert(key);
            return next;
        }
    }
}

} // namespace OutputNames
