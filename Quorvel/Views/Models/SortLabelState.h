#pragma once

#include "Views/Models/Palette.h"

#include <QColor>
#include <QString>

// How one sortable column title looks: accent while its column is the sort
// key (whatever the pointer does), primary text while hovered, else tertiary;
// its chevron shows only on the active title and points up when ascending.
struct SortLabelState {
    enum class Chevron { up, down };

    QString text;
    QColor textColour;
    Chevron chevron = Chevron::up;
    // Hidden chevrons keep their space, so a title never shifts.
    bool chevronVisible = false;
    QString toolTip;

    // `title` in title case ("Duration"); shown upper-cased.
    static SortLabelState of(const QString& title, bool isActiveKey, bool ascending, bool hovered,
                             Palette::Appearance appearance);

    bool operator==(const SortLabelState&) const = default;
};
