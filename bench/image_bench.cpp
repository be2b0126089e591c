// Image decoding and the Small copy and reference cache paths, in milliseconds.
//
//   tindrel_bench --benchmark_filter='Image|Reference|SmallCopy'
//
// With TINDREL_SMALL_BUILD_DIR set (see bench/small_build_vs_vips.sh), SmallBuildFolder also builds the
// Small copies, thumbnails and cache files of every image in that folder on TINDREL_SMALL_BUILD_THREADS
// threads (default 4), once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

#include "image/codecs.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;

// Photo-like content: smooth shapes with fine grain, so the entropy decoder has real work to do.
RgbaImage photo_like(std::uint32_t w, std::uint32_t h) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int grain = static_cast<int>((seed >> 24) % 17) - 8;
            float fx = static_cast<float>(x) / static_cast<float>(w), fy = static_cast<float>(y) / static_cast<float>(h);
            float a = std::sin(fx * 17.0f + std::sin(fy * 9.0f) * 2.0f), b = std::cos(fy * 23.0f - fx * 5.0f);
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(a * 90.0f) + grain, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(110 + static_cast<int>(b * 70.0f) + grain, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(100 + static_cast<int>(a * b * 60.0f) + grain, 0, 255));
            p[3] = 255;
        }
    }
    return image;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One working folder for the whole run: a 6000 x 4000 JPEG at quality 90, its Small copy and the cache.
struct Fixture {
    fs::path dir;
    fs::path large;
    fs::path small_copy;

    Fixture() {
        char pattern[] = "/tmp/tindrel-image-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::current_path(dir);
        fs::create_directories("F");
        large = "F/large.jpg";
        RgbaImage image = photo_like(6000, 4000);
        std::vector<std::uint8_t> rgb = rgba_to_rgb(image);
        write_file(large, encode_jpeg_rgb(rgb.data(), 6000, 4000, 90).value());
        std::string error = build_resized_reference(large, "F/Small", 1024, true).error();
        if (!error.empty()) std::fprintf(stderr, "fixture: %s\n", error.c_str());
        small_copy = "F/Small/large.jpg";
    }
    ~Fixture() {
        std::error_code ec;
        fs::current_path("/tmp", ec);
        fs::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DecodeLargeJpegTo1024(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = decode_image_file(f.large, 1024u);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel("6000x4000 q90 -> 1024x683, reduced DCT scale + triangle");
}
BENCHMARK(BM_DecodeLargeJpegTo1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeLargeJpegFullSize(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = decode_image_file(f.large);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel("6000x4000 q90, full decode for comparison");
}
BENCHMARK(BM_DecodeLargeJpegFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// One image of a Small build: decode, cache PNG, Small copy and thumbnail.
void BM_SmallCopyOfLargeJpeg(benchmark::State& state) {
    Fixture& f = fixture();
    fs::path cached = reference_cache_path(f.large, 1024);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(cached);
        state.ResumeTiming();
        std::string error = build_resized_reference(f.large, "F/Small", 1024, true).error();
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.SetLabel("build_resized_reference, cache miss");
}
BENCHMARK(BM_SmallCopyOfLargeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The synchronous load on the UI thread, both ways it can go.
void BM_ReferenceLoadFromCachedPng(benchmark::State& state) {
    Fixture& f = fixture();
    auto warm = reference_cache_image(f.small_copy, 1024);
    for (auto _ : state) {
        auto image = reference_cache_image(f.small_copy, 1024);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel("1024x683 cache hit: key + PNG decode");
}
BENCHMARK(BM_ReferenceLoadFromCachedPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceLoadFromSmallJpeg(benchmark::State& state) {
    Fixture& f = fixture();
    fs::path cached = reference_cache_path(f.small_copy, 1024);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(cached);
        state.ResumeTiming();
        auto image = reference_cache_image(f.small_copy, 1024);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel("1024x683 cache miss: JPEG decode + cache PNG write");
}
BENCHMARK(BM_ReferenceLoadFromSmallJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a cache hit has to beat: decoding the Small JPEG it stands for, nothing else.
void BM_DecodeSmallJpegOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = decode_image_file(f.small_copy);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel("1024x683 q75 JPEG decode to RGBA");
}
BENCHMARK(BM_DecodeSmallJpegOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cache file's encodings: what the cache writes (fast), what it first wrote (stored) and the
// encoder's own default; with the file's share of the pixels' size.
void BM_EncodeCachePng(benchmark::State& state) {
    Fixture& f = fixture();
    RgbaImage image = decode_image_file(f.small_copy).value();
    const PngCompression modes[] = {PngCompression::Fast, PngCompression::Stored, PngCompression::Default};
    const char* names[] = {"fast", "stored", "default"};
    const auto compression = modes[state.range(0)];
    std::size_t size = 0;
    for (auto _ : state) {
        auto png = encode_png_rgba(image, compression);
        size = png->size();
        if (png) return_scratch(ScratchSlot::Stream, std::move(*png)); // as the cache writer does
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["of_raw"] = static_cast<double>(size) / static_cast<double>(image.pixels.size());
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_EncodeCachePng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole folder through the Small build's converter pool.
void BM_SmallBuildFolder(benchmark::State& state, fs::path folder, unsigned threads) {
    folder = fs::absolute(folder);
    std::vector<fs::path> sources = list_reference_images(folder);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(folder / "Small", ec);
        fs::remove_all(kReferenceCacheFolder, ec);
        fs::create_directories(folder / "Small", ec);
        state.ResumeTiming();
        // The program's own build: its converter pool, queue and progress bookkeeping.
        SmallBuildResult result = prepare_small_folder(folder, 1024, /*build=*/true, /*overwrite=*/false,
                                                       std::nullopt, threads);
        if (!result) state.SkipWithError(result.error().c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["images_per_s"] =
        benchmark::Counter(static_cast<double>(sources.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["images"] = static_cast<double>(sources.size());
    state.counters["threads"] = threads;
}

const bool folder_registered = [] {
    const char* folder = std::getenv("TINDREL_SMALL_BUILD_DIR");
    if (!folder || !*folder) return false;
    const char* t = std::getenv("TINDREL_SMALL_BUILD_THREADS");
    unsigned threads = t && std::atoi(t) > 0 ? static_cast<unsigned>(std::atoi(t)) : 4u;
    benchmark::RegisterBenchmark("SmallBuildFolder", BM_SmallBuildFolder, fs::path(folder), threads)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace
} // namespace tindrel
