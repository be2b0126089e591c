#pragma once
// Animated GIF writing: each frame gets a colour table of its own (exact when the frame has at most 256
// colours, learned by NeuQuant otherwise), is disposed to the background after its delay, and the file
// has no looping extension.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/result.h"

typedef struct GifFileType GifFileType;

namespace tindrel {

// Where encoded bytes go. write returns false when they could not all be written.
using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// A frame reduced to at most 256 colours: the palette and one index per pixel.
struct IndexedFrame {
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> indices;
};
// The frame's own colours when there are at most 256 of them (in order of first appearance), else a
// NeuQuant palette learned from every pixel with each pixel mapped to its nearest entry.
IndexedFrame index_frame(const RgbaImage& image);

// Fails, with the text to show, when an image of this size can't be a GIF frame.
Status check_gif_frame_size(std::uint32_t width, std::uint32_t height);

// Delay of a frame at this rate, in hundredths of a second: the whole milliseconds of 1 / rate seconds
// divided by 10, rounded down. A rate of 0 counts as 1.
std::uint16_t gif_delay_centiseconds(std::uint32_t rate);

class GifEncoder {
public:
    explicit GifEncoder(ByteSink sink);
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // The first frame also sets the size of the picture.
    Status add_frame(const RgbaImage& image, std::uint16_t delay_centiseconds);
    // The same for a frame already reduced by index_frame (which may run on any thread, frames side by
    // side): the bytes written are those add_frame writes for the image.
    Status add_indexed_frame(std::uint32_t width, std::uint32_t height, const IndexedFrame& frame,
                             std::uint16_t delay_centiseconds);
    // Writes the trailer. Any failure of the sink, here or before, is reported.
    Status finish();

private:
    Status fail(int code);
    ByteSink sink_;
    GifFileType* gif_ = nullptr;
    bool sink_failed_ = false;
    bool started_ = false;
    static int write_bytes(GifFileType* gif, const std::uint8_t* data, int size);
};

} // namespace tindrel
