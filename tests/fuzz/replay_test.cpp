#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/harness.h"
#include "targets.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;

// Every seed of the corpus and every input a fuzzer once crashed on goes through its target again, so a
// fixed fault stays fixed without running the fuzzer. A fault shows as a crash or a sanitizer report.
struct Target {
    const char* name;
    void (*body)(const std::uint8_t*, std::size_t);
};

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, CorpusAndRegressionsPassThrough) {
    const Target target = GetParam();
    std::vector<fs::path> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path folder = fs::path(TINDREL_FUZZ_DIR) / kind / target.name;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() != ".keep") inputs.push_back(entry.path());
    }
    EXPECT_FALSE(inputs.empty());
    testing::TempDir dir;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::ifstream in(input, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        target.body(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"settings_reader", &fuzz::settings_reader},
                                           Target{"jpeg_loader", &fuzz::jpeg_loader},
                                           Target{"png_loader", &fuzz::png_loader},
                                           Target{"thumbnail", &fuzz::thumbnail}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tindrel
