#pragma once

#include <QByteArray>
#include <QString>

// How outside text (folder and file names, tool output, error details) is
// shown inside one console or log line: a name holding a line break must not
// split the line or forge another one.
namespace LogText {

// Control characters shown as escapes: "\n", "\r", "\t", else "\xNN" (C0,
// DEL) or "\u{NNNN}" (C1, line and paragraph separators). Everything else,
// backslashes included, is kept as it is.
QString escapeControls(const QString& text);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const QByteArray& bytes);

// A name from the file system shown as text: valid UTF-8 as it is, each byte
// that is not part of a valid sequence as "\xNN", control characters escaped
// as escapeControls() does.
QString escapeBytes(const QByteArray& bytes);

} // namespace LogText
