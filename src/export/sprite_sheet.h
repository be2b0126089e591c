#pragma once
// The sprite sheet: every frame on one grid, scaled down to the configured size.
#include <cstdint>
#include <vector>

#include "drawing/frame.h"
#include "image/image.h"
#include "platform/result.h"
#include "settings/enums.h"

namespace tindrel {

struct SheetSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const SheetSize&) const = default;
};

struct SheetLayout {
    std::uint64_t columns = 1;
    std::uint64_t rows = 1;
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
};

// Everything about a sheet except its pixels: the grid, its full size, and the size after each of the
// resizes that apply (the first limit, the basis, the final cap), in that order. All in 64 bits, so no
// frame count can wrap a size around.
struct SheetPlan {
    SheetLayout layout;
    SheetSize grid;
    std::vector<SheetSize> resizes;
    SheetSize output() const { return resizes.empty() ? grid : resizes.back(); }
};

// The width setting is limited to 256..2000 here.
SheetPlan plan_sprite_sheet(std::uint64_t frame_count, std::uint32_t tile_width, std::uint32_t tile_height,
                            ExportSheetMode mode, std::uint32_t width_setting, ExportSheetResizeBasis basis);

// The sheet of the frames as an opaque RGBA image of plan_sprite_sheet's output size. The grid is never
// held at full size: its rows are composed one at a time straight from the layers and resampled (triangle
// filter) to the output size as they come, so memory stays that of the output whatever the frame count.
// The chain of resizes is done as one resize to the final size.
Result<RgbaImage> compose_sprite_sheet(const std::vector<BitmapFrame>& frames, ExportSheetMode mode,
                                       std::uint32_t width_setting, ExportSheetResizeBasis basis);

// Triangle-filter resampling of a picture handed over row by row, top to bottom, never held whole.
// Rows are RGB bytes; the output is opaque RGBA. Exposed for tests against the whole-image resize.
class StreamingResampler {
public:
    StreamingResampler(std::uint64_t in_width, std::uint64_t in_height, std::uint32_t out_width,
                       std::uint32_t out_height);
    // The next input row (in_width x 3 bytes).
    void push_row(const std::uint8_t* rgb);
    // Valid once every input row has been pushed.
    RgbaImage take();

private:
    struct Taps {
        std::uint64_t first = 0;
        std::vector<float> weights;
    };
    static Taps taps_for(std::uint64_t out_index, std::uint64_t in_size, std::uint64_t out_size);
    void open_rows_up_to(std::uint64_t in_row);
    void finish_row();

    std::uint64_t in_width_, in_height_;
    std::uint32_t out_width_, out_height_;
    std::vector<Taps> column_taps_;
    struct OpenRow {
        std::uint64_t out_row;
        Taps taps;
        std::vector<float> sum; // in_width x 3
    };
    std::vector<OpenRow> open_;
    std::uint64_t next_out_row_ = 0;
    std::uint64_t next_in_row_ = 0;
    RgbaImage out_;
};

} // namespace tindrel
