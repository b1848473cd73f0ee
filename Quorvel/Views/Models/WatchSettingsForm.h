#pragma once

#include "Watch/WatchFolderSettings.h"

#include <QList>
#include <QString>

#include <functional>

// The working copy behind a watched folder's settings popover. It edits four
// of the eight settings one stepper press at a time and hands the copy back
// once, when the popover closes, only when it differs from what it was
// opened with: opening and closing without a change never reaches the
// manager, so the folder's coordinator is not restarted for nothing.
//
// The steppers are driven from here rather than by a spin box, because a
// spin box rounds its value to its decimals when it is set: a folder stored
// with 3,950,000,000 bytes would come back as 4.0 GB, a change nobody made.
class WatchSettingsForm {
public:
    enum class Field { quietWindow, stablePolls, pollInterval, splitThreshold };
    struct Stepper {
        QString name;
        double minimum;
        double maximum;
        double step;
    };

    using Commit = std::function<void(const WatchFolderSettings&)>;

    WatchSettingsForm(const WatchFolderSettings& original, Commit commit);

    static const QList<Field>& fields();
    static Stepper stepper(Field field);

    const WatchFolderSettings& draft() const { return m_draft; }
    const WatchFolderSettings& original() const { return m_original; }

    // The stepper's value: seconds, a count, or gigabytes for the split threshold.
    double value(Field field) const;
    // "—" for a value that cannot be shown (not finite, or beyond whole numbers).
    QString valueText(Field field) const;
    // A press moves one step and lands inside the range, also from a stored
    // value outside it; a value that is not a number starts from the minimum.
    void stepUp(Field field) { press(field, +1); }
    void stepDown(Field field) { press(field, -1); }
    bool canStepUp(Field field) const;
    bool canStepDown(Field field) const;

    // Calls the commit action with the working copy when it differs.
    void commitIfChanged();

    // The split threshold's gigabytes (1 GB = 1,000,000,000 bytes) and back,
    // to the nearest byte: 3.9 − 0.1 − 0.1 in floating point is a hair under
    // 3.7 and must still store 3,700,000,000.
    static double gigabytes(qint64 bytes);
    static qint64 bytesFromGigabytes(double gigabytes);

private:
    void press(Field field, int direction);
    void setValue(Field field, double value);

    WatchFolderSettings m_original;
    WatchFolderSettings m_draft;
    Commit m_commit;
};
