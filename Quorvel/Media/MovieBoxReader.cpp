/*
 * Walks the nested size-and-type boxes of a movie file by reading headers straight from the file
 * through readAt, the one place that touches the QFile and checks offsets against the file size
 * taken at construction. children parses consecutive headers inside a parent's range, and child
 * and descend build on it to find boxes by type. read, readU32 and readU64 fetch bounded fields
 * from a box's payload. Each call seeks the shared QFile before reading, so the file position is
 * left wherever the last read ended.
 */
#include "Media/MovieBoxReader.h"

// Assembles four bytes most significant first; casting through uint8_t first stops a byte such as
// 0x80 in a signed char from sign-extending into the upper bits.
std::uint32_t MovieBoxReader::bigEndian32(const char* bytes) {
    return (std::uint32_t(std::uint8_t(bytes[0])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[2])) << 8) | std::uint32_t(std::uint8_t(bytes[3]));
}

QList<MovieBoxReader::Box> MovieBoxReader::children(const Box& parent) const {
    QList<Box> boxes;
    std::int64_t position = parent.payload;
    // Eight bytes is the smallest header (size then type); fewer than that left in the parent ends
    // the walk.
    while (parent.end - position >= 8) {
        const auto header = readAt(position, 8);
        if (!header) {
            break;
        }
        const std::uint64_t size32 = bigEndian32(header->constData());
        Box box;
        box.type = bigEndian32(header->constData() + 4);
        box.start = position;
        std::uint64_t size = size32;
        box.payload = position + 8;
        if (size32 == 1) { // a 64-bit size follows the type
            // The extended form needs a 16-byte header, all of it inside the parent.
            if (parent.end - position < 16) {
                break;
            }
            const auto large = readAt(position + 8, 8);
            if (!large) {
                break;
            }
            size = (std::uint64_t(bigEndian32(large->constData())) << 32) |
                   bigEndian32(large->constData() + 4);
            box.payload = position + 16;
        } else if (size32 == 0) { // runs to the end of its parent
            size = std::uint64_t(parent.end - position);
        }
        const auto available = std::uint64_t(parent.end - position);
        // Rejects a size smaller than its own header (8 or 16 bytes) and one that runs past the
        // parent; e.g. with 100 bytes left in the parent, a size of 120 stops the walk, keeping
        // the boxes already found.
        if (size < std::uint64_t(box.payload - position) || size > available) {
            break;
        }
        box.end = position + std::int64_t(size);
        boxes.append(box);
        // Boxes are contiguous, so the next header starts where this box ends; since size is at
        // least the header length, position always advances.
        position = box.end;
    }
    return boxes;
}

std::optional<MovieBoxReader::Box> MovieBoxReader::child(const Box& parent,
                                                         std::uint32_t type) const {
    // The first box of the type in file order wins; a later duplicate is ignored.
    for (const Box& box : children(parent)) {
        if (box.type == type) {
            return box;
        }
    }
    return std::nullopt;
}

std::optional<MovieBoxReader::Box>
MovieBoxReader::descend(const Box& parent, std::initializer_list<std::uint32_t> path) const {
    std::optional<Box> current = parent;
    for (const std::uint32_t type : path) {
        // Each step searches inside the box found by the previous step; an empty path returns
        // parent itself.
        current = child(*current, type);
        if (!current) {
            return std::nullopt;
        }
    }
    return current;
}

std::optional<QByteArray> MovieBoxReader::read(const Box& box, std::int64_t offset,
                                               std::int64_t length) const {
    // Bounds are checked without forming offset + length, which could overflow; readAt then checks
    // against the file size again.
    if (offset < 0 || length < 0 || offset > box.payloadSize() ||
        length > box.payloadSize() - offset) {
        return std::nullopt;
    }
    return readAt(box.payload + offset, length);
}

std::optional<std::uint32_t> MovieBoxReader::readU32(const Box& box, std::int64_t offset) const {
    const auto bytes = read(box, offset, 4);
    return bytes ? std::optional(bigEndian32(bytes->constData())) : std::nullopt;
}

std::optional<std::uint64_t> MovieBoxReader::readU64(const Box& box, std::int64_t offset) const {
    const auto bytes = read(box, offset, 8);
    if (!bytes) {
        return std::nullopt;
    }
    return (std::uint64_t(bigEndian32(bytes->constData())) << 32) |
           bigEndian32(bytes->constData() + 4);
}

std::optional<QByteArray> MovieBoxReader::readAt(std::int64_t offset, std::int64_t length) const {
    // Same overflow-free test against the file size; a zero length at the very end of the file
    // passes and yields an empty array.
    if (offset < 0 || length < 0 || offset > m_fileSize || length > m_fileSize - offset) {
        return std::nullopt;
    }
    if (!m_file.seek(offset)) {
        return std::nullopt;
    }
    QByteArray bytes = m_file.read(length);
    // A short read, from a read error or a file shrunk since its size was taken, yields nothing
    // rather than partial bytes.
    if (bytes.size() != length) {
        return std::nullopt;
    }
    return bytes;
}
