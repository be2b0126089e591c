#pragma once
// Small image files and waiting helpers for the reference library, loading and Small build tests and
// the reference benchmarks. Writes straight through the codec libraries, so fixtures don't depend on the
// code under test.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <spng.h>
#include <turbojpeg.h>

#include "reference/loading.h"

namespace tindrel::testing {

struct Rgb {
    std::uint8_t r, g, b;
};

inline bool write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A solid-colour RGBA PNG.
inline bool write_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, Rgb colour) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = colour.r;
        rgba[i + 1] = colour.g;
        rgba[i + 2] = colour.b;
        rgba[i + 3] = 255;
    }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) return false;
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    std::size_t size = 0;
    int error = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    void* buffer = error == 0 ? spng_get_png_buffer(ctx, &size, &error) : nullptr;
    spng_ctx_free(ctx);
    if (!buffer) return false;
    bool written = write_bytes(path, std::string(static_cast<const char*>(buffer), size));
    std::free(buffer);
    return written;
}

// A solid-colour JPEG of quality 75; grainy ramps when `gradient` is set (closer to a photo).
inline bool write_jpeg(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, Rgb colour,
                       bool gradient = false) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
            // Smooth ramps with a little grain, roughly what a photograph costs to code.
            std::uint32_t grain = ((x * 2654435761u) ^ (y * 40503u)) >> 28;
            rgb[i] = gradient ? static_cast<std::uint8_t>(x * 239 / (w ? w : 1) + grain) : colour.r;
            rgb[i + 1] = gradient ? static_cast<std::uint8_t>(y * 239 / (h ? h : 1) + grain) : colour.g;
            rgb[i + 2] = gradient ? static_cast<std::uint8_t>((x + y) * 119 / (w + h ? w + h : 1) + grain) : colour.b;
        }
    tjhandle handle = tjInitCompress();
    if (!handle) return false;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    int error = tjCompress2(handle, rgb.data(), static_cast<int>(w), 0, static_cast<int>(h), TJPF_RGB, &jpeg, &size,
                            TJSAMP_420, 75, 0);
    bool written = error == 0 && write_bytes(path, std::string(reinterpret_cast<const char*>(jpeg), size));
    tjFree(jpeg);
    tjDestroy(handle);
    return written;
}

// ThreadSanitizer runs threaded code five to fifteen times slower, AddressSanitizer two to four times (an
// export of large frames under it, on two busy cores, has outrun the plain limit); the limits below only
// catch hangs.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kWaitLimitScale = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kWaitLimitScale = 4;
#else
inline constexpr int kWaitLimitScale = 1;
#endif

// Waits (bounded) until the condition holds; never asserts anything about how long it took.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto give_up = std::chrono::steady_clock::now() + limit * kWaitLimitScale;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every loader, build and filler thread has ended (so no file is still being written).
inline bool wait_for_reference_threads() {
    return wait_until([] { return reference_threads_running() == 0; });
}

} // namespace tindrel::testing
