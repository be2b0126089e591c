/*
 * Turns RGBA images into palette frames and writes them as an animated GIF through giflib.
 * index_frame keeps the exact colours when there are at most 256 and otherwise lets NeuQuant
 * choose a palette. It touches no encoder state, so frames can be indexed apart from the encoder
 * and handed to add_indexed_frame in order. The encoder opens the stream at its first frame, and
 * finish() must follow the last one. Bytes leave through write_bytes, whose sink_failed_ flag
 * decides the error text.
 */
#include "export/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "image/neuquant.h"

namespace tindrel {

namespace {

// GIF stores widths and heights in 16 bits.
constexpr std::uint32_t kMaxGifSide = 65535;

// Open addressing on the packed colour; 1024 slots hold 256 colours with room to spare.
class ColourTable {
public:
    ColourTable() { keys_.fill(kEmpty); }
    // The index of the colour, adding it when new; -1 when it is new and the table already holds 256.
    int find_or_add(std::uint32_t colour) {
        // Probing goes slot by slot until it meets the colour or an empty slot. It always ends,
        // because at most 256 of the 1024 slots are ever filled.
        std::uint32_t slot = hash(colour);
        for (;;) {
            if (keys_[slot] == colour) return values_[slot];
            if (keys_[slot] == kEmpty) {
                // Tested only after the search has missed, so a colour already in a full table is
                // still found.
                if (count_ == 256) return -1;
                keys_[slot] = colour;
                values_[slot] = static_cast<std::uint8_t>(count_);
                return count_++;
            }
            slot = (slot + 1) & (kSlots - 1);
        }
    }
    int count() const { return count_; }

private:
    static constexpr std::uint32_t kSlots = 1024;
    // Packed colours use 24 bits, so no real colour can equal this marker.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    // Multiplicative hashing: the top 10 of the 32 bits remain, which gives a slot from 0 to 1023.
    // The shift has to change together with kSlots.
    static std::uint32_t hash(std::uint32_t c) { return (c * 2654435761u) >> 22; }
    std::array<std::uint32_t, kSlots> keys_{};
    std::array<std::uint8_t, kSlots> values_{};
    int count_ = 0;
};

// Red goes to the top and alpha is dropped: 255, 128, 0 becomes 0xFF8000. Pixels that differ only
// in alpha therefore share one palette entry.
std::uint32_t pack(const std::uint8_t* p) { return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]; }

// Gives up at the 257th distinct colour and then leaves out partly filled, so the caller has to
// reset it before trying another way.
bool index_exactly(const RgbaImage& image, IndexedFrame& out) {
    ColourTable table;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    out.indices.resize(count);
    const std::uint8_t* p = image.pixels.data();
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint8_t last_index = 0;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        std::uint32_t colour = pack(p);
        // Runs of one colour skip the table. The starting value of last lies outside the 24-bit
        // range, so the first pixel is always looked up.
        if (colour != last) {
            int index = table.find_or_add(colour);
            if (index < 0) return false;
            // Table and palette grow together, so a new colour gets exactly the index of the
            // palette's next free place. Five colours so far means the sixth returns 5 and is
            // appended.
            if (index == static_cast<int>(out.palette.size()))
                out.palette.push_back({p[0], p[1], p[2]});
            last = colour;
            last_index = static_cast<std::uint8_t>(index);
        }
        out.indices[i] = last_index;
    }
    return true;
}

void index_by_network(const RgbaImage& image, IndexedFrame& out) {
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint8_t> rgb(count * 3);
    // NeuQuant is given three bytes per pixel, so the alpha byte is stripped first.
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], &image.pixels[i * 4], 3);
    NeuQuant quant(rgb.data(), count, 1);
    out.palette = quant.palette();
    out.indices.resize(count);
    // Drawings repeat few colours, so remembered answers save most searches.
    constexpr std::uint32_t kCache = 4096;
    std::vector<std::uint32_t> cache_key(kCache, 0xFFFFFFFFu);
    std::vector<std::uint8_t> cache_value(kCache, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgb[i * 3];
        std::uint32_t colour = pack(p);
        // Keeps the top 12 bits, a slot from 0 to 4095, matching kCache. Two colours that fall on
        // the same slot simply replace each other; the full key is compared, so a collision costs
        // a new search but never gives a wrong index.
        std::uint32_t slot = (colour * 2654435761u) >> 20;
        if (cache_key[slot] != colour) {
            cache_key[slot] = colour;
            cache_value[slot] = quant.map(p[0], p[1], p[2]);
        }
        out.indices[i] = cache_value[slot];
    }
}

std::string gif_error_text(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "GIF encoding failed";
}

} // namespace

IndexedFrame index_frame(const RgbaImage& image) {
    IndexedFrame frame;
    if (index_exactly(image, frame)) return frame;
    frame = IndexedFrame{};
    index_by_network(image, frame);
    return frame;
}

std::uint16_t gif_delay_centiseconds(std::uint32_t rate) {
    if (rate == 0) rate = 1;
    // Both divisions round down: a rate of 12 gives 1000 / 12 = 83, then 8 centiseconds, and 24
    // gives 41, then 4.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(1000 / rate / 10, 65535));
}

GifEncoder::GifEncoder(ByteSink sink) : sink_(std::move(sink)) {}

GifEncoder::~GifEncoder() {
    // Only reached with an open stream when finish() was not called. Closing frees giflib's record
    // but still writes through the sink, which is alive because members are destroyed after this
    // body.
    if (gif_) {
        int ignored = 0;
        EGifCloseFile(gif_, &ignored);
    }
}

// giflib treats a count other than size as a write error. Once the sink has refused data it isn't
// called again, so nothing can be written after a gap.
int GifEncoder::write_bytes(GifFileType* gif, const std::uint8_t* data, int size) {
    auto* self = static_cast<GifEncoder*>(gif->UserData);
    if (size <= 0) return 0;
    if (self->sink_failed_ || !self->sink_(data, static_cast<std::size_t>(size))) {
        self->sink_failed_ = true;
        return 0;
    }
    return size;
}

Status GifEncoder::fail(int code) {
    // The sink's failure is the real cause, so it takes precedence over whatever code giflib
    // derived from it.
    if (sink_failed_) return Error{"The GIF file could not be written"};
    return Error{gif_error_text(code)};
}

Status check_gif_frame_size(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return Error{"Cannot encode an empty image as GIF"};
    if (width > kMaxGifSide || height > kMaxGifSide) return Error{"Image too large for GIF"};
    return {};
}

Status GifEncoder::add_frame(const RgbaImage& image, std::uint16_t delay_centiseconds) {
    if (Status size = check_gif_frame_size(image.width, image.height); !size) return size;
    return add_indexed_frame(image.width, image.height, index_frame(image), delay_centiseconds);
}

Status GifEncoder::add_indexed_frame(std::uint32_t width, std::uint32_t height, const IndexedFrame& indexed,
                                     std::uint16_t delay_centiseconds) {
    if (Status size = check_gif_frame_size(width, height); !size) return size;
    // Guards the row copies below, which read width bytes for each of height rows, and the palette
    // size, since an index is one byte.
    if (indexed.indices.size() != std::size_t{width} * height || indexed.palette.empty() ||
        indexed.palette.size() > 256)
        return Error{"The GIF frame does not match its size"};
    if (!started_) {
        int error = 0;
        gif_ = EGifOpen(this, &GifEncoder::write_bytes, &error);
        if (!gif_) return fail(error);
        started_ = true;
        // Has to precede the screen descriptor, which writes the version into the header. The
        // graphics control extension carrying the delay belongs to GIF89a.
        EGifSetGifVersion(gif_, true);
        // The first frame's size becomes the canvas size. No global colour map is given, because
        // each frame brings its own.
        if (EGifPutScreenDesc(gif_, static_cast<int>(width), static_cast<int>(height), 8, 0, nullptr) == GIF_ERROR)
            return fail(gif_->Error);
    }
    // finish() clears gif_ but leaves started_ set, so a late frame ends here instead of opening a
    // second stream.
    if (!gif_) return Error{"The GIF file is already finished"};

    // A colour table's size must be a power of two, at least 2. Five colours give 3 bits and 8
    // entries, the last three black and unused; 256 colours give 8 bits.
    int bits = 1;
    while ((1u << bits) < indexed.palette.size()) ++bits;
    std::vector<GifColorType> colours(std::size_t{1} << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < indexed.palette.size(); ++i)
        colours[i] = GifColorType{indexed.palette[i][0], indexed.palette[i][1], indexed.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    if (!map) return Error{"Not enough memory for the GIF colour table"};

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = delay_centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    // The extension applies to the image that follows it, so it has to be written before the image
    // descriptor.
    int result = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    if (result != GIF_ERROR)
        result = EGifPutImageDesc(gif_, 0, 0, static_cast<int>(width), static_cast<int>(height), false, map);
    // giflib keeps its own copy of the map, so ours is released on success and failure alike,
    // before the result is checked.
    GifFreeMapObject(map);
    if (result == GIF_ERROR) return fail(gif_->Error);
    // The library masks each row in place; it gets a copy, so the frame stays as it was given.
    std::vector<GifPixelType> row(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(row.data(), indexed.indices.data() + static_cast<std::size_t>(y) * width, width);
        if (EGifPutLine(gif_, row.data(), static_cast<int>(width)) == GIF_ERROR)
            return fail(gif_->Error);
    }
    // Catches a refused write that giflib didn't report through its return values; the code 0 is
    // never shown, because fail() looks at the sink first.
    if (sink_failed_) return fail(0);
    return {};
}

Status GifEncoder::finish() {
    if (!gif_) return Error{"The GIF has no frames"};
    int error = 0;
    // The library frees the file record whatever the outcome; the trailer's write is checked through the
    // sink, because the library doesn't look at that result itself.
    int result = EGifCloseFile(gif_, &error);
    // Cleared before the result is checked, so the destructor can't close the freed record again.
    gif_ = nullptr;
    if (result == GIF_ERROR || sink_failed_) return fail(error);
    return {};
}

} // namespace tindrel
