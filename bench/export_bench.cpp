// Export: GIF encoding per frame, the JPG sequence and sprite sheets, in milliseconds, with peak memory.
//
//   tindrel_bench --benchmark_filter='Export'
//
// Run each benchmark in its own process (bench/export_vs_imagemagick.sh does) for a peak_rss_MB that
// belongs to it alone. With TINDREL_EXPORT_FRAMES_DIR set, ExportGifFrames also writes the composed frames
// as PNG files and its GIF into that folder, for the side-by-side run with ImageMagick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>

#include "drawing/raster.h"
#include "export/compose.h"
#include "export/export.h"
#include "export/gif.h"
#include "export/sprite_sheet.h"
#include "image/codecs.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;

// A croquis-like drawing: many strokes of varied width across the canvas in each ink that is on.
BitmapFrame sketch(std::uint64_t number, bool colours) {
    BitmapFrame frame = new_bitmap_frame(number);
    std::mt19937 rng(static_cast<std::uint32_t>(number * 7919));
    std::uniform_real_distribution<float> pos(0.05f, 0.95f), size(0.002f, 0.02f), step(-0.08f, 0.08f);
    auto strokes = [&](BitmapLayer& layer, int count) {
        for (int s = 0; s < count; ++s) {
            std::vector<StrokePoint> points;
            float x = pos(rng), y = pos(rng), w = size(rng);
            for (int p = 0; p < 12; ++p) {
                points.push_back({x, y, w});
                x = std::clamp(x + step(rng), 0.0f, 1.0f);
                y = std::clamp(y + step(rng), 0.0f, 1.0f);
            }
            stamp_stroke(layer, points);
        }
    };
    strokes(frame.black, 60);
    if (colours) {
        frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        strokes(*frame.red, 20);
        strokes(*frame.blue, 20);
    }
    return frame;
}

const std::vector<BitmapFrame>& frames(std::size_t n, bool colours) {
    static std::vector<BitmapFrame> cache[2];
    auto& list = cache[colours ? 1 : 0];
    while (list.size() < n) list.push_back(sketch(list.size() + 1, colours));
    static std::vector<BitmapFrame> view;
    view.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
    return view;
}

void peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

fs::path scratch_dir() {
    fs::path dir = fs::temp_directory_path() / "tindrel-export-bench";
    fs::create_directories(dir);
    return dir;
}

// 24 frames composed and encoded into one GIF file, as the export writes it; time per frame. Args: scale
// percent, inks (0 black only, 1 black, red and blue), threads reducing frames (0: one per processor).
void ExportGifFrames(benchmark::State& state) {
    const auto scale = static_cast<std::uint32_t>(state.range(0));
    const bool colours = state.range(1) != 0;
    const auto threads = static_cast<unsigned>(state.range(2));
    const std::vector<BitmapFrame> list = frames(24, colours);
    const char* out = std::getenv("TINDREL_EXPORT_FRAMES_DIR");
    const fs::path dir = out ? fs::path(out) / ("s" + std::to_string(scale) + (colours ? "_colour" : "_black"))
                             : scratch_dir();
    fs::create_directories(dir);
    ExportJob job;
    job.frames = &list;
    job.path = dir / (threads == 1 ? "tindrel_serial.gif" : "tindrel.gif");
    job.scale_percent = scale;
    job.format = ExportFormat::Gif;
    job.gif_rate = 12;
    job.gif_threads = threads;
    for (auto _ : state)
        if (!export_frames(job)) state.SkipWithError("export failed");
    state.counters["ms_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 24.0 / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["file_KB"] = static_cast<double>(fs::file_size(job.path)) / 1024.0;
    if (out && threads != 1) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto png = encode_png_rgba(compose_frame_image(list[i], scale), PngCompression::Default);
            const auto& data = *png;
            char name[32];
            std::snprintf(name, sizeof name, "f%03zu.png", i);
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
    }
    peak_memory(state);
}
BENCHMARK(ExportGifFrames)
    ->Args({100, 1, 0})
    ->Args({50, 1, 0})
    ->Args({100, 0, 0})
    ->Args({50, 0, 0})
    ->Args({100, 1, 1})
    ->Args({50, 1, 1})
    ->Args({100, 0, 1})
    ->Args({50, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Where the GIF time goes: the quantiser alone on one composed three-ink frame.
void ExportGifIndexFrame(benchmark::State& state) {
    const auto scale = static_cast<std::uint32_t>(state.range(0));
    RgbaImage image = compose_frame_image(frames(1, true)[0], scale);
    for (auto _ : state) benchmark::DoNotOptimize(index_frame(image));
}
BENCHMARK(ExportGifIndexFrame)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

void ExportComposeFrame(benchmark::State& state) {
    const auto scale = static_cast<std::uint32_t>(state.range(0));
    const BitmapFrame& frame = frames(1, true)[0];
    for (auto _ : state) benchmark::DoNotOptimize(compose_frame_image(frame, scale));
}
BENCHMARK(ExportComposeFrame)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

// 200 frames written to disk in each format at the default scales (JPG 100%, GIF 50%). Args: format
// (0 JPG sequence, 1 GIF, 2 sprite sheet), inks.
void Export200Frames(benchmark::State& state) {
    const auto format = static_cast<ExportFormat>(state.range(0));
    const bool colours = state.range(1) != 0;
    const std::vector<BitmapFrame> list = frames(200, colours);
    const fs::path dir = scratch_dir();
    ExportJob job;
    job.frames = &list;
    job.format = format;
    job.scale_percent = format == ExportFormat::Gif ? 50 : 100;
    job.path = dir / (format == ExportFormat::JpgSequence ? "seq" : format == ExportFormat::Gif ? "a.gif" : "s.jpg");
    for (auto _ : state) {
        Result<fs::path> result = export_frames(job);
        if (!result) state.SkipWithError(result.error().c_str());
    }
    peak_memory(state);
    fs::remove_all(dir);
}
BENCHMARK(Export200Frames)
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Sprite sheets of n frames with the default settings (landscape, 1600 wide).
void ExportSpriteSheet(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<BitmapFrame> list = frames(n, true);
    for (auto _ : state) {
        Result<RgbaImage> sheet = compose_sprite_sheet(list, ExportSheetMode::AutoWide, 1600, ExportSheetResizeBasis::Width);
        if (!sheet) state.SkipWithError(sheet.error().c_str());
        benchmark::DoNotOptimize(sheet);
    }
    peak_memory(state);
}
BENCHMARK(ExportSpriteSheet)->Arg(1)->Arg(16)->Arg(49)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tindrel
