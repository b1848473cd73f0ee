#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// A small reader of QuickTime / ISO base media boxes. It reads only what it is
// asked for, straight from the file, and never trusts a size or a count in the
// file: every box must lie inside its parent and every field inside its box.
class MovieBoxReader {
public:
    struct Box {
        std::uint32_t type = 0;
        std::int64_t start = 0;   // offset of the box header
        std::int64_t payload = 0; // offset of the box's contents
        std::int64_t end = 0;     // one past the last byte of the box

        std::int64_t payloadSize() const { return end - payload; }
    };

    explicit MovieBoxReader(QFile& file) : m_file(file), m_fileSize(file.size()) {}

    std::int64_t fileSize() const { return m_fileSize; }
    // The whole file as a range of top-level boxes.
    Box fileRange() const { return Box{0, 0, 0, m_fileSize}; }

    // The child boxes of a range, in file order. Walking stops at the first
    // header that is cut short or claims more than its parent holds.
    QList<Box> children(const Box& parent) const;
    // The first child of the given type.
    std::optional<Box> child(const Box& parent, std::uint32_t type) const;
    // Follows a path of first children, e.g. mdia, minf, stbl.
    std::optional<Box> descend(const Box& parent, std::initializer_list<std::uint32_t> path) const;

    // Exactly `length` bytes at `offset` inside the box's contents, or nothing.
    std::optional<QByteArray> read(const Box& box, std::int64_t offset, std::int64_t length) const;
    std::optional<std::uint32_t> readU32(const Box& box, std::int64_t offset) const;
    std::optional<std::uint64_t> readU64(const Box& box, std::int64_t offset) const;
    // Reads anywhere in the file, bounded by its size.
    std::optional<QByteArray> readAt(std::int64_t offset, std::int64_t length) const;

    static constexpr std::uint32_t fourCC(const char (&code)[5]) {
        return (std::uint32_t(std::uint8_t(code[0])) << 24) |
               (std::uint32_t(std::uint8_t(code[1])) << 16) |
               (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
    }
    static std::uint32_t bigEndian32(const char* bytes);

private:
    QFile& m_file;
    std::int64_t m_fileSize;
};
