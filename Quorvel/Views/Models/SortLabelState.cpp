/*
 * Computes how one sort column title looks from its active, direction and hover flags and the
 * appearance. Only the colour depends on hover and appearance.
 */
#include "Views/Models/SortLabelState.h"

SortLabelState SortLabelState::of(const QString& title, bool isActiveKey, bool ascending,
                                  bool hovered, Palette::Appearance appearance) {
    SortLabelState state;
    state.text = title.toUpper();
    state.textColour = isActiveKey ? Palette::accent()
                       : hovered   ? Palette::textPrimary(appearance)
                                   : Palette::textTertiary(appearance);
    state.chevron = ascending ? Chevron::up : Chevron::down;
    state.chevronVisible = isActiveKey;
    // The tooltip lower-cases the title: "Duration" gives "Sort by duration".
    state.toolTip = QStringLiteral("Sort by ") + title.toLower();
    return state;
}
