#pragma once

#include "Discovery/RecordingIntegrity.h"
#include "Views/Models/Palette.h"

#include <QColor>
#include <QString>

// How one integrity finding is drawn as a chip under a recording's name:
// warnings in amber with a triangle, the slow-motion note quietly without one.
struct IntegrityChipStyle {
    bool showsSymbol = true;
    QColor foreground;
    QColor fill;
    QColor border;
    QString label;
    // The kind's explanation, as rich text that shows the plain words as they are.
    QString toolTip;

    static IntegrityChipStyle of(const RecordingIntegrity::Flag& flag,
                                 Palette::Appearance appearance);

    bool operator==(const IntegrityChipStyle&) const = default;
};
