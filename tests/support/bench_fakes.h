#pragma once
// Services for benchmarks: a texture store that keeps nothing but a count of the pixels handed to it,
// and a repaint sink.
#include <benchmark/benchmark.h>

#include "platform/services.h"

namespace tindrel::testing {

class CountingStore final : public TextureStore {
public:
    TextureHandle create(std::string_view, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba,
                         TextureFilter) override {
        benchmark::DoNotOptimize(rgba);
        pixels += static_cast<std::uint64_t>(w) * h;
        return TextureHandle(this, next++, nullptr, w, h);
    }
    Status update(const TextureHandle&, std::uint32_t, std::uint32_t, std::uint32_t w, std::uint32_t h,
                  const std::uint8_t* rgba) override {
        benchmark::DoNotOptimize(rgba);
        pixels += static_cast<std::uint64_t>(w) * h;
        return {};
    }
    std::uint64_t pixels = 0;
    std::uint64_t next = 1;

protected:
    void release(std::uint64_t) override {}
};

class NullRepaint final : public Repaint {
public:
    void request_after(std::chrono::milliseconds) override {}
};

} // namespace tindrel::testing
