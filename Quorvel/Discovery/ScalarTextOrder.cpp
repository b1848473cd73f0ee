#include "Discovery/ScalarTextOrder.h"

#include <QList>

#include <algorithm>

namespace ScalarTextOrder {

bool precedes(const QString& a, const QString& b) {
    // UTF-16 code units do not sort like scalar values once surrogate pairs
    // are involved, so compare the decoded scalars.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace ScalarTextOrder
