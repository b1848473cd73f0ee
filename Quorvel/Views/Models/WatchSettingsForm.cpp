/*
 * Keeps the original settings and a draft copy. The steppers read the draft through value, show it
 * through valueText and change it through press and setValue. commitIfChanged compares the draft
 * with the original and calls the commit action only on a difference. Each field's range and step
 * come from stepper. The split threshold is stored in bytes but stepped in gigabytes, and it is
 * rounded back to the nearest byte on every set.
 */
#include "Views/Models/WatchSettingsForm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString unshowable = QStringLiteral("\u2014");

// Whole numbers a double can be truncated to without overflow.
bool fitsWholeNumber(double value) {
    // double(qint64 max) rounds up to 2^63, so the bounds must be strict for the truncation in
    // valueText to stay in range. NaN and infinity fail isfinite.
    return std::isfinite(value) && value > double(std::numeric_limits<qint64>::min()) &&
           value < double(std::numeric_limits<qint64>::max());
}

} // namespace

WatchSettingsForm::WatchSettingsForm(const WatchFolderSettings& original, Commit commit)
    : m_original(original), m_draft(original), m_commit(std::move(commit)) {}

const QList<WatchSettingsForm::Field>& WatchSettingsForm::fields() {
    static const QList<Field> all{Field::quietWindow, Field::stablePolls, Field::pollInterval,
                                  Field::splitThreshold};
    return all;
}

WatchSettingsForm::Stepper WatchSettingsForm::stepper(Field field) {
    switch (field) {
    case Field::quietWindow:
        return {QStringLiteral("Quiet window"), 5, 300, 5};
    case Field::stablePolls:
        return {QStringLiteral("Stable polls"), 1, 10, 1};
    case Field::pollInterval:
        return {QStringLiteral("Poll interval"), 0.25, 5.0, 0.25};
    case Field::splitThreshold:
        return {QStringLiteral("Split threshold"), 0.5, 5.0, 0.1};
    }
    return {};
}

double WatchSettingsForm::gigabytes(qint64 bytes) {
    return double(bytes) / 1e9;
}

qint64 WatchSettingsForm::bytesFromGigabytes(double gigabytes) {
    return qint64(std::llround(gigabytes * 1e9));
}

double WatchSettingsForm::value(Field field) const {
    switch (field) {
    case Field::quietWindow:
        // Seconds and polls are read as they are stored; only the split threshold is converted, to
        // gigabytes.
        return m_draft.quietWindow;
    case Field::stablePolls:
        return double(m_draft.requiredStablePolls);
    case Field::pollInterval:
        return m_draft.pollInterval;
    case Field::splitThreshold:
        return gigabytes(m_draft.splitThreshold);
    }
    return 0;
}

QString WatchSettingsForm::valueText(Field field) const {
    switch (field) {
    case Field::quietWindow:
        if (!fitsWholeNumber(m_draft.quietWindow)) {
            return unshowable;
        }
        // Truncated, not rounded: a stored 12.7 shows as "12 s".
        return QString::number(qint64(std::trunc(m_draft.quietWindow))) + QStringLiteral(" s");
    case Field::stablePolls:
        return QString::number(m_draft.requiredStablePolls);
    case Field::pollInterval:
        if (!std::isfinite(m_draft.pollInterval)) {
            return unshowable;
        }
        // Two decimals match the 0.25 step, so 0.25 shows as "0.25 s".
        return QString::asprintf("%.2f s", m_draft.pollInterval);
    case Field::splitThreshold:
        // A byte count is always finite, so no dash is needed: 3,700,000,000 bytes shows as "3.7
        // GB".
        return QString::asprintf("%.1f GB", gigabytes(m_draft.splitThreshold));
    }
    return {};
}

bool WatchSettingsForm::canStepUp(Field field) const {
    const double current = value(field);
    // A NaN value allows both directions, so a press can bring it back into range.
    return std::isnan(current) || current < stepper(field).maximum;
}

bool WatchSettingsForm::canStepDown(Field field) const {
    const double current = value(field);
    return std::isnan(current) || current > stepper(field).minimum;
}

void WatchSettingsForm::press(Field field, int direction) {
    const Stepper s = stepper(field);
    const double current = value(field);
    // A quiet window stored as 302 steps down to 297, while stepping it up gives 307, which is
    // clamped to 300. From NaN, either direction lands on the minimum.
    const double moved = std::isnan(current) ? s.minimum : current + direction * s.step;
    setValue(field, std::clamp(moved, s.minimum, s.maximum));
}

void WatchSettingsForm::setValue(Field field, double value) {
    switch (field) {
    case Field::quietWindow:
        m_draft.quietWindow = value;
        break;
    case Field::stablePolls:
        // Stable polls are stored as a whole count, so 3.0 reached by steps stores exactly 3.
        m_draft.requiredStablePolls = qint64(std::llround(value));
        break;
    case Field::pollInterval:
        m_draft.pollInterval = value;
        break;
    case Field::splitThreshold:
        m_draft.splitThreshold = bytesFromGigabytes(value);
        break;
    }
}

void WatchSettingsForm::commitIfChanged() {
    // The whole settings are compared, so stepping up and back down again commits nothing. An
    // empty commit action is skipped.
    if (m_draft != m_original && m_commit) {
        m_commit(m_draft);
    }
}
