#pragma once

#include "Core/ConversionJob.h"
#include "Core/ProgressMetrics.h"
#include "Queue/ConversionEstimate.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// What a queue row shows between its file name and its buttons: the bar, the
// status text and the progress column. Pure functions of the job and of what
// the queue publishes, asked again each time the row is drawn.
namespace QueueRowPresenter {

// The bar's fill, named as the progress bar names it.
enum class BarFill { running, done, failed };

struct Bar {
    double fraction = 0;
    BarFill fill = BarFill::running;
    bool operator==(const Bar&) const = default;
};

// None for a pending job: the row keeps the bar's height empty.
std::optional<Bar> bar(const ConversionJob& job);

// The admission marks win over every status.
QString statusText(const ConversionJob& job);
// Regular only while pending.
bool statusIsSemibold(const ConversionJob& job);
// The admission error, else the held job's hint, else empty.
QString statusHelp(const ConversionJob& job);

// What the column right of the status holds.
enum class Column { progressLine, nothing, metaLine };
Column column(const ConversionJob& job, const std::optional<QUuid>& currentJobId);

// The join's speed as the tool reports it, with "×" for "x"; else its frame
// rate; none without either.
std::optional<QString> speedText(const std::optional<ProgressMetrics>& metrics);
// Projected from the job's own rate once a twentieth is done, else the
// queue's estimate; none without either.
std::optional<QString> timeLeftText(const ConversionJob& job,
                                    const std::optional<ConversionEstimate>& estimate,
                                    const QDateTime& now);

struct MetaLine {
    QString count; // "SINGLE" or "3 files"
    QString duration;
    QString bytes;
    bool operator==(const MetaLine&) const = default;
};
// Sizes are read from disk now, so a missing piece counts nothing.
MetaLine metaLine(const ConversionJob& job);

} // namespace QueueRowPresenter
