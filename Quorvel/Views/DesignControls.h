#pragma once

#include "Views/ControlDrawing.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QHBoxLayout;

// The application's own controls. Each only binds: its drawing is the
// function of ControlDrawing that list delegates use too.

// The appearance a widget is drawn in, from its palette.
inline Palette::Appearance appearanceOf(const QWidget* widget) {
    return Palette::appearanceOf(widget->palette());
}

class QVButton : public QAbstractButton {
    Q_OBJECT
public:
    using Kind = ControlDrawing::ButtonKind;
    QVButton(const QString& text, Kind kind = Kind::standard, bool large = false,
             QWidget* parent = nullptr);
    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    bool isLarge() const { return m_large; }
    void setSymbol(std::optional<Symbols::Symbol> symbol);
    // Draws smaller about the centre without giving up room.
    void setDrawScale(double scale);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind m_kind;
    bool m_large;
    std::optional<Symbols::Symbol> m_symbol;
    double m_scale = 1.0;
};

class QVIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QVIconButton(Symbols::Symbol symbol, QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Symbols::Symbol m_symbol;
    bool m_hovered = false;
};

// A row of labelled segments on a dark track; the caller says which is active.
class QVSegGroup : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> action;
    };
    explicit QVSegGroup(QList<Action> actions, QWidget* parent = nullptr);
    void setActiveLabel(const std::optional<QString>& label);
    // The segments' buttons, in order (tests press them).
    QList<QAbstractButton*> segments() const { return m_segments; }
    bool isActive(int segment) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<Action> m_actions;
    QList<QAbstractButton*> m_segments;
    std::optional<QString> m_active;
};

// The selection box; pressing it only reports, the caller sets the state.
class QVCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit QVCheckbox(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_on = false;
};

// An on/off switch. Unlike the selection box it is an ordinary checkable
// button: a press flips it and reports the new state through toggled().
class QVSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit QVSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

class QVBadge : public QWidget {
    Q_OBJECT
public:
    QVBadge(bool isSplit, qint64 count, bool isFlagged, QWidget* parent = nullptr);
    QString text() const { return ControlDrawing::badgeText(m_split, m_count); }
    bool isTinted() const { return ControlDrawing::isBadgeTinted(m_split, m_flagged); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_split;
    qint64 m_count;
    bool m_flagged;
};

class QVProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit QVProgressBar(QWidget* parent = nullptr);
    void setProgress(double fraction, ControlDrawing::Fill fill);
    QSize sizeHint() const override { return {120, 5}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_fraction = 0;
    ControlDrawing::Fill m_fill = ControlDrawing::Fill::running;
};

class QVQueueOutcomeBar : public QWidget {
    Q_OBJECT
public:
    explicit QVQueueOutcomeBar(QWidget* parent = nullptr);
    void setSegments(QList<ControlDrawing::BarSegment> segments);
    QSize sizeHint() const override { return {120, 5}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<ControlDrawing::BarSegment> m_segments;
};

// A recessed field with a folder path (or a placeholder) and "Choose…".
class QVPathWell : public QWidget {
    Q_OBJECT
public:
    QVPathWell(Symbols::Symbol icon, const QString& placeholder, double height, double minWidth,
               QWidget* parent = nullptr);
    void setPath(const std::optional<QString>& path);
    void setPlaceholder(const QString& placeholder);
    const std::optional<QString>& path() const { return m_path; }
    QVButton* chooseButton() const { return m_choose; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void choose();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbols::Symbol m_icon;
    QString m_placeholder;
    std::optional<QString> m_path;
    double m_height;
    double m_minWidth;
    QVButton* m_choose;
};

// Text in one of the palette's roles, so it follows the appearance.
class QVText : public QWidget {
    Q_OBJECT
public:
    QVText(const QString& text, Palette::Role role, const QFont& font, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment);
    // Where text that does not fit gives way; the end by default.
    void setElideMode(Qt::TextElideMode mode);
    // The text as painted at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    Palette::Role m_role;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};

// A section's header line: TITLE, an optional count, trailing controls.
class QVSectionHead : public QWidget {
    Q_OBJECT
public:
    QVSectionHead(const QString& title, QWidget* parent = nullptr);
    void setCount(const std::optional<QString>& count);
    QString titleText() const;
    QHBoxLayout* trailing() const { return m_trailing; }

private:
    QVText* m_title;
    QVText* m_count;
    QHBoxLayout* m_trailing;
};

// The recordings search box. Find focuses it; Escape empties it and gives
// the focus back to the window.
class QVSearchField : public QWidget {
    Q_OBJECT
public:
    explicit QVSearchField(const QString& placeholder, QWidget* parent = nullptr);
    // Replaces the text shown only when it differs, so typing is not disturbed.
    void setText(const QString& text);
    QString text() const;
    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }
    QSize sizeHint() const override { return {170, 22}; }

signals:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors();
    void updateClearButton();

    QLineEdit* m_edit;
    QVIconButton* m_clear;
};

// A list whose rows are painted only by its delegate, on the window's own
// background: no frame, no selection, no focus, per-pixel scrolling and a
// clear base, so the rows read the appearance from the window colour.
QListView* paintedListView(QWidget* parent);
