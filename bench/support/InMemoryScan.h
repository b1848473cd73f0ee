#pragma once

#include "App/ConversionViewModel.h"

#include <qcoro/qcorotask.h>

namespace QuorvelBench {

// A scan that hands over a discovery made beforehand, so that what is
// measured is the view model's and the views' part.
inline QCoro::Task<DJIFolderReader::Discovery> handOver(DJIFolderReader::Discovery discovery) {
    co_return discovery;
}

// Start dates that resolve to nothing at once.
inline QCoro::Task<ConversionViewModel::StartDates> noDates(QList<RecordGroup>,
                                                            std::optional<QDateTime>, QTimeZone) {
    co_return ConversionViewModel::StartDates{};
}

} // namespace QuorvelBench
