#pragma once

#include <QString>

#include <optional>

// Putting a token into a text at the caret or over the selection. Positions
// and lengths count UTF-16 code units, as text fields do.
struct TokenInsertion {
    // The range to replace: the selection, or an empty range at the caret.
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    QString text;
    qsizetype caret = 0;

    // Without a range (no field being edited) the token is appended. A range
    // reaching past the text, as a stale selection can, is cut back to it.
    static TokenInsertion apply(const QString& text, const QString& token,
                                std::optional<Range> range);

    bool operator==(const TokenInsertion&) const = default;
};
