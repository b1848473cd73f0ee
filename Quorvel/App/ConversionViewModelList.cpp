/*
 * Filters, orders and selects the scanned recordings for the list. visibleGroups keeps the
 * positions in m_groups that pass the recording filter and the search text, then orders them
 * through orderPositions and precedes, comparing the precomputed name keys in m_facts; sortGroups
 * orders standalone pairs the same way but collates display names with the shared collator. The
 * selection is a set of group ids that never holds a recording without clips, and it changes only
 * through setSelection, which signals only on a real change.
 */
#include "App/ConversionViewModel.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace {

// Ascending order with discovery order breaking ties. The name order is
// given, so the list can compare precomputed collation keys.
template <typename NameOrder>
bool precedes(const ConversionViewModel::SortField& a, const ConversionViewModel::SortField& b,
              ConversionViewModel::SortKey key, const NameOrder& nameOrder) {
    using SortKey = ConversionViewModel::SortKey;
    // Every key but found breaks ties on discovery index, so two distinct recordings never compare
    // equal and std::sort, which is not stable, still gives one fixed order.
    switch (key) {
    case SortKey::found:
        return a.index < b.index;
    case SortKey::name: {
        // The name order is asked for only under the name key, so no collation is paid for other
        // keys; a negative result means a sorts first.
        const int order = nameOrder();
        return order != 0 ? order < 0 : a.index < b.index;
    }
    case SortKey::date: {
        // A missing date counts as the distant past.
        if (a.date != b.date) {
            // Exactly one date is missing here, and the undated side precedes.
            if (!a.date || !b.date) {
                return !a.date;
            }
            if (*a.date != *b.date) {
                return *a.date < *b.date;
            }
        }
        return a.index < b.index;
    }
    case SortKey::duration:
        return a.duration != b.duration ? a.duration < b.duration : a.index < b.index;
    case SortKey::size:
        return a.bytes != b.bytes ? a.bytes < b.bytes : a.index < b.index;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// Orders the positions; dated recordings first under the date key, then the
// undated ones in discovery order whatever the direction.
template <typename Less, typename HasDate, typename IndexOf>
void orderPositions(QList<qsizetype>& positions, ConversionViewModel::SortKey key, bool ascending,
                    const Less& less, const HasDate& hasDate, const IndexOf& indexOf) {
    using SortKey = ConversionViewModel::SortKey;
    // Under found the positions keep the order they came in, whatever the direction.
    if (key == SortKey::found) {
        return;
    }
    auto undated = positions.end();
    if (key == SortKey::date) {
        // Dated positions move to the front in their existing order; undated marks where the
        // undated tail starts.
        undated = std::stable_partition(positions.begin(), positions.end(), hasDate);
        // The undated tail is ordered by discovery index and lies outside the range reversed
        // below, so it stays last in both directions.
        std::sort(undated, positions.end(),
                  [&](qsizetype a, qsizetype b) { return indexOf(a) < indexOf(b); });
    }
    // For keys other than date, undated is still the end, so the whole list is sorted.
    std::sort(positions.begin(), undated, less);
    if (!ascending) {
        // Reversing also reverses the index tie-break: two recordings of equal size with indices 1
        // and 2 show as 1, 2 ascending and 2, 1 descending.
        std::reverse(positions.begin(), undated);
    }
}

} // namespace

// The static is built on first use, so a locale change after that first call is not seen.
const QCollator& ConversionViewModel::nameCollator() {
    // Names with embedded numbers by value, without regard to case. The
    // plain C locale would compare code points, so it gets English rules.
    static const QCollator collator = [] {
        const QLocale system;
        // Numeric mode puts "clip2" before "clip10".
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

std::optional<QDateTime> ConversionViewModel::listDate(const RecordGroup& group) const {
    if (group.clips.isEmpty()) {
        return std::nullopt;
    }
    // A resolved entry wins even when it holds no date.
    const auto cached = m_resolvedStartCache.constFind(group.id());
    return cached != m_resolvedStartCache.constEnd() ? *cached : group.clips.first().creationDate;
}

// Builds the full record, name and per-clip sizes included. A group whose id has a scan position
// reuses the recorded sizes; otherwise the clip files are sized here, so clips of 100 and 250
// bytes give clipBytes {100, 250} and bytes 350.
ConversionViewModel::SortField ConversionViewModel::sortField(const RecordGroup& group) const {
    SortField field;
    field.index = group.groupIndex;
    field.name = group.displayName();
    if (!group.clips.isEmpty()) {
        field.date = listDate(group);
        const auto position = m_positionByID.constFind(group.id());
        if (position != m_positionByID.constEnd()) {
            field.bytes = m_facts.at(size_t(*position)).bytes;
            field.clipBytes = m_facts.at(size_t(*position)).clipBytes;
        } else {
            for (const DJIClip& clip : group.clips) {
                field.clipBytes.append(clip.fileSize());
                field.bytes += field.clipBytes.last();
            }
        }
    }
    field.duration = group.totalDuration().seconds();
    return field;
}

bool ConversionViewModel::sortPrecedes(const SortField& a, const SortField& b, SortKey key) {
    const QCollator& collator = nameCollator();
    // Collates the two display names on each call, where the list compares precomputed keys.
    return precedes(a, b, key, [&] { return collator.compare(a.name, b.name); });
}

QList<RecordGroup> ConversionViewModel::sortGroups(QList<std::pair<SortField, RecordGroup>> pairs,
                                                   SortKey key, bool ascending) {
    const QCollator& collator = nameCollator();
    // Sorting indices rather than pairs copies each group only once, into out.
    QList<qsizetype> positions(pairs.size());
    std::iota(positions.begin(), positions.end(), 0);
    orderPositions(
        positions, key, ascending,
        [&](qsizetype a, qsizetype b) {
            const SortField& x = pairs.at(a).first;
            const SortField& y = pairs.at(b).first;
            return precedes(x, y, key, [&] { return collator.compare(x.name, y.name); });
        },
        [&](qsizetype p) { return pairs.at(p).first.date.has_value(); },
        [&](qsizetype p) { return pairs.at(p).first.index; });
    QList<RecordGroup> out;
    out.reserve(pairs.size());
    for (qsizetype p : positions) {
        out.append(pairs.at(p).second);
    }
    return out;
}

bool ConversionViewModel::passes(qsizetype position, const std::optional<QString>& query) const {
    const RecordGroup& group = m_groups.at(position);
    if (m_recordingFilter == RecordingFilter::splits &&
        group.groupType != RecordGroup::GroupType::split) {
        return false;
    }
    if (m_recordingFilter == RecordingFilter::singles &&
        group.groupType != RecordGroup::GroupType::single) {
        return false;
    }
    if (!query) {
        return true;
    }
    if (m_facts.at(size_t(position)).displayName.contains(*query, Qt::CaseInsensitive)) {
        return true;
    }
    return std::any_of(group.clips.begin(), group.clips.end(), [&](const DJIClip& clip) {
        // The match is against the file name after the last slash; with no slash, lastIndexOf
        // gives -1 and mid(0) keeps the whole path.
        return QStringView(clip.videoFilePath)
            .mid(clip.videoFilePath.lastIndexOf(QLatin1Char('/')) + 1)
            .contains(*query, Qt::CaseInsensitive);
    });
}

QList<RecordGroup> ConversionViewModel::visibleGroups() const {
    const std::optional<QString> query = nonEmptyTrimmed(m_searchText);
    QList<qsizetype> positions;
    positions.reserve(m_groups.size());
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (passes(i, query)) {
            positions.append(i);
        }
    }
    if (m_sortKey != SortKey::found) {
        // One sort record per remaining recording, from what the scan recorded.
        std::vector<SortField> fields(size_t(m_groups.size()));
        for (qsizetype p : positions) {
            const RecordGroup& group = m_groups.at(p);
            const Facts& facts = m_facts.at(size_t(p));
            SortField& field = fields[size_t(p)];
            field.index = group.groupIndex;
            field.duration = facts.duration;
            field.bytes = facts.bytes;
            field.date = listDate(group);
        }
        orderPositions(
            positions, m_sortKey, m_sortAscending,
            [&](qsizetype a, qsizetype b) {
                return precedes(fields[size_t(a)], fields[size_t(b)], m_sortKey, [&] {
                    return m_facts[size_t(a)].nameKey.compare(m_facts[size_t(b)].nameKey);
                });
            },
            [&](qsizetype p) { return fields[size_t(p)].date.has_value(); },
            [&](qsizetype p) { return fields[size_t(p)].index; });
    }
    QList<RecordGroup> out;
    out.reserve(positions.size());
    for (qsizetype p : positions) {
        out.append(m_groups.at(p));
    }
    return out;
}

qint64 ConversionViewModel::totalSegmentCount() const {
    return DJIFolderReader::totalClipCount(m_groups);
}

// Keeps the order of m_groups, not the visible order; ids that match no current group are ignored.
QList<RecordGroup> ConversionViewModel::selectedGroups() const {
    QList<RecordGroup> out;
    for (const RecordGroup& group : m_groups) {
        if (!group.clips.isEmpty() && m_selectedGroupIDs.contains(group.id())) {
            out.append(group);
        }
    }
    return out;
}

void ConversionViewModel::setRecordingFilter(RecordingFilter filter) {
    if (m_recordingFilter != filter) {
        m_recordingFilter = filter;
        emit listQueryChanged();
    }
}

void ConversionViewModel::setSearchText(const QString& text) {
    if (m_searchText != text) {
        m_searchText = text;
        emit listQueryChanged();
    }
}

void ConversionViewModel::setSort(SortKey key) {
    // Choosing the current key again flips direction; a new key starts ascending for found and
    // name, descending for date, duration and size. The signal is emitted every time.
    if (key == m_sortKey) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortKey = key;
        m_sortAscending = key == SortKey::found || key == SortKey::name;
    }
    emit listQueryChanged();
}

void ConversionViewModel::setSelection(QSet<QUuid> ids) {
    if (m_selectedGroupIDs != ids) {
        m_selectedGroupIDs = std::move(ids);
        emit selectionChanged();
    }
}

void ConversionViewModel::toggleSelection(const RecordGroup& group) {
    if (group.clips.isEmpty()) {
        return; // its id changes at every read, so it could never be found again
    }
    QSet<QUuid> ids = m_selectedGroupIDs;
    const QUuid id = group.id();
    // remove reports false when the id was absent, which means the click selects it.
    if (!ids.remove(id)) {
        ids.insert(id);
    }
    // Working on a copy lets setSelection compare old and new and emit once.
    setSelection(std::move(ids));
}

namespace {
template <typename Keep> QSet<QUuid> idsOf(const QList<RecordGroup>& groups, const Keep& keep) {
    QSet<QUuid> ids;
    for (const RecordGroup& group : groups) {
        if (!group.clips.isEmpty() && keep(group)) {
            ids.insert(group.id());
        }
    }
    return ids;
}
} // namespace

void ConversionViewModel::selectAll() {
    // Uses every group in m_groups, including those the filter or search hides.
    setSelection(idsOf(m_groups, [](const RecordGroup&) { return true; }));
}

void ConversionViewModel::selectSplits() {
    setSelection(idsOf(m_groups, [](const RecordGroup& group) {
        // Replaces the selection rather than adding to it.
        return group.groupType == RecordGroup::GroupType::split;
    }));
}

void ConversionViewModel::selectSingles() {
    setSelection(idsOf(m_groups, [](const RecordGroup& group) {
        return group.groupType == RecordGroup::GroupType::single;
    }));
}

void ConversionViewModel::selectNone() {
    setSelection({});
}
