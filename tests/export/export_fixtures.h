/*
 * Supplies repeatable input frames and turns export results into plain values that tests can
 * compare. drawn_frame derives its strokes from the frame number alone, and drawn_frames numbers a
 * run of them from 1. decode_gif loads a file into a GifSource, lets giflib pull the bytes through
 * read_gif_source, and copies what it needs into a DecodedGif before closing the decoder. rgb_of
 * brings a composed image into the same three-byte layout as a decoded frame's pixels, so the two
 * compare directly.
 */
#pragma once
// Drawn frames and a GIF reader for the export tests.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drawing/frame.h"
#include "drawing/raster.h"
#include "image/image.h"
#include "platform/path_text.h"

namespace tindrel::testing {

// A frame with a diagonal black stroke, and optionally red and blue strokes across it, so the frame has
// anti-aliased edges of every ink.
inline BitmapFrame drawn_frame(std::uint64_t number, bool red = false, bool blue = false) {
    BitmapFrame frame = new_bitmap_frame(number);
    // The shift makes neighbouring frames differ but repeats every seven numbers: 1 and 8 both
    // give 0.05. Its largest value, 0.30, moves the black stroke's end from 0.6 to 0.9.
    float shift = static_cast<float>(number % 7) * 0.05f;
    stamp_stroke(frame.black, {{0.1f + shift, 0.1f, 0.01f}, {0.6f + shift, 0.8f, 0.02f}});
    if (red) {
        frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        stamp_stroke(*frame.red, {{0.1f, 0.5f, 0.03f}, {0.9f, 0.4f + shift, 0.03f}});
    }
    if (blue) {
        frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        stamp_stroke(*frame.blue, {{0.5f, 0.05f, 0.04f}, {0.3f + shift, 0.95f, 0.01f}});
    }
    return frame;
}

inline std::vector<BitmapFrame> drawn_frames(std::size_t n, bool red = false, bool blue = false) {
    std::vector<BitmapFrame> frames;
    for (std::size_t i = 0; i < n; ++i) frames.push_back(drawn_frame(i + 1, red, blue));
    return frames;
}

// What a GIF file holds, read back with the GIF library's decoder.
struct DecodedGif {
    int width = 0;
    int height = 0;
    bool global_colour_table = false;
    // Set by any application extension, the kind of block that carries a GIF's loop count; the
    // block's name isn't compared.
    bool loop_extension = false;
    struct Frame {
        int left = 0, top = 0, width = 0, height = 0;
        // The defaults of these three fields mean that the frame had no graphics control block.
        // Transparent starts at -2 because giflib already uses -1 for "no transparent colour".
        int delay = -1;
        int disposal = -1;
        int transparent = -2;
        // Stays 0 when the frame has no table of its own; rgb is then left empty too, with no
        // fallback to the global table.
        int local_table_size = 0;
        std::vector<std::uint8_t> rgb; // the pixels through the frame's own table
    };
    std::vector<Frame> frames;
};

// The file's bytes in memory, handed to the decoder by a reader function: a Windows path is wide and
// giflib opens only narrow names.
struct GifSource {
    std::string bytes;
    // Offset of the next byte to hand out. It never passes bytes.size(), so the subtraction in
    // read_gif_source can't wrap around.
    std::size_t at = 0;
};

inline int read_gif_source(GifFileType* gif, GifByteType* into, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // Near the end the reader gives less than was asked: with 10 bytes, at = 8 and wanted = 5 it
    // copies 2, and the next call returns 0. giflib takes a short read as an error.
    const std::size_t n = std::min(static_cast<std::size_t>(wanted), source->bytes.size() - source->at);
    std::copy_n(source->bytes.data() + source->at, n, into);
    source->at += n;
    return static_cast<int>(n);
}

inline DecodedGif decode_gif(const std::filesystem::path& path) {
    DecodedGif out;
    int error = 0;
    GifSource source;
    {
        std::ifstream in(path, std::ios::binary);
        source.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // giflib keeps the pointer to source as UserData, so source must outlive gif. A file that
    // couldn't be opened leaves bytes empty, and the open fails here.
    GifFileType* gif = DGifOpen(&source, read_gif_source, &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    // A fatal ASSERT needs a function returning void, so the failure is recorded above and an
    // empty result is returned.
    if (!gif) return out;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.global_colour_table = gif->SColorMap != nullptr;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        DecodedGif::Frame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        GraphicsControlBlock gcb{};
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            frame.delay = gcb.DelayTime;
            frame.disposal = gcb.DisposalMode;
            frame.transparent = gcb.TransparentColor;
        }
        // giflib attaches extensions to the image that follows them and keeps those after the last
        // image on the file itself, so both places are searched.
        for (int e = 0; e < image.ExtensionBlockCount; ++e)
            if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) out.loop_extension = true;
        const ColorMapObject* map = image.ImageDesc.ColorMap;
        frame.local_table_size = map ? map->ColorCount : 0;
        if (map && image.RasterBits) {
            std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
            frame.rgb.resize(count * 3);
            for (std::size_t p = 0; p < count; ++p) {
                const GifColorType& c = map->Colors[image.RasterBits[p]];
                frame.rgb[p * 3] = c.Red;
                frame.rgb[p * 3 + 1] = c.Green;
                frame.rgb[p * 3 + 2] = c.Blue;
            }
        }
        out.frames.push_back(std::move(frame));
    }
    for (int e = 0; e < gif->ExtensionBlockCount; ++e)
        if (gif->ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) out.loop_extension = true;
    // Closing frees the saved images and colour tables, so everything returned has been copied out
    // by now.
    DGifCloseFile(gif, &error);
    return out;
}

inline std::vector<std::uint8_t> rgb_of(const RgbaImage& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
    // Steps over four bytes and keeps three, dropping alpha, which decoded frames don't have.
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        rgb.insert(rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
    return rgb;
}

// The names in a folder, sorted (to see left-over temporary files, say).
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(path_bytes(entry.path().filename()));
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tindrel::testing
