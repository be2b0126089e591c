#include <gtest/gtest.h>

#include <turbojpeg.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "image/codecs.h"
#include "image/image_fixtures.h"
#include "platform/memory_budget.h"
#include "reference/small_build.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::gradient_image;
using testing::write_bytes;

constexpr std::uint64_t MiB = 1024 * 1024;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* kind, const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(kind, kind + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_u32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A PNG of black pixels: a few kilobytes on disk, width x height x 4 bytes decoded.
std::vector<std::uint8_t> png_bomb(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(1 + 4 * width) * height, 0);
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> jpeg_of(const RgbaImage& image, int flags) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0, static_cast<int>(image.height),
                TJPF_RGBA, &out, &size, TJSAMP_420, 80, flags);
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

std::uint64_t need_of(const fs::path& path, std::optional<std::uint32_t> max_dim) {
    Result<RegularFile> opened = RegularFile::open(path, kMaxImageFileBytes);
    EXPECT_TRUE(opened) << path;
    if (!opened) return 0;
    return decode_memory_need(*image_format_for_path(path), *opened, max_dim);
}

TEST(MemoryBudget, WaitsForRoomAndLetsAnOversizedRequestRunAlone) {
    MemoryBudget budget(100);
    auto a = budget.acquire(60);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto b = budget.acquire(50);
        got = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got.load()); // 60 + 50 > 100
    a.release();
    waiter.join();
    EXPECT_TRUE(got.load());

    auto small = budget.acquire(10);
    std::atomic<bool> huge_ran{false};
    std::thread huge([&] {
        auto all = budget.acquire(1000);
        EXPECT_EQ(budget.held(), 100u); // counted as the whole budget, and nobody else holds anything
        huge_ran = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(huge_ran.load());
    small = MemoryBudget::Reservation();
    huge.join();
    EXPECT_TRUE(huge_ran.load());
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_EQ(budget.peak(), 100u);
}

TEST(MemoryBudget, KeptMemoryNeverStandsInTheWayOfWork) {
    MemoryBudget budget(100);
    auto kept = budget.try_acquire(70);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(budget.try_acquire(40)); // no room, and try never waits
    std::atomic<int> reclaims{0};
    budget.set_reclaimer([&] {
        ++reclaims;
        kept.reset();
    });
    // Would wait for ever if the kept bytes were not let go.
    auto work = budget.acquire(60);
    EXPECT_EQ(reclaims.load(), 1);
    EXPECT_EQ(budget.held(), 60u);

    // Nothing is put aside while someone waits, even where it would fit.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto more = budget.acquire(50);
        got = true;
    });
    while (reclaims.load() < 2) std::this_thread::yield(); // the waiter counts itself before it reclaims
    EXPECT_FALSE(budget.try_acquire(10)); // 60 + 10 fits, but the waiter comes first
    work.release();
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(budget.held(), 0u);
}

// Buffers kept between decodes hold their bytes of the decode budget, so what converters keep for reuse
// is bounded by the budget whatever the number of threads, and a decode that needs the room gets it.
TEST(DecodeMemoryBudget, ReusedBuffersAreKeptInsideTheBudget) {
    MemoryBudget& budget = decode_memory_budget();
    const std::uint64_t capacity = budget.capacity();
    drop_scratch();
    ASSERT_EQ(budget.held(), 0u);
    budget.set_capacity(10 * MiB);

    return_scratch(ScratchSlot::Pixels, std::vector<std::uint8_t>(4 * MiB));
    return_scratch(ScratchSlot::Pixels, std::vector<std::uint8_t>(4 * MiB));
    EXPECT_EQ(scratch_kept_bytes(), 8 * MiB);
    EXPECT_EQ(budget.held(), 8 * MiB);
    return_scratch(ScratchSlot::Pixels, std::vector<std::uint8_t>(4 * MiB)); // no room: freed
    EXPECT_EQ(scratch_kept_bytes(), 8 * MiB);

    // Taken back only within the sizes asked for; the taker's own reservation counts it from then on.
    EXPECT_TRUE(take_scratch(ScratchSlot::Pixels, 5 * MiB, 6 * MiB).empty());
    EXPECT_TRUE(take_scratch(ScratchSlot::Result, 3 * MiB, 4 * MiB).empty());
    std::vector<std::uint8_t> taken = take_scratch(ScratchSlot::Pixels, 3 * MiB, 4 * MiB);
    EXPECT_EQ(taken.capacity(), 4 * MiB);
    EXPECT_EQ(budget.held(), 4 * MiB);

    // A request for more than is free lets the kept buffer go instead of waiting for it.
    {
        auto big = budget.acquire(9 * MiB);
        EXPECT_EQ(scratch_kept_bytes(), 0u);
    }
    EXPECT_EQ(budget.held(), 0u);
    budget.set_capacity(capacity);
}

// Many converters over images of one size: the most held at once, counting the kept buffers, stays
// within the budget with 2 converters and with 16; afterwards only the kept buffers are held.
TEST(DecodeMemoryBudget, ConvertersKeepNoMoreThanTheBudgetWhateverTheirNumber) {
    TempDir dir;
    const std::vector<std::uint8_t> photo = jpeg_of(gradient_image(1600, 1200), 0);
    fs::create_directories("F");
    for (int i = 0; i < 24; ++i) write_bytes("F/p" + std::to_string(i) + ".jpg", photo);

    MemoryBudget& budget = decode_memory_budget();
    const std::uint64_t capacity = budget.capacity();
    for (unsigned converters : {2u, 16u}) {
        drop_scratch();
        budget.set_capacity(48 * MiB);
        budget.reset_peak();
        SmallBuildResult result = prepare_small_folder("F", 1024, true, true, std::nullopt, converters);
        EXPECT_TRUE(result.ok()) << converters << ": " << result.error();
        EXPECT_LE(budget.peak(), 48 * MiB) << converters;
        EXPECT_EQ(budget.held(), scratch_kept_bytes()) << converters;
        EXPECT_GT(scratch_kept_bytes(), 0u) << converters;
    }
    drop_scratch();
    EXPECT_EQ(budget.held(), 0u);
    budget.set_capacity(capacity);
}

// What a decode is charged comes from the header alone, and covers what the decoder allocates.
TEST(DecodeMemoryNeed, FollowsTheHeaderNotTheFileSize) {
    TempDir dir;
    write_bytes("bomb.png", png_bomb(3000, 2000));
    EXPECT_LT(fs::file_size("bomb.png"), 64 * 1024u);
    const std::uint64_t bomb = need_of("bomb.png", 1024);
    EXPECT_GE(bomb, 3000ull * 2000 * 4);
    EXPECT_LE(bomb, 3000ull * 2000 * 4 + 20 * MiB);

    // A baseline JPEG decodes at a reduced scale when it is scaled down anyway; a progressive one holds
    // every coefficient of the full size besides.
    RgbaImage photo = gradient_image(2400, 1600);
    write_bytes("baseline.jpg", jpeg_of(photo, 0));
    write_bytes("progressive.jpg", jpeg_of(photo, TJFLAG_PROGRESSIVE));
    const std::uint64_t baseline_full = need_of("baseline.jpg", std::nullopt);
    const std::uint64_t baseline_small = need_of("baseline.jpg", 512);
    const std::uint64_t progressive_small = need_of("progressive.jpg", 512);
    EXPECT_GE(baseline_full, 2400ull * 1600 * 4);
    EXPECT_LT(baseline_small, baseline_full / 2);
    // 4:2:0: 1.5 blocks of 128 bytes per 64 pixels.
    EXPECT_GE(progressive_small + fs::file_size("baseline.jpg"), baseline_small + 2400ull * 1600 * 3);

    // Headers that can't be read ahead are charged as the largest image there may be.
    write_bytes("garbage.jpg", std::vector<std::uint8_t>(100, 0x42));
    write_bytes("png_inside.jpg", png_bomb(10, 10));
    write_bytes("empty.png", {});
    for (const char* name : {"garbage.jpg", "png_inside.jpg", "empty.png"})
        EXPECT_GE(need_of(name, 1024), kMaxImagePixels * 4) << name;
}

// Eight converters given eight PNG bombs used to hold eight decoded images at once; with the budget
// they take turns, and every image is still converted.
TEST(DecodeMemoryBudget, BoundsWhatManyConvertersHoldAtOnce) {
    TempDir dir;
    const std::vector<std::uint8_t> bomb = png_bomb(2000, 2000); // 16 MB decoded
    fs::create_directories("F");
    for (int i = 0; i < 8; ++i) write_bytes("F/bomb" + std::to_string(i) + ".png", bomb);

    MemoryBudget& budget = decode_memory_budget();
    const std::uint64_t capacity = budget.capacity();
    // Buffers that earlier decodes in this process keep for reuse were held under the larger budget; a
    // request for all of it has them let go first, so the peak below is this build's alone.
    budget.acquire(capacity).release();
    budget.set_capacity(40 * MiB);
    budget.reset_peak();
    SmallBuildResult result = prepare_small_folder("F", 1024, true, false, std::nullopt, 8);
    const std::uint64_t peak = budget.peak();
    budget.set_capacity(capacity);

    EXPECT_TRUE(result.ok()) << result.error();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(fs::exists("F/Small/_thumbs/bomb" + std::to_string(i) + ".jpg")) << i;
    EXPECT_LE(peak, 40 * MiB);
    EXPECT_GE(peak, 16 * MiB);
}

} // namespace
} // namespace tindrel
