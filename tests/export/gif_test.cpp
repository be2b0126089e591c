/*
 * Tests the GIF side of export: the delay arithmetic, the choice of palette, and the encoder's
 * output and error reports. GifEncoder passes its bytes to a sink callback; a caller adds the
 * frames one by one and then calls finish, which writes the end of the file. index_frame gives
 * each image a palette and one index per pixel, exact for up to 256 colours and learned by
 * NeuQuant beyond that. Round trips go through write_gif and decode_gif, while the failure tests
 * use sinks that count, refuse or discard bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "export/compose.h"
#include "export/gif.h"
#include "export/export_fixtures.h"
#include "image/neuquant.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::decode_gif;
using testing::DecodedGif;
using testing::drawn_frame;

// Encodes the images into a file through a sink that keeps everything.
void write_gif(const std::filesystem::path& path, const std::vector<RgbaImage>& images, std::uint16_t delay) {
    // Declared outside the encoder's block because the sink appends to it by reference for as long
    // as the encoder lives.
    std::vector<std::uint8_t> bytes;
    {
        GifEncoder encoder([&](const std::uint8_t* data, std::size_t size) {
            bytes.insert(bytes.end(), data, data + size);
            return true;
        });
        // A failed ASSERT leaves only write_gif, before any file is written; the calling test
        // carries on and meets the missing file in decode_gif.
        for (const RgbaImage& image : images) ASSERT_TRUE(encoder.add_frame(image, delay));
        ASSERT_TRUE(encoder.finish());
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

class GifTest : public ::testing::Test {
protected:
    testing::TempDir temp;
    // Members are initialised in the order they are declared, so temp must stay above dir.
    std::filesystem::path dir = temp.path();
};

TEST(GifDelay, IsWholeMillisecondsDividedByTenRoundedDown) {
    // Rate 0 counts as 1. Rate 6 gives 1000 / 6 = 166 ms and so 16 hundredths of a second; rate
    // 200 gives 5 ms, which rounds down to 0.
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {0, 100}, {1, 100}, {4, 25}, {5, 20}, {6, 16}, {7, 14}, {8, 12}, {9, 11}, {10, 10}, {11, 9}, {12, 8},
        {13, 7},  {14, 7},  {15, 6}, {16, 6}, {17, 5}, {20, 5}, {21, 4}, {24, 4}, {200, 0}};
    for (auto [rate, delay] : cases) EXPECT_EQ(gif_delay_centiseconds(rate), delay) << rate;
    // Rounding down twice gives the same result as rounding down once, so 100 / rate is a valid
    // cross-check for the two divisions.
    for (std::uint32_t rate = 1; rate <= 100; ++rate) EXPECT_EQ(gif_delay_centiseconds(rate), 100 / rate) << rate;
}

TEST_F(GifTest, BlackOnlyFramesComeBackBitExactWithTheirOwnTables) {
    std::vector<RgbaImage> images;
    // Black ink alone composes to greys, at most 256 of them even after scaling. The palette is
    // therefore exact, and the pixels can be compared without tolerance.
    for (std::uint64_t n = 1; n <= 3; ++n) images.push_back(compose_frame_image(drawn_frame(n), 50));
    images.push_back(compose_frame_image(new_bitmap_frame(4), 50)); // an empty frame: white alone
    write_gif(dir / "a.gif", images, 8);

    DecodedGif gif = decode_gif(dir / "a.gif");
    EXPECT_EQ(gif.width, 540);
    EXPECT_EQ(gif.height, 720);
    EXPECT_FALSE(gif.global_colour_table);
    EXPECT_FALSE(gif.loop_extension);
    ASSERT_EQ(gif.frames.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& frame = gif.frames[i];
        EXPECT_EQ(frame.left, 0);
        EXPECT_EQ(frame.top, 0);
        EXPECT_EQ(frame.width, 540);
        EXPECT_EQ(frame.height, 720);
        EXPECT_EQ(frame.delay, 8);
        EXPECT_EQ(frame.disposal, DISPOSE_BACKGROUND);
        EXPECT_EQ(frame.transparent, NO_TRANSPARENT_COLOR);
        EXPECT_GT(frame.local_table_size, 0);
        EXPECT_TRUE(frame.rgb == testing::rgb_of(images[i])) << "frame " << i;
    }
    EXPECT_EQ(gif.frames[3].local_table_size, 2); // one colour still needs a table of two
}

TEST(GifIndexing, ExactUpTo256ColoursThenLearned) {
    // 256 distinct colours and a repeat of the first: exact. A 257th colour: a learned palette.
    RgbaImage image{257, 1, std::vector<std::uint8_t>(257 * 4, 255)};
    // Colour x is (x, 255 - x, 7), which gives 256 distinct ones. Pixel 256 wraps round to (0,
    // 255, 7), the same as pixel 0, and must share its index.
    for (std::uint32_t x = 0; x < 257; ++x) {
        image.pixels[x * 4] = static_cast<std::uint8_t>(x % 256);
        image.pixels[x * 4 + 1] = static_cast<std::uint8_t>(255 - x % 256);
        image.pixels[x * 4 + 2] = 7;
    }
    IndexedFrame exact = index_frame(image);
    ASSERT_EQ(exact.palette.size(), 256u);
    EXPECT_EQ(exact.indices[256], exact.indices[0]);
    for (std::size_t i = 0; i < exact.indices.size(); ++i) {
        const auto& c = exact.palette[exact.indices[i]];
        ASSERT_EQ(c[0], image.pixels[i * 4]);
        ASSERT_EQ(c[1], image.pixels[i * 4 + 1]);
        ASSERT_EQ(c[2], image.pixels[i * 4 + 2]);
    }
    // Changing one blue byte from 7 to 8 turns the repeated pixel into a 257th colour, just past
    // the limit for an exact palette.
    image.pixels[256 * 4 + 2] = 8;
    IndexedFrame learned = index_frame(image);
    EXPECT_EQ(learned.palette.size(), 256u);
    EXPECT_EQ(learned.indices.size(), 257u);
}

TEST(GifIndexing, LearnedPaletteKeepsTheInksOfAColourFrame) {
    RgbaImage image = compose_frame_image(drawn_frame(2, true, true), 50);
    std::set<std::uint32_t> colours;
    // Packs red, green and blue into one 24-bit key, so that the set counts distinct colours and
    // ignores alpha.
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        colours.insert(std::uint32_t{image.pixels[i]} << 16 | std::uint32_t{image.pixels[i + 1]} << 8 | image.pixels[i + 2]);
    ASSERT_GT(colours.size(), 256u) << "the fixture should need quantising";
    IndexedFrame indexed = index_frame(image);
    ASSERT_EQ(indexed.palette.size(), 256u);
    // The colours that cover most of the picture come through nearly exactly.
    auto nearest = [&](int r, int g, int b) {
        // Starts above any possible distance, since three channels differ by at most 3 * 255 =
        // 765.
        int best = 1 << 30;
        for (const auto& c : indexed.palette) best = std::min(best, std::abs(c[0] - r) + std::abs(c[1] - g) + std::abs(c[2] - b));
        return best;
    };
    EXPECT_LE(nearest(255, 255, 255), 3);
    EXPECT_LE(nearest(0, 0, 0), 6);
    EXPECT_LE(nearest(255, 0, 0), 6);
    EXPECT_LE(nearest(0, 0, 255), 6);
    // Every pixel maps to its nearest palette entry.
    NeuQuant direct(testing::rgb_of(image).data(), std::size_t{image.width} * image.height, 1);
    // index_frame must yield the very palette that NeuQuant learns from the same pixels, so
    // learning has to give the same result on each run.
    EXPECT_EQ(direct.palette(), indexed.palette);
    // Looks at one pixel in 97, about 4000 of the 388,800, because each check searches the whole
    // palette.
    for (std::size_t i = 0; i < indexed.indices.size(); i += 97) {
        const std::uint8_t* p = &image.pixels[i * 4];
        const auto& mapped = indexed.palette[indexed.indices[i]];
        int dist = std::abs(mapped[0] - p[0]) + std::abs(mapped[1] - p[1]) + std::abs(mapped[2] - p[2]);
        // Compares distances rather than indices, since two palette entries can be equally near.
        ASSERT_EQ(dist, nearest(p[0], p[1], p[2])) << i;
    }
}

TEST(GifEncoderFailures, AFailingSinkIsReportedWhereverItFails) {
    std::vector<RgbaImage> images = {compose_frame_image(drawn_frame(1), 10), compose_frame_image(drawn_frame(2), 10)};
    // Count what a whole file takes, then fail at every interesting point: the header, the middle of a
    // frame, and the last byte (the trailer, written when the file is finished).
    std::size_t total = 0;
    {
        GifEncoder counter([&](const std::uint8_t*, std::size_t size) {
            total += size;
            return true;
        });
        for (const RgbaImage& image : images) ASSERT_TRUE(counter.add_frame(image, 8));
        ASSERT_TRUE(counter.finish());
    }
    ASSERT_GT(total, 100u);
    // Limit 0 refuses the first byte, 5 falls inside the six-byte GIF signature, and total - 1
    // lets everything through except the last write.
    for (std::size_t limit : {std::size_t{0}, std::size_t{5}, total / 2, total - 1}) {
        std::size_t written = 0;
        GifEncoder encoder([&](const std::uint8_t*, std::size_t size) {
            // A piece that would cross the limit is refused whole, and only accepted pieces are
            // counted.
            if (written + size > limit) return false;
            written += size;
            return true;
        });
        bool ok = true;
        for (const RgbaImage& image : images) ok = ok && encoder.add_frame(image, 8).ok();
        Status finished = ok ? encoder.finish() : Status(Error{"stopped"});
        EXPECT_FALSE(finished.ok()) << "limit " << limit;
    }
}

TEST(GifEncoderFailures, FramesBeyondTheFormatOrEmptyAreErrors) {
    // This sink accepts everything, so the errors below come from the encoder's own checks and not
    // from writing.
    GifEncoder encoder([](const std::uint8_t*, std::size_t) { return true; });
    RgbaImage empty{0, 0, {}};
    EXPECT_FALSE(encoder.add_frame(empty, 8));
    // GIF stores width and height in 16 bits, so 65535 is the largest side and 70000 can't be
    // expressed.
    RgbaImage wide{70000, 1, std::vector<std::uint8_t>(70000 * 4, 255)};
    EXPECT_FALSE(encoder.add_frame(wide, 8));
    GifEncoder unused([](const std::uint8_t*, std::size_t) { return true; });
    // Finishing without having added a frame is an error too, not an empty file.
    EXPECT_FALSE(unused.finish());
}

} // namespace
} // namespace tindrel

namespace tindrel {
namespace {

TEST(NeuQuantPalette, PicturesSmallerThanTheSamplingStepStayInsideTheirPixels) {
    // The counts run from a single pixel through 257, one more than the palette has entries, to
    // 1600.
    for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{257}, std::size_t{1600}}) {
        std::vector<std::uint8_t> rgb(count * 3);
        // The product wraps at 256, which spreads the bytes out; the first pixel is always (0, 37,
        // 74).
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37);
        NeuQuant quant(rgb.data(), count, 1);
        // The palette has 256 entries even when the picture has a single pixel.
        ASSERT_EQ(quant.palette().size(), 256u);
        const auto& mapped = quant.palette()[quant.map(rgb[0], rgb[1], rgb[2])];
        // Learned colours are approximate, so the first pixel may be off by up to 30 summed over
        // its three channels.
        EXPECT_LE(std::abs(mapped[0] - rgb[0]) + std::abs(mapped[1] - rgb[1]) + std::abs(mapped[2] - rgb[2]), 30)
            << count;
    }
}

} // namespace
} // namespace tindrel
