/*
 * Reads and writes a watched folder's tuning as JSON, with every missing key falling back to the
 * built-in default. It also decodes, for reading only, the legacy per-recording state file into a
 * map from fingerprint to `WatchGroupState`. `fromText` relies on `allCases` and `text`, so all
 * three must list the same states.
 */
#include "Watch/WatchFolderSettings.h"

#include "Watch/WatchStorage.h"

#include <QJsonDocument>

// Built once from the member initializers; the function-local static makes its first
// initialization thread-safe.
const WatchFolderSettings& WatchFolderSettings::defaults() {
    static const WatchFolderSettings value;
    return value;
}

// Doubles pass through `JsonForm::storableNumber`; the integer and boolean fields are stored as
// they are.
QJsonObject WatchFolderSettings::toJson() const {
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("requiredStablePolls"), requiredStablePolls},
        {QStringLiteral("quietWindow"), JsonForm::storableNumber(quietWindow)},
        {QStringLiteral("splitThreshold"), splitThreshold},
        {QStringLiteral("pollInterval"), JsonForm::storableNumber(pollInterval)},
        {QStringLiteral("discoverTimeout"), JsonForm::storableNumber(discoverTimeout)},
        {QStringLiteral("goProSplitFloor"), goProSplitFloor},
        {QStringLiteral("goProFinalChapterRatio"),
         JsonForm::storableNumber(goProFinalChapterRatio)},
    };
}

// Every key is read before errors are checked, so the reader reports on the whole object. On error
// the partly filled settings are dropped and only the reader's error is returned.
Decoded<WatchFolderSettings> WatchFolderSettings::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    const WatchFolderSettings& d = defaults();
    WatchFolderSettings s;
    s.enabled = reader.optionalBoolean(QStringLiteral("enabled")).value_or(d.enabled);
    s.requiredStablePolls =
        reader.optionalInt64(QStringLiteral("requiredStablePolls")).value_or(d.requiredStablePolls);
    s.quietWindow = reader.optionalNumber(QStringLiteral("quietWindow")).value_or(d.quietWindow);
    s.splitThreshold =
        reader.optionalInt64(QStringLiteral("splitThreshold")).value_or(d.splitThreshold);
    s.pollInterval = reader.optionalNumber(QStringLiteral("pollInterval")).value_or(d.pollInterval);
    s.discoverTimeout =
        reader.optionalNumber(QStringLiteral("discoverTimeout")).value_or(d.discoverTimeout);
    s.goProSplitFloor =
        reader.optionalInt64(QStringLiteral("goProSplitFloor")).value_or(d.goProSplitFloor);
    s.goProFinalChapterRatio = reader.optionalNumber(QStringLiteral("goProFinalChapterRatio"))
                                   .value_or(d.goProFinalChapterRatio);
    if (!reader.ok()) {
        return reader.error();
    }
    return s;
}

namespace WatchGroupStates {

// Declaration order. A state left out here could never be parsed by `fromText`.
const QList<WatchGroupState>& allCases() {
    static const QList<WatchGroupState> cases{
        WatchGroupState::discovered, WatchGroupState::settling, WatchGroupState::grouped,
        WatchGroupState::ready,      WatchGroupState::joining,  WatchGroupState::verifyingMetadata,
        WatchGroupState::done,       WatchGroupState::failed,
    };
    return cases;
}

// The texts equal the enumerator names. The empty return is reached only for a value outside the
// enum.
QString text(WatchGroupState state) {
    switch (state) {
    case WatchGroupState::discovered:
        return QStringLiteral("discovered");
    case WatchGroupState::settling:
        return QStringLiteral("settling");
    case WatchGroupState::grouped:
        return QStringLiteral("grouped");
    case WatchGroupState::ready:
        return QStringLiteral("ready");
    case WatchGroupState::joining:
        return QStringLiteral("joining");
    case WatchGroupState::verifyingMetadata:
        return QStringLiteral("verifyingMetadata");
    case WatchGroupState::done:
        return QStringLiteral("done");
    case WatchGroupState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// Exact, case-sensitive match by linear search over `allCases`.
std::optional<WatchGroupState> fromText(const QString& value) {
    for (WatchGroupState state : allCases()) {
        if (text(state) == value) {
            return state;
        }
    }
    return std::nullopt;
}

// All or nothing: text that is not a JSON object, or any value that is not a known state string,
// yields an empty map. Example: {"a":"done","b":7} gives an empty map, not one entry.
QHash<QString, WatchGroupState> decode(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return {};
    }
    QHash<QString, WatchGroupState> states;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto state = it.value().isString() ? fromText(it.value().toString()) : std::nullopt;
        if (!state) {
            return {};
        }
        states.insert(it.key(), *state);
    }
    return states;
}

// Any read failure, including a missing file, is treated like an empty file.
QHash<QString, WatchGroupState> read(const QString& path) {
    const auto bytes = WatchStorage::readDataFile(path);
    return bytes.ok() ? decode(bytes.value()) : QHash<QString, WatchGroupState>{};
}

} // namespace WatchGroupStates
