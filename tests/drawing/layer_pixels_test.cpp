#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "drawing/frame.h"
#include "drawing/raster.h"

namespace tindrel {
namespace {

const std::uint8_t* bytes_of(const BitmapLayer& layer) { return layer.pixels.data(); }
constexpr std::size_t AT_2_2 = 2 * CANVAS_WIDTH + 2;

TEST(LayerPixels, CopiesShareTheBytesUntilOneWrites) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    layer.at(500, 500) = 9;
    const BitmapLayer copy = layer;
    EXPECT_EQ(bytes_of(copy), bytes_of(layer)) << "a copy takes no bytes of its own";
    EXPECT_TRUE(layer.pixels.shared());
    EXPECT_EQ(copy.at(500, 500), 9);
    EXPECT_EQ(std::as_const(layer).at(500, 500), 9);
    EXPECT_EQ(bytes_of(copy), bytes_of(layer)) << "reading through a const object keeps them shared";

    // Each way of writing makes the bytes the writer's own first; the copy keeps what it had.
    const struct {
        const char* way;
        void (*write)(BitmapLayer&);
    } writes[] = {
        {"at", [](BitmapLayer& l) { l.at(2, 2) = 200; }},
        {"[]", [](BitmapLayer& l) { l.pixels[AT_2_2] = 200; }},
        {"data", [](BitmapLayer& l) { l.pixels.data()[AT_2_2] = 200; }},
        {"begin", [](BitmapLayer& l) { *(l.pixels.begin() + AT_2_2) = 200; }},
        {"stroke", [](BitmapLayer& l) { stamp_single_dab(l, StrokePoint{0.0f, 0.0f, 0.02f, false}); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.way);
        BitmapLayer mine = copy;
        w.write(mine);
        EXPECT_NE(bytes_of(mine), bytes_of(copy));
        EXPECT_EQ(copy.at(2, 2), 0);
        EXPECT_NE(mine.at(2, 2), 0);
        EXPECT_EQ(mine.at(500, 500), 9) << "the rest of the layer comes along";
    }

    // The last holder writes in place.
    BitmapLayer alone = BitmapLayer::zeros(8, 4);
    alone.at(0, 0) = 1;
    const std::uint8_t* before = bytes_of(alone);
    alone.at(3, 3) = 1;
    EXPECT_EQ(bytes_of(alone), before);
    BitmapLayer moved = std::move(alone);
    EXPECT_EQ(bytes_of(moved), before);
    EXPECT_FALSE(moved.pixels.shared());
}

TEST(LayerPixels, ReplacingOrDroppingACopyLeavesTheOthersAsTheyWere) {
    BitmapLayer layer = BitmapLayer::zeros(4, 4);
    layer.at(0, 0) = 5;
    BitmapLayer copy = layer;
    layer.pixels.assign(16, 7); // what clearing or filling a whole layer does
    EXPECT_EQ(copy.at(0, 0), 5);
    EXPECT_EQ(layer.at(0, 0), 7);
    EXPECT_FALSE(copy.pixels.shared());
    copy = layer;
    EXPECT_TRUE(layer.pixels.shared());
    copy = BitmapLayer{};
    EXPECT_FALSE(layer.pixels.shared());
    EXPECT_TRUE(copy.pixels.empty());
    EXPECT_EQ(copy.pixels.data(), nullptr);
    EXPECT_EQ(layer.pixels, std::vector<std::uint8_t>(16, 7));
}

TEST(LayerPixels, AFrameListCopiesNoLayerBytes) {
    std::vector<BitmapFrame> frames;
    for (int i = 0; i < 3; ++i) {
        BitmapFrame frame = new_bitmap_frame(i + 1);
        frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        frames.push_back(std::move(frame));
    }
    const std::vector<BitmapFrame> snapshot = frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(bytes_of(snapshot[i].black), bytes_of(frames[i].black));
        EXPECT_EQ(bytes_of(*snapshot[i].red), bytes_of(*frames[i].red));
    }
}

// A blank layer reads zeros it doesn't own: its own bytes come with its first write, and clearing a
// layer gives them back.
TEST(LayerPixels, BlankLayersReadSharedZerosUntilTheyAreWritten) {
    const BitmapFrame frame = new_bitmap_frame(1);
    BitmapLayer blank = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    const BitmapLayer other = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    EXPECT_EQ(bytes_of(blank), bytes_of(frame.black));
    EXPECT_EQ(bytes_of(other), bytes_of(frame.black));
    EXPECT_TRUE(blank.pixels.untouched());
    EXPECT_FALSE(blank.pixels.shared()) << "nothing of its own to share";
    EXPECT_EQ(std::as_const(blank).at(1079, 1439), 0);
    EXPECT_TRUE(blank.pixels.untouched()) << "reading takes no bytes";

    blank.at(2, 2) = 200;
    EXPECT_NE(bytes_of(blank), bytes_of(other));
    EXPECT_FALSE(blank.pixels.untouched());
    EXPECT_EQ(blank.pixels.size(), std::size_t{CANVAS_WIDTH} * CANVAS_HEIGHT);
    EXPECT_EQ(std::count(blank.pixels.cbegin(), blank.pixels.cend(), 0), CANVAS_WIDTH * CANVAS_HEIGHT - 1);
    EXPECT_EQ(other.at(2, 2), 0);
    EXPECT_EQ(frame.black.at(2, 2), 0);

    blank.pixels.assign(std::size_t{CANVAS_WIDTH} * CANVAS_HEIGHT, 0);
    EXPECT_EQ(bytes_of(blank), bytes_of(other));

    // Another size has zeros of its own size.
    const BitmapLayer small = BitmapLayer::zeros(8, 4);
    EXPECT_EQ(small.pixels.size(), 32u);
    EXPECT_EQ(std::count(small.pixels.cbegin(), small.pixels.cend(), 0), 32);
    EXPECT_EQ(bytes_of(small), bytes_of(BitmapLayer::zeros(8, 4)));
}

// Another thread reads its copies while this one draws on the originals and drops them: each side sees
// its own pixels, and the bytes go when the last holder lets go (run under the thread sanitizer too).
TEST(LayerPixels, AReaderOnAnotherThreadKeepsWhatItWasGiven) {
    std::vector<BitmapLayer> layers(16, BitmapLayer::zeros(256, 256));
    for (BitmapLayer& layer : layers) layer.pixels.assign(256 * 256, 3); // each its own bytes
    std::vector<BitmapLayer> given = layers;
    std::uint64_t sum = 0;
    std::thread reader([&sum, given = std::move(given)]() mutable {
        for (int round = 0; round < 20; ++round)
            for (const BitmapLayer& layer : std::as_const(given))
                for (std::uint8_t v : layer.pixels) sum += v;
        given.clear();
    });
    for (int round = 0; round < 20; ++round)
        for (BitmapLayer& layer : layers) layer.pixels[round] = 255;
    reader.join();
    EXPECT_EQ(sum, std::uint64_t{20} * 16 * 256 * 256 * 3);
    for (const BitmapLayer& layer : layers) {
        EXPECT_FALSE(layer.pixels.shared());
        EXPECT_EQ(layer.at(19, 0), 255);
    }
}

} // namespace
} // namespace tindrel
