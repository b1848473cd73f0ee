/*
 * Stateless painting and sizing helpers for the app's custom controls: buttons, icon buttons,
 * segmented tracks, checkboxes, switches, badges, progress and outcome bars, and path wells. Each
 * paint function wraps its work in save and restore, turns on antialiasing, and takes colours from
 * `Palette` for the given appearance. Sizing helpers such as `buttonSize` and `badgeSize` use the
 * same fonts, metrics and text helpers as their paint functions, so measured and drawn content
 * agree. Fractions for bars pass through `clampFraction`, and a few small helpers build colour
 * variants and rounded paths.
 */
#include "Views/ControlDrawing.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace ControlDrawing {

namespace {

QColor withAlpha(QColor color, double alpha) {
    // Scales the colour's existing alpha, so 0.8 alpha with factor 0.5 gives 0.4; factors outside
    // 0 to 1 are clamped first.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0) * color.alphaF()));
    return color;
}

// A pressed button is drawn 8 % darker.
QColor pressedColor(const QColor& color, bool pressed) {
    if (!pressed) {
        return color;
    }
    QColor hsl = color.toHsl();
    // Lightness drops by 0.08 with a floor of 0, e.g. 0.50 becomes 0.42; hue, saturation and alpha
    // stay.
    hsl.setHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::max(0.0f, hsl.lightnessF() - 0.08f),
                hsl.alphaF());
    return hsl.toRgb();
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    // A radius of half the height makes both ends full semicircles.
    return rounded(rect, rect.height() / 2);
}

constexpr double buttonIconSize = 12;
constexpr double buttonIconGap = 5;

} // namespace

QFont systemFont(double pixelSize, QFont::Weight weight, double letterSpacing) {
    // Starting from the application font keeps its family and only sets size, weight and spacing.
    QFont f = QApplication::font();
    // Pixel sizes are whole numbers, so 12.5 rounds to 13.
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(weight);
    if (letterSpacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return f;
}

ButtonMetrics buttonMetrics(bool large) {
    // Returns the large or the small set of height, margin and radius that `buttonSize` and
    // `paintButton` both read.
    return large ? ButtonMetrics{28, 16, 6} : ButtonMetrics{22, 11, 5};
}

QColor buttonLabelColor(ButtonKind kind, Appearance appearance) {
    switch (kind) {
    case ButtonKind::standard:
        return Palette::textPrimary(appearance);
    case ButtonKind::primary:
        return Qt::white;
    case ButtonKind::stop:
        return Palette::stopText(appearance);
    case ButtonKind::ghost:
        return Palette::textSecondary(appearance);
    }
    // Reached only by a value outside the listed kinds, giving an invalid colour.
    return {};
}

QColor buttonFill(ButtonKind kind, Appearance appearance) {
    switch (kind) {
    case ButtonKind::standard:
        return Palette::overlay(0.12, appearance);
    case ButtonKind::primary:
        return Palette::accent();
    case ButtonKind::stop:
        return withAlpha(Palette::red(), 0.22);
    case ButtonKind::ghost:
        // Ghost buttons have no fill, only a label.
        return Qt::transparent;
    }
    return {};
}

double buttonHighlightOpacity(ButtonKind kind) {
    // Ghost buttons get no top rim highlight in `paintButton`.
    return kind == ButtonKind::ghost ? 0.0 : 0.18;
}

static QFont buttonFont(ButtonKind kind) {
    return systemFont(13, kind == ButtonKind::primary ? QFont::Medium : QFont::Normal);
}

QSizeF buttonSize(const QString& text, std::optional<Symbols::Symbol> icon, ButtonKind kind,
                  bool large) {
    const ButtonMetrics m = buttonMetrics(large);
    double width = QFontMetricsF(buttonFont(kind)).horizontalAdvance(text);
    if (icon) {
        // The gap is only added when there is text to separate from; an icon-only button is 12 px
        // of content plus margins.
        width += buttonIconSize + (text.isEmpty() ? 0 : buttonIconGap);
    }
    // With 40 px of text and an icon the width is ceil(57 + 2·margin); the height comes from the
    // metrics alone.
    return {std::ceil(width + 2 * m.margin), m.height};
}

void paintButton(QPainter& painter, const QRectF& rect, const QString& text,
                 std::optional<Symbols::Symbol> icon, ButtonKind kind, bool large, bool enabled,
                 bool pressed, Appearance appearance, double scale) {
    const ButtonMetrics m = buttonMetrics(large);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies the opacity already set, so a faded parent stays faded; disabled buttons draw at
    // 40 %.
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : 0.4));
    if (scale != 1.0) {
        // Translate, scale, translate back scales the button about its centre instead of its
        // top-left corner.
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
    }
    // The shape takes the metrics' height centred in `rect`, and the rect's full width.
    const QRectF shape(rect.x(), rect.center().y() - m.height / 2, rect.width(), m.height);
    const QPainterPath path = rounded(shape, m.radius);
    painter.fillPath(path, pressedColor(buttonFill(kind, appearance), pressed));
    if (const double highlight = buttonHighlightOpacity(kind); highlight > 0) {
        // The gradient runs from the top edge to the middle, so the white rim fades out by the
        // centre line.
        QLinearGradient gradient(shape.topLeft(), QPointF(shape.left(), shape.center().y()));
        gradient.setColorAt(0, withAlpha(Qt::white, highlight));
        gradient.setColorAt(1, Qt::transparent);
        painter.setPen(QPen(QBrush(gradient), 0.5));
        painter.setBrush(Qt::NoBrush);
        // The 0.5 px pen inset by 0.25 keeps the rim inside the filled shape.
        painter.drawPath(rounded(shape.adjusted(0.25, 0.25, -0.25, -0.25), m.radius));
    }
    const QColor label = pressedColor(buttonLabelColor(kind, appearance), pressed);
    const QFont f = buttonFont(kind);
    const double textWidth = QFontMetricsF(f).horizontalAdvance(text);
    const double contentWidth =
        textWidth + (icon ? buttonIconSize + (text.isEmpty() ? 0 : buttonIconGap) : 0);
    // Icon and text are centred together as one block inside the shape.
    double x = shape.center().x() - contentWidth / 2;
    if (icon) {
        Symbols::draw(
            painter, *icon,
            QRectF(x, shape.center().y() - buttonIconSize / 2, buttonIconSize, buttonIconSize),
            label);
        x += buttonIconSize + buttonIconGap;
    }
    painter.setFont(f);
    painter.setPen(label);
    painter.drawText(QRectF(x, shape.top(), textWidth + 1, shape.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

void paintIconButton(QPainter& painter, const QRectF& rect, Symbols::Symbol symbol, bool hovered,
                     bool pressed, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (pressed ? 0.7 : 1.0));
    // A 22 px square centred in `rect`; the symbol inside is inset 5 px, so it is 12 px wide.
    const QRectF square(rect.center().x() - 11, rect.center().y() - 11, 22, 22);
    if (hovered) {
        painter.fillPath(rounded(square, 5), Palette::overlay(0.08, appearance));
    }
    Symbols::draw(painter, symbol, square.adjusted(5, 5, -5, -5),
                  hovered ? Palette::textPrimary(appearance) : Palette::textTertiary(appearance),
                  1.1);
    painter.restore();
}

void paintTrack(QPainter& painter, const QRectF& rect, double radius, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect, radius), Palette::shadow(0.28, appearance));
    painter.restore();
}

void paintSegTrack(QPainter& painter, const QRectF& rect, Appearance appearance) {
    // Segmented controls use the shared track with a 6 px radius.
    paintTrack(painter, rect, 6, appearance);
}

QColor segLabelColor(bool active, bool hovered, Appearance appearance) {
    if (active) {
        // Active wins over hover, so the selected segment keeps the accent colour.
        return Palette::accent();
    }
    return hovered ? Palette::textPrimary(appearance) : Palette::textSecondary(appearance);
}

void paintSegment(QPainter& painter, const QRectF& rect, const QString& label, bool active,
                  bool hovered, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill follows the same order: active tint, then hover lift, then nothing.
    const QColor fill = active    ? withAlpha(Palette::accent(), 0.15)
                        : hovered ? Palette::overlay(0.16, appearance)
                                  : QColor(Qt::transparent);
    painter.fillPath(rounded(rect, 5), fill);
    painter.setFont(systemFont(12));
    painter.setPen(segLabelColor(active, hovered, appearance));
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}

void paintCheckbox(QPainter& painter, const QRectF& rect, bool on, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A 14 px box centred in `rect`.
    const QRectF box(rect.center().x() - 7, rect.center().y() - 7, 14, 14);
    painter.fillPath(rounded(box, 3.5), on ? Palette::accent() : Palette::shadow(0.25, appearance));
    if (on) {
        Symbols::draw(painter, Symbols::Symbol::checkmark, box.adjusted(2.5, 2.5, -2.5, -2.5),
                      Qt::white, 1.6);
    } else {
        painter.setPen(QPen(Palette::overlay(0.28, appearance), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded(box.adjusted(0.5, 0.5, -0.5, -0.5), 3));
    }
    painter.restore();
}

void paintSwitch(QPainter& painter, const QRectF& rect, bool on, bool enabled,
                 Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled switches draw at 45 % opacity.
    if (!enabled)
        painter.setOpacity(0.45);
    const QRectF track(rect.center().x() - 13, rect.center().y() - 8, 26, 16);
    // The off track is a lift of the background, not a shade: a shade all
    // but vanishes on the dark appearance's near-black panes.
    painter.fillPath(rounded(track, 8),
                     on ? Palette::accent() : Palette::overlay(0.16, appearance));
    painter.setPen(QPen(Palette::overlay(0.18, appearance), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(track.adjusted(0.25, 0.25, -0.25, -0.25), 7.75));
    const double knob = 13;
    // The 13 px knob sits 1.5 px from the track's right end when on and from its left end when
    // off; (16 − 13) / 2 also gives 1.5 px above and below.
    const QRectF knobRect(on ? track.right() - 1.5 - knob : track.left() + 1.5,
                          track.center().y() - knob / 2, knob, knob);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    painter.restore();
}

QString badgeText(bool isSplit, qint64 count) {
    // The count only appears for split clips, e.g. "SPLIT · 3"; single clips show a fixed word.
    return isSplit ? QStringLiteral("SPLIT \u00b7 ") + QString::number(count)
                   : QStringLiteral("SINGLE");
}

bool isBadgeTinted(bool isSplit, bool isFlagged) {
    return isSplit || isFlagged;
}

static QFont badgeFont() {
    return systemFont(10, QFont::Bold, 0.4);
}

QSizeF badgeSize(bool isSplit, qint64 count) {
    const QFontMetricsF metrics(badgeFont());
    // Adds 14 px of horizontal padding (7 each side) and 4 px of height to the measured text.
    return {std::ceil(metrics.horizontalAdvance(badgeText(isSplit, count)) + 14),
            std::ceil(metrics.height() + 4)};
}

void paintBadge(QPainter& painter, const QRectF& rect, bool isSplit, qint64 count, bool isFlagged,
                Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool tinted = isBadgeTinted(isSplit, isFlagged);
    const QColor amber = Palette::amber(appearance);
    const QPainterPath shape = capsule(rect);
    // Split or flagged badges are amber-tinted; others get a faint neutral fill and tertiary text.
    painter.fillPath(shape, tinted ? withAlpha(amber, 0.12) : Palette::overlay(0.04, appearance));
    painter.setPen(QPen(tinted ? withAlpha(amber, 0.28) : Palette::overlaySubtle(appearance), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.setFont(badgeFont());
    painter.setPen(tinted ? amber : Palette::textTertiary(appearance));
    painter.drawText(rect, Qt::AlignCenter, badgeText(isSplit, count));
    painter.restore();
}

double clampFraction(double fraction) {
    if (fraction < 0) {
        // Negative fractions empty the bar; e.g. 1.3 comes back as 1.
        return 0;
    }
    return fraction < 1 ? fraction : 1; // not a number fails "< 1" and fills the bar
}

QColor fillColor(Fill fill) {
    switch (fill) {
    case Fill::running:
        return Palette::accent();
    case Fill::done:
        return Palette::green();
    case Fill::failed:
        return Palette::red();
    }
    return {};
}

void paintProgressBar(QPainter& painter, const QRectF& rect, double fraction, Fill fill,
                      Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar is a 5 px capsule centred vertically in `rect`.
    const QRectF bar(rect.x(), rect.center().y() - 2.5, rect.width(), 5);
    painter.fillPath(capsule(bar), Palette::shadow(0.35, appearance));
    const double width = clampFraction(fraction) * bar.width();
    // A zero fraction draws only the track.
    if (width > 0) {
        painter.fillPath(capsule(QRectF(bar.x(), bar.y(), width, bar.height())), fillColor(fill));
    }
    painter.restore();
}

QList<double> segmentWidths(const QList<BarSegment>& segments, double width) {
    QList<double> widths;
    for (const BarSegment& segment : segments) {
        // Each segment is clamped on its own, so fractions of 0.25 and 0.5 over 200 px give 50 and
        // 100; their sum may exceed the width.
        widths.append(clampFraction(segment.fraction) * width);
    }
    return widths;
}

void paintOutcomeBar(QPainter& painter, const QRectF& rect, const QList<BarSegment>& segments,
                     Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(rect.x(), rect.center().y() - 2.5, rect.width(), 5);
    const QPainterPath track = capsule(bar);
    painter.fillPath(track, Palette::shadow(0.35, appearance));
    painter.setClipPath(track); // outer ends round, joints square
    double x = bar.x();
    const QList<double> widths = segmentWidths(segments, bar.width());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // Segments sit end to end from the left; any part past the track is cut off by the clip.
        painter.fillRect(QRectF(x, bar.y(), widths.at(i), bar.height()), segments.at(i).color);
        x += widths.at(i);
    }
    painter.restore();
}

double pathWellButtonScale(double height) {
    // Wells 30 px or taller scale their buttons to 0.95, shorter ones to 0.85.
    return height >= 30 ? 0.95 : 0.85;
}

void paintPathWell(QPainter& painter, const QRectF& rect, Symbols::Symbol icon,
                   const std::optional<QString>& path, const QString& placeholder, double textRight,
                   Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect, 7), Palette::shadow(0.3, appearance));
    painter.setPen(QPen(Palette::overlaySubtle(appearance), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6.5));
    const QRectF iconRect(rect.x() + 10, rect.center().y() - 6, 12, 12);
    Symbols::draw(painter, icon, iconRect, Palette::textTertiary(appearance));
    // `textRight` is an absolute x where the text must end; the text starts 8 px after the icon.
    const QRectF textRect(iconRect.right() + 8, rect.y(), textRight - iconRect.right() - 8,
                          rect.height());
    const QFont f = systemFont(12, path ? QFont::Medium : QFont::Normal);
    painter.setFont(f);
    painter.setPen(path ? Palette::textPrimary(appearance) : Palette::textTertiary(appearance));
    // A path is elided on the left so its end stays visible, a placeholder on the right; the width
    // is floored at 0 for narrow wells.
    const QString text = QFontMetricsF(f).elidedText(path ? *path : placeholder,
                                                     path ? Qt::ElideLeft : Qt::ElideRight,
                                                     std::max(0.0, textRect.width()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

} // namespace ControlDrawing
