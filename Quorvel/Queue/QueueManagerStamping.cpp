/*
 * Works out the creation date and timecode to stamp into a job's output. resolveJobStart asks
 * RecordingStartResolver for the first clip's recording start, but only when date fixing or
 * timecode preservation is enabled. stampDateAndTimecode passes that resolution, the settings and
 * the first clip's stream data to DateTimecodeStamping::decide. It logs the lines that decide
 * returns and hands back its two optional strings.
 */
#include "Queue/QueueManager.h"

#include "Discovery/RecordingStartResolver.h"
#include "Queue/DateTimecodeStamping.h"

std::optional<RecordingStartResolver::Resolution>
QueueManager::resolveJobStart(const ConversionJob& job, const QTimeZone& calendar) {
    const ConversionSettings& settings = job.settings;
    if ((!settings.fixCreationDate && !settings.preserveTimecode) || job.clips.isEmpty()) {
        return std::nullopt;
    }
    return RecordingStartResolver::resolve(job.clips.first(), settings.dateOverride, calendar,
                                           QDateTime::currentDateTimeUtc());
}

std::pair<std::optional<QString>, std::optional<QString>>
QueueManager::resolveDateAndTimecode(const ConversionJob& job) {
    return stampDateAndTimecode(job, resolveJobStart(job, m_services.calendar()));
}

std::pair<std::optional<QString>, std::optional<QString>>
QueueManager::stampDateAndTimecode(const ConversionJob& job,
                                   const std::optional<RecordingStartResolver::Resolution>& start) {
    // Without a start or without clips, both values stay empty and nothing is logged.
    if (!start || job.clips.isEmpty()) {
        return {};
    }
    const ConversionSettings& settings = job.settings;
    const DJIClip& first = job.clips.first();
    const QTimeZone calendar = m_services.calendar();
    const RecordingStartResolver::Resolution& resolution = *start;

    DateTimecodeStamping::Inputs inputs;
    inputs.fixCreationDate = settings.fixCreationDate;
    inputs.preserveTimecode = settings.preserveTimecode;
    inputs.typedTimecode = job.timecodeStringOverride;
    inputs.startDate = resolution.date;
    inputs.provenanceLabel = RecordingStartResolver::label(resolution.provenance);
    if (resolution.mismatch) {
        // The mismatch is measured from the filename date to the SRT date, in seconds: an SRT date
        // 1500 ms later gives 1.5.
        inputs.mismatchSeconds =
            double(resolution.mismatch->filenameDate.msecsTo(resolution.mismatch->srtDate)) /
            1000.0;
    }
    inputs.isGoPro = first.family == DJIFilenameParser::CameraFamily::goPro;
    if (first.streamInfo) {
        inputs.cameraTimecode = first.streamInfo->startTimecode;
        // A missing or non-positive frame rate leaves the frame rate unset.
        if (const auto rate = first.streamInfo->video.frameRate(); rate && *rate > 0.0) {
            inputs.frameRate = *rate;
        }
    }
    inputs.timeZone = calendar;

    const DateTimecodeStamping::Stamp stamp = DateTimecodeStamping::decide(inputs);
    for (const QString& line : stamp.lines) {
        log(line);
    }
    return {stamp.creationTime, stamp.timecode};
}
