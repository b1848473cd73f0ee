/*
 * Stores the user's rename patterns as a JSON object in QSettings and offers fixed presets beside
 * them. load and save share decode, which accepts only an object whose "patterns" array holds
 * strings. save uses decode to detect an unreadable stored value and copies it to a timestamped
 * key before overwriting it. add and canSave both trim the pattern and reject empty or duplicate
 * ones, but only canSave also rejects presets.
 */
#include "App/RenameTemplates.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

std::optional<QStringList> decode(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue value = document.object().value(QStringLiteral("patterns"));
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList patterns;
    // One non-string element rejects the whole list rather than dropping just that element.
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString()) {
            return std::nullopt;
        }
        patterns.append(element.toString());
    }
    return patterns;
}

} // namespace

const QList<RenameTemplates::Preset>& RenameTemplates::presets() {
    // The list is built once, on the first call, and the returned reference stays valid for the
    // rest of the program.
    static const QList<Preset> list{
        {QStringLiteral("Original + date"), QStringLiteral("{name}_{date}_joined")},
        {QStringLiteral("Date + counter"), QStringLiteral("{date}_flight_{###}")},
        {QStringLiteral("Date + time"), QStringLiteral("{date}_{time}")},
    };
    return list;
}

RenameTemplates RenameTemplates::load(const QSettings& settings) {
    const QVariant stored = settings.value(settingsKey);
    if (!stored.isValid()) {
        return empty();
    }
    const auto patterns = decode(stored.toByteArray());
    return patterns ? RenameTemplates{*patterns} : empty();
}

void RenameTemplates::save(QSettings& settings) const {
    const QVariant stored = settings.value(settingsKey);
    // A missing value, or one that decodes, is overwritten directly; only an undecodable value is
    // kept aside first.
    if (stored.isValid() && !decode(stored.toByteArray())) {
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
        settings.setValue(settingsKey + QStringLiteral(".unreadable-") + stamp,
                          stored.toByteArray());
    }
    QJsonObject object;
    object.insert(QStringLiteral("patterns"), QJsonArray::fromStringList(patterns));
    settings.setValue(settingsKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool RenameTemplates::canSave(const QString& pattern) const {
    const QString trimmed = pattern.trimmed();
    if (trimmed.isEmpty() || patterns.contains(trimmed)) {
        return false;
    }
    return std::none_of(presets().begin(), presets().end(),
                        [&](const Preset& preset) { return preset.pattern == trimmed; });
}

void RenameTemplates::add(const QString& pattern) {
    const QString trimmed = pattern.trimmed();
    if (!trimmed.isEmpty() && !patterns.contains(trimmed)) {
        patterns.append(trimmed);
    }
}

void RenameTemplates::remove(const QString& pattern) {
    // There is no trimming here, so the argument must match the stored trimmed form exactly.
    patterns.removeAll(pattern);
}
