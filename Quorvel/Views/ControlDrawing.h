#pragma once

#include "Views/Models/Palette.h"
#include "Views/Symbols.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <optional>

// How the application's own controls are drawn: one function per control,
// used by its widget and by list delegates alike. Sizes are device-
// independent pixels; colours come from the palette of the appearance given.
namespace ControlDrawing {

using Palette::Appearance;

// The system font at a pixel size and weight, with extra letter spacing.
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal, double letterSpacing = 0);

// --- buttons -----------------------------------------------------------------
enum class ButtonKind { standard, primary, stop, ghost };

struct ButtonMetrics {
    double height;
    double margin; // inner margin on each side
    double radius;
};
ButtonMetrics buttonMetrics(bool large);
QColor buttonLabelColor(ButtonKind kind, Appearance appearance);
QColor buttonFill(ButtonKind kind, Appearance appearance);
// White at 0.18 at the top edge; none for ghost.
double buttonHighlightOpacity(ButtonKind kind);
QSizeF buttonSize(const QString& text, std::optional<Symbols::Symbol> icon, ButtonKind kind,
                  bool large);
// `scale` shrinks the drawing about its centre without changing its room.
void paintButton(QPainter& painter, const QRectF& rect, const QString& text,
                 std::optional<Symbols::Symbol> icon, ButtonKind kind, bool large, bool enabled,
                 bool pressed, Appearance appearance, double scale = 1.0);
// 22 x 22, lit while hovered, dimmed while pressed.
void paintIconButton(QPainter& painter, const QRectF& rect, Symbols::Symbol symbol, bool hovered,
                     bool pressed, Appearance appearance);

// --- segmented group -----------------------------------------------------------
void paintSegTrack(QPainter& painter, const QRectF& rect, Appearance appearance);
QColor segLabelColor(bool active, bool hovered, Appearance appearance);
void paintSegment(QPainter& painter, const QRectF& rect, const QString& label, bool active,
                  bool hovered, Appearance appearance);

// --- row controls --------------------------------------------------------------
// A 14 x 14 box centred in the rectangle.
void paintCheckbox(QPainter& painter, const QRectF& rect, bool on, Appearance appearance);
// An on/off switch: a pill, accent-filled when on, with a white knob at the
// end that says the state. Disabled draws faded.
void paintSwitch(QPainter& painter, const QRectF& rect, bool on, bool enabled,
                 Appearance appearance);

// "SPLIT · 3" or "SINGLE".
QString badgeText(bool isSplit, qint64 count);
bool isBadgeTinted(bool isSplit, bool isFlagged);
QSizeF badgeSize(bool isSplit, qint64 count);
void paintBadge(QPainter& painter, const QRectF& rect, bool isSplit, qint64 count, bool isFlagged,
                Appearance appearance);

// Below 0 is 0, 1 or more is 1, not a number is 1.
double clampFraction(double fraction);
enum class Fill { running, done, failed };
QColor fillColor(Fill fill);
void paintProgressBar(QPainter& painter, const QRectF& rect, double fraction, Fill fill,
                      Appearance appearance);
struct BarSegment {
    double fraction;
    QColor color;
};
// The widths of the segments, left to right, on a bar of that width.
QList<double> segmentWidths(const QList<BarSegment>& segments, double width);
void paintOutcomeBar(QPainter& painter, const QRectF& rect, const QList<BarSegment>& segments,
                     Appearance appearance);

// --- wells and heads -----------------------------------------------------------
// 0.95 from a height of 30 on, else 0.85.
double pathWellButtonScale(double height);
void paintPathWell(QPainter& painter, const QRectF& rect, Symbols::Symbol icon,
                   const std::optional<QString>& path, const QString& placeholder, double textRight,
                   Appearance appearance);
// The search field's and the segmented group's dark track.
void paintTrack(QPainter& painter, const QRectF& rect, double radius, Appearance appearance);

} // namespace ControlDrawing
