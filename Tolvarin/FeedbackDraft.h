#pragma once

#include "FeedbackType.h"

#include <QString>

#include <optional>

// One report as the feedback form edits it. It decides whether it may be sent
// (the first rule it breaks gives the one message the form shows) and makes
// the body that is sent. Nothing of it is stored.
struct FeedbackDraft {
    static constexpr qsizetype maxTitleLength = 120;
    static constexpr qsizetype maxBodyLength = 5000;
    static constexpr qsizetype maxReporterLength = 40;

    FeedbackType type = FeedbackType::bug;
    QString title;
    QString body;
    QString reporter; // empty: anonymous
    QString email;    // may be empty
    bool consent = false;
    bool attachLog = false;
    // The log excerpt taken when attaching was switched on.
    std::optional<QString> attachedLog;

    bool operator==(const FeedbackDraft&) const = default;

    // The message of the first rule the draft breaks, or nothing.
    std::optional<QString> validationError() const;
    bool isValid() const { return !validationError().has_value(); }

    // The body as typed, followed, when a non-empty log is attached and room
    // is left, by a heading and the newest end of the log. Never longer than
    // maxBodyLength characters.
    QString submissionBody() const;

    // Contains "@", not first; a "." after the first "@", not last; no space.
    static bool looksLikeEmail(const QString& text);

    // `text` with every occurrence of the home folder's path (as a whole path
    // component) shown as "~", so a log excerpt does not carry the user's name.
    static QString homeShownAsTilde(const QString& text, const QString& homePath);
};
