#include <algorithm>
#include <array>

#include "image/codecs.h"

namespace tindrel {

namespace {

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// What the JPEG decoder allocates is settled by the frame header (size, sampling) and the first scan
// header (whether every component comes in one scan).
struct JpegLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool progressive = false;
    std::array<std::uint8_t, 4> h{}, v{};
    unsigned components = 0;
    unsigned first_scan_components = 0;
};

// Walks the marker segments from the start of the file up to the first scan, skipping each segment by
// its length, so only headers are read however large the file is. Nothing when the layout is not that
// of a JPEG the decoder would accept.
std::optional<JpegLayout> read_jpeg_layout(RegularFile& file) {
    std::uint8_t buffer[4 + 3 * 4 + 6];
    if (file.read_at(0, buffer, 2) != 2 || buffer[0] != 0xFF || buffer[1] != 0xD8) return std::nullopt;
    std::uint64_t at = 2;
    JpegLayout layout;
    bool have_frame = false;
    while (at < file.size()) {
        std::uint8_t byte = 0;
        if (file.read_at(at, &byte, 1) != 1 || byte != 0xFF) return std::nullopt;
        // Fill bytes: any number of 0xFF before the marker code.
        do {
            if (file.read_at(++at, &byte, 1) != 1) return std::nullopt;
        } while (byte == 0xFF);
        ++at;
        const std::uint8_t marker = byte;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue; // no length
        if (marker == 0xD9 || marker == 0x00) return std::nullopt;
        if (file.read_at(at, buffer, 2) != 2) return std::nullopt;
        const std::uint32_t length = be16(buffer);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !have_frame) {
            if (length < 8 || file.read_at(at + 2, buffer, 6) != 6) return std::nullopt;
            layout.height = be16(buffer + 1);
            layout.width = be16(buffer + 3);
            layout.components = buffer[5];
            if (layout.components == 0 || layout.components > 4 || length < 8 + 3 * layout.components)
                return std::nullopt;
            std::uint8_t comps[12];
            if (file.read_at(at + 8, comps, 3 * layout.components) != static_cast<long long>(3 * layout.components))
                return std::nullopt;
            for (unsigned c = 0; c < layout.components; ++c) {
                layout.h[c] = static_cast<std::uint8_t>(std::max(1, comps[3 * c + 1] >> 4));
                layout.v[c] = static_cast<std::uint8_t>(std::max(1, comps[3 * c + 1] & 15));
            }
            layout.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            have_frame = true;
        } else if (marker == 0xDA) {
            if (!have_frame || file.read_at(at + 2, buffer, 1) != 1) return std::nullopt;
            layout.first_scan_components = buffer[0];
            return layout;
        }
        at += length;
    }
    return std::nullopt;
}

std::uint64_t rgba_bytes(ImageSize size) { return std::uint64_t{size.width} * size.height * 4; }

// Buffers every decode has beside its pixels: the decoder's state and a few rows, and the triangle
// filter's working rows.
constexpr std::uint64_t DECODER_OVERHEAD = 4ull * 1024 * 1024;

// The JPEG decoder's own buffers beside the decoded pixels.
std::uint64_t jpeg_decoder_need(const JpegLayout& layout) {
    std::uint64_t need = static_cast<std::uint64_t>(layout.width) * 64; // row buffers of upsampling and colour conversion
    // A progressive file, or one whose components come in separate scans, is decoded from a whole-image
    // buffer of coefficients: 128 bytes per 8 x 8 block of every component, whatever the output scale.
    if (layout.progressive || layout.first_scan_components < layout.components) {
        unsigned hmax = 1, vmax = 1;
        for (unsigned c = 0; c < layout.components; ++c) {
            hmax = std::max<unsigned>(hmax, layout.h[c]);
            vmax = std::max<unsigned>(vmax, layout.v[c]);
        }
        for (unsigned c = 0; c < layout.components; ++c) {
            std::uint64_t across = ceil_div(ceil_div(std::uint64_t{layout.width} * layout.h[c], hmax * 8), layout.h[c]) * layout.h[c];
            std::uint64_t down = ceil_div(ceil_div(std::uint64_t{layout.height} * layout.v[c], vmax * 8), layout.v[c]) * layout.v[c];
            need += across * down * 128;
        }
    }
    return need;
}

} // namespace

DecodeMemoryPlan decode_memory_plan(ImageFormat format, RegularFile& file, std::optional<std::uint32_t> max_dim) {
    DecodeMemoryPlan plan;
    // One byte more than the file, so a file that grows while it is read is noticed.
    plan.file_bytes = file.size() + 1;
    const std::uint64_t base = scratch_share(plan.file_bytes) + DECODER_OVERHEAD;
    // What the largest image the decoders accept could need: a header that can't be read in advance is
    // treated as that, so whatever the decoder then makes of the file stays within the reservation.
    const DecodeMemoryPlan worst{base + kMaxImagePixels * (4 + 6), plan.file_bytes, 0, 0};
    const DecodeMemoryPlan refused{base, plan.file_bytes, 0, 0};
    ImageSize source{};
    if (format == ImageFormat::Png) {
        // The signature, then IHDR, which must come first.
        std::uint8_t head[24];
        if (file.read_at(0, head, sizeof head) != static_cast<long long>(sizeof head)) return worst;
        if (be32(head + 8) != 13 || head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R')
            return worst;
        source = ImageSize{be32(head + 16), be32(head + 20)};
        if (!check_image_bounds(source.width, source.height)) return refused;
        // Rows are inflated with their filter byte; image data split into many chunks is joined first.
        plan.pixels = rgba_bytes(source) + source.height;
        plan.total = base + scratch_share(plan.file_bytes) + PNG_ANCILLARY_LIMIT +
                     std::uint64_t{source.width} * 8 * 2; // the previous and current 16-bit rows
    } else {
        std::optional<JpegLayout> layout = read_jpeg_layout(file);
        if (!layout) return worst;
        source = ImageSize{layout->width, layout->height};
        if (!check_image_bounds(source.width, source.height)) return refused;
        plan.pixels = rgba_bytes(jpeg_decoded_size(source.width, source.height, max_dim));
        plan.total = base + jpeg_decoder_need(*layout);
    }
    // Pixels and result are reused only by images of the same size, as a converter meets them; no more
    // is reserved for them than they need.
    plan.total += plan.pixels;
    if (max_dim) {
        plan.result = rgba_bytes(fit_within(source.width, source.height, *max_dim));
        plan.total += plan.result;
    } else if (format == ImageFormat::Jpeg && read_jpeg_orientation(file) != kUprightOrientation) {
        // Turned upright into memory of its own, beside the decoded pixels.
        plan.result = rgba_bytes(source);
        plan.total += plan.result;
    }
    return plan;
}

std::uint64_t decode_memory_need(ImageFormat format, RegularFile& file, std::optional<std::uint32_t> max_dim) {
    return decode_memory_plan(format, file, max_dim).total;
}

} // namespace tindrel
