#include "GraphemeText.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace GraphemeText {

namespace {

// The UTF-16 offsets of every cluster boundary, start and end included.
QList<qsizetype> boundaries(const QString& text) {
    QList<qsizetype> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1) {
        out.append(finder.position());
    }
    return out;
}

} // namespace

qsizetype count(const QString& text) {
    return text.isEmpty() ? 0 : boundaries(text).size() - 1;
}

QString first(const QString& text, qsizetype n) {
    if (n <= 0) {
        return {};
    }
    const QList<qsizetype> edges = boundaries(text);
    if (n >= edges.size() - 1) {
        return text;
    }
    return text.left(edges.at(n));
}

QString last(const QString& text, qsizetype n) {
    if (n <= 0) {
        return {};
    }
    const QList<qsizetype> edges = boundaries(text);
    const qsizetype clusters = edges.size() - 1;
    if (n >= clusters) {
        return text;
    }
    return text.mid(edges.at(clusters - n));
}

QString trimmed(const QString& text) {
    // QChar::isSpace is exactly the set above, and every member of it lies in
    // the basic plane, so trimming UTF-16 units is trimming characters.
    return text.trimmed();
}

} // namespace GraphemeText
