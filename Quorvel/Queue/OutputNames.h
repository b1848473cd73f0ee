#pragma once

#include <QSet>
#include <QString>

#include <functional>

// Address rules that keep job outputs apart: nothing is ever replaced, so a
// taken name is swapped for "name (1).ext", "name (2).ext", ... in the same
// folder, the first free one winning.
namespace OutputNames {

// Candidate n of the pattern; n = 0 is the address itself. The stem is the
// name without its last extension, so "clip (1).mp4" is followed by
// "clip (2).mp4", never "clip (1) (1).mp4".
QString candidate(const QString& path, int n);

// Absolute path with symbolic links resolved as far as the path exists,
// without "." or ".." components.
QString canonicalPath(const QString& path);
// Equal canonical paths, ignoring letter case.
bool sameCanonicalPath(const QString& a, const QString& b);

// Whether something occupies the address, judged exactly as publication
// judges it: the entry itself is looked at, so a dangling link is taken. A
// lookup that fails for another reason counts as free; publication's
// exclusive rename still refuses to replace anything.
using PresenceTest = std::function<bool(const QString& path)>;
bool isPresent(const QString& path);

// The first candidate that is neither in the taken set (lower-case paths) nor
// present; records it in the set.
QString unique(const QString& path, QSet<QString>& taken,
               const PresenceTest& present = &OutputNames::isPresent);

} // namespace OutputNames
