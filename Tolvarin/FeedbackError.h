#pragma once

#include <QString>

// A failed submission. Each kind carries the whole text the form shows.
struct FeedbackError {
    enum class Kind { network, rejected, rateLimited, server };

    Kind kind = Kind::network;
    QString text;

    bool operator==(const FeedbackError&) const = default;

    const QString& message() const { return text; }
};
