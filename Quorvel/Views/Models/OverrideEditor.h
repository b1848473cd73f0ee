#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The working state of a job's timecode override editor: the components
// being typed, the frame rate they count in, and whether the job carries an
// override the panel could read. It decides what Set writes and when Set is
// offered; the panel hands the text to the queue.
class OverrideEditor {
public:
    // A frame rate of the standard timecode table, named as the table names it:
    // the whole numbers, the exact fractional forms ("29.97") and their
    // drop-frame forms ("29.97d").
    struct Rate {
        QString name;
        double framesPerSecond = 0;
        bool dropFrame = false;
        bool operator==(const Rate&) const = default;
    };
    static const QList<Rate>& rates();
    // The rate whose name is exactly that text.
    static std::optional<Rate> rate(const QString& name);
    // The rate the editor counts frames in for a source of that rate: the
    // nearest whole rate of the table (29.97 counts in 30, 59.94 in 60); 25
    // where the table has none. The rate assumed without a disclosure is 30.
    static Rate editorRate(std::optional<double> sourceFrameRate);

    struct Components {
        std::int64_t days = 0;
        std::int64_t hours = 0;
        std::int64_t minutes = 0;
        std::int64_t seconds = 0;
        std::int64_t frames = 0;
        std::int64_t subframes = 0;
        bool operator==(const Components&) const = default;
    };
    // The four numbers of an "HH:MM:SS:FF" text, out-of-range values kept.
    static std::optional<Components> read(const QString& text);
    // "01:02:03:04": hours, minutes, seconds and frames; days and sub-frames
    // are never written.
    static QString text(const Components& components);
    // A time of day within one day, and frames below the rate.
    static bool isValid(const Components& components, const Rate& rate);

    const Components& components() const { return m_components; }
    void setComponents(const Components& components) { m_components = components; }
    bool overrideActive() const { return m_overrideActive; }
    const Rate& frameRate() const { return m_rate; }

    // The rate follows the disclosure the panel shows once it arrives.
    void setSourceFrameRate(std::optional<double> sourceFrameRate) {
        m_rate = editorRate(sourceFrameRate);
    }
    // Takes the job's override (and the rate of its disclosure) again. A text
    // that does not read counts as no override; the job keeps it.
    void sync(const std::optional<QString>& jobOverride, std::optional<double> sourceFrameRate);
    // Set is offered only while the components are a timecode at the rate, so
    // an out-of-range text is never stamped.
    bool canSet() const { return isValid(m_components, m_rate); }
    // The text to store as the job's override; none while Set is not offered.
    std::optional<QString> apply();
    // Clears the working value; the caller clears the job's override.
    void revert();

private:
    Components m_components;
    bool m_overrideActive = false;
    Rate m_rate = editorRate(std::nullopt);
};
