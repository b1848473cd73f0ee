#pragma once

#include "Core/DJIClip.h"
#include "Core/MediaTime.h"

#include <QList>
#include <QUuid>

#include <optional>

// One recording: its clips in recording order, first piece first. It lives
// only in memory and is rebuilt by every discovery, so it has no stored form.
struct RecordGroup {
    enum class GroupType { split, single };
    enum class Completeness { complete, missingFirstChapter, chapterGap };

    QList<DJIClip> clips;
    // 1-based position in its discovery result.
    qint64 groupIndex = 0;
    GroupType groupType = GroupType::single;
    std::optional<QString> variantSuffix;
    Completeness completeness = Completeness::complete;

    // The first clip's id; a group without clips has no stable identity and
    // gets a fresh one on every call.
    QUuid id() const;
    // The clips' durations added in order, starting from zero.
    MediaTime totalDuration() const;
    // What the list shows: "Recording <index>" without clips, the stem of a
    // single clip, else "<first stem> – <last stem>".
    QString displayName() const;
};

inline size_t qHash(RecordGroup::GroupType value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}
inline size_t qHash(RecordGroup::Completeness value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}
