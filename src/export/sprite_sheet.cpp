/*
 * Lays frames out on a grid of equal tiles and brings it down to a bounded size while composing
 * one full-width row at a time. plan_sprite_sheet settles columns, rows and output size by
 * arithmetic alone; compose_sprite_sheet then builds the grid rows from top to bottom and either
 * copies them out or feeds them to StreamingResampler. The resampler keeps a running sum for each
 * output row still being filled and turns it into pixels once its last input row has come. Its
 * input rows must be pushed in order, all of them before take.
 */
#include "export/sprite_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "export/compose.h"
#include "platform/numeric.h"

namespace tindrel {

namespace {

constexpr std::uint64_t kFirstLimit = 1600;

std::uint64_t at_least_one(std::uint64_t v) { return v == 0 ? 1 : v; }

// other x (target / side), the factor in single precision, rounded half away from zero, at least 1.
std::uint64_t scaled_side(std::uint64_t other, std::uint64_t target, std::uint64_t side) {
    float factor = static_cast<float>(target) / static_cast<float>(side);
    return at_least_one(round_saturate<std::uint64_t>(static_cast<float>(other) * factor));
}

} // namespace

SheetPlan plan_sprite_sheet(std::uint64_t n, std::uint32_t tw, std::uint32_t th, ExportSheetMode mode,
                            std::uint32_t width_setting, ExportSheetResizeBasis basis) {
    SheetPlan plan;
    plan.layout.tile_width = tw;
    plan.layout.tile_height = th;
    const std::uint64_t w_limit = std::clamp<std::uint32_t>(width_setting, 256, 2000);

    std::uint64_t columns = 0;
    const float root = std::sqrt(static_cast<float>(n));
    switch (mode) {
    // For 10 frames the root is about 3.16: AutoWide gives 4 + 1 = 5 columns and so 2 rows,
    // AutoTall 3 columns and so 4 rows.
    case ExportSheetMode::AutoWide: columns = saturate_cast<std::uint64_t>(std::ceil(root)) + 1; break;
    case ExportSheetMode::AutoTall: columns = saturate_cast<std::uint64_t>(std::floor(root)); break;
    // Whole tiles that fit the limit: 300 wide tiles under 1000 give 3. A tile wider than the
    // limit gives 0, which is raised to 1 below.
    case ExportSheetMode::FixedWidth: columns = tw == 0 ? 1 : w_limit / tw; break;
    }
    // Must come before the row count, which divides by columns. AutoTall with no frames also
    // arrives here with 0.
    columns = at_least_one(columns);
    plan.layout.columns = columns;
    plan.layout.rows = at_least_one((n + columns - 1) / columns);
    plan.grid = SheetSize{std::uint64_t{tw} * columns, std::uint64_t{th} * plan.layout.rows};

    SheetSize size = plan.grid;
    auto resize_to = [&](SheetSize next) {
        size = next;
        plan.resizes.push_back(next);
    };
    // A side of exactly the limit stays; only a larger one is brought down.
    if (mode == ExportSheetMode::AutoTall) {
        if (size.height > kFirstLimit) resize_to({scaled_side(size.width, kFirstLimit, size.height), kFirstLimit});
    } else if (size.width > kFirstLimit) {
        // A 2000 x 1000 grid becomes 1600 x 800, the height being 1000 * (1600 / 2000).
        resize_to({kFirstLimit, scaled_side(size.height, kFirstLimit, size.width)});
    }
    // The width setting caps the height under this basis. Either way it acts on what the first
    // limit left: with a setting of 1000, 1600 x 800 becomes 1000 x 500 by width but stays as it
    // is by height.
    if (basis == ExportSheetResizeBasis::Height) {
        if (size.height > w_limit) resize_to({scaled_side(size.width, w_limit, size.height), w_limit});
    } else if (size.width > w_limit) {
        resize_to({w_limit, scaled_side(size.height, w_limit, size.width)});
    }
    // The limits above may have looked at one side only, so the other can still be too long. Both
    // sides take the same factor here, which keeps the proportions up to rounding.
    const std::uint64_t longer = std::max(size.width, size.height);
    if (longer > kMaxComposedSide) {
        resize_to({scaled_side(size.width, kMaxComposedSide, longer), scaled_side(size.height, kMaxComposedSide, longer)});
    }
    return plan;
}

// Gives the input pixels, and their weights, that make up output pixel j. For 4 pixels shrunk to
// 2, j = 0 has centre 1 and radius 2, so i runs from -1 to 2 with weights 0.25, 0.75, 0.75, 0.25;
// the one at -1 is added to pixel 0, and dividing by 2 leaves 0.5, 0.375, 0.125.
StreamingResampler::Taps StreamingResampler::taps_for(std::uint64_t j, std::uint64_t in_size, std::uint64_t out_size) {
    // The triangle spans one output pixel on either side when shrinking, one input pixel when growing.
    const double ratio = static_cast<double>(in_size) / static_cast<double>(out_size);
    const double radius = std::max(ratio, 1.0);
    const double centre = (static_cast<double>(j) + 0.5) * ratio;
    // Input pixel i has its centre at i + 0.5, hence the half taken off both ends.
    const double lo = std::ceil(centre - radius - 0.5);
    const double hi = std::floor(centre + radius - 0.5);
    // in_size must be at least 1, or the subtraction wraps.
    const double last_index = static_cast<double>(in_size - 1);
    // lo may be negative, and converting such a double to an unsigned type is undefined, so the
    // clamp comes before the cast.
    const auto first = static_cast<std::uint64_t>(std::clamp(lo, 0.0, last_index));
    const auto last = static_cast<std::uint64_t>(std::clamp(hi, 0.0, last_index));
    Taps taps;
    taps.first = first;
    taps.weights.assign(static_cast<std::size_t>(last - first + 1), 0.0f);
    double total = 0.0;
    std::vector<double> weights(taps.weights.size(), 0.0);
    for (double i = lo; i <= hi; i += 1.0) {
        double w = 1.0 - std::fabs(i + 0.5 - centre) / radius;
        if (w <= 0.0) continue;
        // Past the edges the edge pixel repeats.
        auto k = static_cast<std::size_t>(std::clamp(i, 0.0, last_index) - static_cast<double>(first));
        weights[k] += w;
        total += w;
    }
    if (total <= 0.0) {
        // Can't happen for a pixel centre inside the image; keep the nearest pixel all the same.
        weights[0] = 1.0;
        total = 1.0;
    }
    // Weights that sum to 1 keep an evenly coloured area at its value, at the edges too.
    for (std::size_t k = 0; k < weights.size(); ++k) taps.weights[k] = static_cast<float>(weights[k] / total);
    return taps;
}

StreamingResampler::StreamingResampler(std::uint64_t in_width, std::uint64_t in_height, std::uint32_t out_width,
                                       std::uint32_t out_height)
    : in_width_(in_width), in_height_(in_height), out_width_(out_width), out_height_(out_height) {
    out_ = RgbaImage{out_width, out_height, {}};
    out_.pixels.resize(static_cast<std::size_t>(out_width) * out_height * 4);
    column_taps_.reserve(out_width);
    // The horizontal taps are the same for every output row, so they are worked out once; the
    // vertical ones are made as each row opens.
    for (std::uint32_t j = 0; j < out_width; ++j) column_taps_.push_back(taps_for(j, in_width, out_width));
}

// Opens each output row whose first tap is at or before in_row. First taps never go back as rows
// advance, so the search stops at the first row that starts later. Neighbouring rows overlap: with
// 4 rows shrunk to 2, they use input rows 0 to 2 and 1 to 3, and both are open for rows 1 and 2.
void StreamingResampler::open_rows_up_to(std::uint64_t in_row) {
    while (next_out_row_ < out_height_) {
        Taps taps = taps_for(next_out_row_, in_height_, out_height_);
        if (taps.first > in_row) return;
        // The sum stays at input width, because the vertical filter runs first and the horizontal
        // one waits until the row is complete.
        open_.push_back(OpenRow{next_out_row_, std::move(taps), std::vector<float>(in_width_ * 3, 0.0f)});
        ++next_out_row_;
    }
}

void StreamingResampler::push_row(const std::uint8_t* rgb) {
    const std::uint64_t y = next_in_row_++;
    open_rows_up_to(y);
    const std::size_t count = static_cast<std::size_t>(in_width_ * 3);
    for (OpenRow& row : open_) {
        // For y below first this would wrap, but the next test drops the row before k is used as
        // an index.
        const std::uint64_t k = y - row.taps.first;
        if (y < row.taps.first || k >= row.taps.weights.size()) continue;
        const float w = row.taps.weights[static_cast<std::size_t>(k)];
        float* sum = row.sum.data();
        for (std::size_t i = 0; i < count; ++i) sum[i] += w * static_cast<float>(rgb[i]);
    }
    // Rows end in order: a row is done once its last input row has been added.
    while (!open_.empty() && open_.front().taps.first + open_.front().taps.weights.size() - 1 <= y) finish_row();
}

// Runs the horizontal filter over the oldest open row's finished sum and writes its pixels.
// Rounding to bytes happens only here, so the two passes don't add up rounding errors of their
// own.
void StreamingResampler::finish_row() {
    OpenRow& row = open_.front();
    std::uint8_t* out = out_.pixels.data() + static_cast<std::size_t>(row.out_row) * out_width_ * 4;
    for (std::uint32_t j = 0; j < out_width_; ++j, out += 4) {
        const Taps& taps = column_taps_[j];
        const float* src = row.sum.data() + taps.first * 3;
        float r = 0.0f, g = 0.0f, b = 0.0f;
        for (float w : taps.weights) {
            r += w * src[0];
            g += w * src[1];
            b += w * src[2];
            src += 3;
        }
        out[0] = round_saturate<std::uint8_t>(r);
        out[1] = round_saturate<std::uint8_t>(g);
        out[2] = round_saturate<std::uint8_t>(b);
        out[3] = 255;
    }
    // Ends the life of what row refers to, so it comes last. The remaining rows keep their order,
    // which leaves the next one to end at the front.
    open_.erase(open_.begin());
}

// Moves the picture out, so it is to be called once, after the last push_row.
RgbaImage StreamingResampler::take() { return std::move(out_); }

namespace {

// Row y of the full grid: each cell's frame row, white where a cell has no frame (or a frame of another
// size has no pixel).
void grid_row(const std::vector<BitmapFrame>& frames, const SheetLayout& layout, std::uint64_t y,
              std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& scratch) {
    const std::uint64_t tile_row = y / layout.tile_height;
    const auto within = static_cast<std::uint32_t>(y % layout.tile_height);
    const std::size_t cell_bytes = std::size_t{layout.tile_width} * 3;
    for (std::uint64_t c = 0; c < layout.columns; ++c) {
        std::uint8_t* cell = row.data() + c * cell_bytes;
        const std::uint64_t index = tile_row * layout.columns + c;
        if (index >= frames.size()) {
            std::memset(cell, 255, cell_bytes);
            continue;
        }
        const BitmapFrame& frame = frames[static_cast<std::size_t>(index)];
        // A frame of the tile's size fills the cell exactly and can be composed in place.
        if (frame.black.width == layout.tile_width && frame.black.height == layout.tile_height) {
            compose_row_rgb(frame, within, cell);
            continue;
        }
        // A frame of another size sits at the cell's top left, unscaled. White goes in first
        // because a smaller frame leaves part of the cell unwritten.
        std::memset(cell, 255, cell_bytes);
        if (within >= frame.black.height) continue;
        scratch.resize(std::size_t{frame.black.width} * 3);
        compose_row_rgb(frame, within, scratch.data());
        // Copies no more than the cell holds, so a wider frame is cut off at the right instead of
        // running into the next cell. A 50 wide frame in a 64 wide tile copies 150 of 192 bytes.
        std::memcpy(cell, scratch.data(), std::min(cell_bytes, scratch.size()));
    }
}

} // namespace

Result<RgbaImage> compose_sprite_sheet(const std::vector<BitmapFrame>& frames, ExportSheetMode mode,
                                       std::uint32_t width_setting, ExportSheetResizeBasis basis) {
    if (frames.empty()) return Error{"There are no frames to preview"};
    // The first frame sets the tile size for the whole sheet.
    const std::uint32_t tw = frames.front().black.width;
    const std::uint32_t th = frames.front().black.height;
    // grid_row divides by the tile height, so an empty tile has to be turned away before any row
    // is composed.
    if (tw == 0 || th == 0) return Error{"The frames have no pixels"};
    const SheetPlan plan = plan_sprite_sheet(frames.size(), tw, th, mode, width_setting, basis);
    const SheetSize out = plan.output();
    try {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(plan.grid.width * 3));
        std::vector<std::uint8_t> scratch;
        // With the size unchanged the rows are copied without filtering, adding only an opaque
        // alpha.
        if (out == plan.grid) {
            RgbaImage image{static_cast<std::uint32_t>(out.width), static_cast<std::uint32_t>(out.height), {}};
            image.pixels.resize(static_cast<std::size_t>(out.width * out.height * 4));
            std::uint8_t* dst = image.pixels.data();
            for (std::uint64_t y = 0; y < plan.grid.height; ++y) {
                grid_row(frames, plan.layout, y, row, scratch);
                for (std::size_t x = 0; x < out.width; ++x, dst += 4) {
                    dst[0] = row[x * 3];
                    dst[1] = row[x * 3 + 1];
                    dst[2] = row[x * 3 + 2];
                    dst[3] = 255;
                }
            }
            return image;
        }
        StreamingResampler resampler(plan.grid.width, plan.grid.height, static_cast<std::uint32_t>(out.width),
                                     static_cast<std::uint32_t>(out.height));
        for (std::uint64_t y = 0; y < plan.grid.height; ++y) {
            grid_row(frames, plan.layout, y, row, scratch);
            resampler.push_row(row.data());
        }
        return resampler.take();
    } catch (const std::bad_alloc&) {
        // Covers the row buffers, the output picture and the resampler's sums, which are all
        // allocated inside the try.
        return Error{"Not enough memory for the sprite sheet"};
    }
}

} // namespace tindrel
