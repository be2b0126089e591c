#include <algorithm>
#include <cstring>

#include "image/codecs.h"

namespace tindrel {

namespace {

// The marker segments before the first scan are all a reader of a file's head has to walk; an Exif block
// that ends past this is not looked for (from memory or from a file alike), so no head is read without end.
constexpr std::size_t kHeadLimit = std::size_t{1} << 20;

// The walk's answer: the orientation, or (need above zero) how many bytes from the start of the file it
// would have to see to go on.
struct Walk {
    int orientation = kUprightOrientation;
    std::size_t need = 0;
};

// Walks the marker segments from the start of the file up to the first scan, stepping over each by its
// length, and reads the first APP1 segment that starts with "Exif\0\0". Every step moves forward by at
// least two bytes, so a broken length can't hold the walk in place.
Walk walk_jpeg_head(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return {kUprightOrientation, 2};
    if (data[0] != 0xFF || data[1] != 0xD8) return {};
    std::size_t at = 2;
    for (;;) {
        if (at >= kHeadLimit) return {};
        if (at >= size) return {kUprightOrientation, at + 1};
        if (data[at] != 0xFF) return {};
        // Fill bytes: any number of 0xFF before the marker code.
        while (at + 1 < size && data[at + 1] == 0xFF) ++at;
        if (at + 1 >= size) return {kUprightOrientation, at + 2};
        const std::uint8_t marker = data[at + 1];
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        // The first scan, the end, or no marker at all: there is no Exif block to find.
        if (marker == 0xDA || marker == 0xD8 || marker == 0xD9 || marker == 0x00) return {};
        if (at + 2 > size) return {kUprightOrientation, at + 2};
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        if (length < 2) return {};
        if (marker == 0xE1) {
            if (at + length > kHeadLimit) return {};
            if (at + length > size) return {kUprightOrientation, at + length};
            const std::uint8_t* body = data + at + 2;
            const std::size_t body_size = length - 2;
            static const std::uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
            // Other APP1 blocks (XMP) are stepped over.
            if (body_size >= 6 && std::memcmp(body, exif, 6) == 0)
                return {exif_block_orientation(body + 6, body_size - 6), 0};
        }
        at += length;
    }
}

} // namespace

bool orientation_swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

ImageSize upright_size(ImageSize stored, int orientation) {
    return orientation_swaps_sides(orientation) ? ImageSize{stored.height, stored.width} : stored;
}

int exif_block_orientation(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8) return kUprightOrientation;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
    else return kUprightOrientation;
    auto u16 = [tiff, little](std::size_t at) -> std::uint32_t {
        return little ? (std::uint32_t{tiff[at + 1]} << 8) | tiff[at] : (std::uint32_t{tiff[at]} << 8) | tiff[at + 1];
    };
    auto u32 = [&u16, little](std::size_t at) -> std::uint32_t {
        return little ? (u16(at + 2) << 16) | u16(at) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return kUprightOrientation;
    // The first directory lies after the 8-byte header, with room for its entry count. Only this one
    // directory is read: no link to a next one is followed, so no chain of links can loop.
    const std::uint32_t directory = u32(4);
    if (directory < 8 || directory > size - 2) return kUprightOrientation;
    const std::size_t count = u16(directory);
    const std::size_t entries = std::size_t{directory} + 2;
    if (count > (size - entries) / 12) return kUprightOrientation; // a table running past the block
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = entries + 12 * i;
        if (u16(entry) != 0x0112) continue;
        // One SHORT, held in the first two bytes of the value field.
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return kUprightOrientation;
        const std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : kUprightOrientation;
    }
    return kUprightOrientation;
}

int jpeg_orientation(const std::uint8_t* data, std::size_t size) { return walk_jpeg_head(data, size).orientation; }

int read_jpeg_orientation(RegularFile& file) {
    // Most heads fit the first read; a large Exif block (with its preview picture) takes one more.
    std::vector<std::uint8_t> head;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), 4096));
    for (;;) {
        const std::size_t have = head.size();
        head.resize(want);
        const long long got = file.read_at(have, head.data() + have, want - have);
        if (got < 0) return kUprightOrientation;
        head.resize(have + static_cast<std::size_t>(got));
        const Walk walk = walk_jpeg_head(head.data(), head.size());
        // Done, or the file ended (or shrank) before the walk could go on: a truncated head.
        if (walk.need == 0 || head.size() < want || head.size() >= file.size()) return walk.orientation;
        if (walk.need > kHeadLimit) return kUprightOrientation;
        want = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), std::max(walk.need, head.size() * 2)));
    }
}

int read_jpeg_orientation(const std::filesystem::path& path) {
    Result<RegularFile> file = RegularFile::open(path, kMaxImageFileBytes);
    return file ? read_jpeg_orientation(*file) : kUprightOrientation;
}

} // namespace tindrel
