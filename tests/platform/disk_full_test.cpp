#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/new_file.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A disk that fills up, or fails, at each step of a write. Whatever step fails, the writer says so,
// the file under the real name keeps its old content, and no temporary is left beside it. The steps
// a full disk fails (the writes) run in a child whose file size is limited (RLIMIT_FSIZE); the steps
// only a failing disk fails (the flush to disk, the close) go through the writer's fault seam, and the
// rename fails for real because its target has turned into a folder.

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (is_temp_file_name(entry.path().filename().string())) found.push_back(entry.path().filename().string());
    return found;
}

// Bytes of a new file big enough to pass through the writer's gathering more than once.
std::string new_content(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
}

enum class Writer { Whole, Pieces };

// The write of one case: write_file_atomic at once, or AtomicFileWriter in pieces of 10,000 bytes.
Status write_with(Writer writer, const fs::path& target, const std::string& content) {
    if (writer == Writer::Whole) return write_file_atomic(target, content);
    AtomicFileWriter file(target);
    if (Status opened = file.open(); !opened) return opened;
    for (std::size_t at = 0; at < content.size(); at += 10000) {
        // A failed write is reported again by the commit; the writer goes on as an encoder would.
        (void)file.write(content.data() + at, std::min<std::size_t>(10000, content.size() - at));
    }
    return file.commit();
}

FileStep failing_step;
bool fail_that_step(FileStep step) { return step == failing_step; }

// The rename's target becomes a folder holding a file just before the rename, as if the disk had
// changed under the writer: the rename fails.
void turn_target_into_a_folder(const fs::path&, const fs::path& target) {
    std::error_code ec;
    fs::remove(target, ec);
    fs::create_directories(target / "inside", ec);
}

struct DiskFault {
    const char* what;
    std::optional<std::uint64_t> size_limit; // bytes a file may grow to
    std::optional<FileStep> fault;
    bool rename_fails = false;
    std::size_t content_size = 700000;
};

const DiskFault faults[] = {
    {"full before the first byte", 0, std::nullopt},
    {"full part way, inside the gathered writes", 300000, std::nullopt},
    {"full at the last write (a small file, all gathered until the commit)", 1000, std::nullopt, false, 5000},
    {"the flush to disk fails", std::nullopt, FileStep::Sync},
    {"the close fails", std::nullopt, FileStep::Close},
    {"the rename fails", std::nullopt, std::nullopt, true},
};

// The error text of the write, run in a child process under the case's conditions where they need one;
// nothing where the system can't limit a file's size (Windows).
std::optional<std::string> run_write(const DiskFault& c, Writer writer, const fs::path& target, const std::string& content) {
    auto write = [&]() -> std::string {
        if (c.fault) {
            failing_step = *c.fault;
            set_file_fault_hook(&fail_that_step);
        }
        if (c.rename_fails) set_before_commit_hook(&turn_target_into_a_folder);
        Status written = write_with(writer, target, content);
        set_file_fault_hook(nullptr);
        set_before_commit_hook(nullptr);
        return written ? std::string("success") : written.error();
    };
    if (!c.size_limit) return write();
#ifdef _WIN32
    return std::nullopt;
#else
    return testing::run_in_child([&] {
        // Past the limit a write fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(*c.size_limit), static_cast<rlim_t>(*c.size_limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return write();
    });
#endif
}

class DiskFaults : public ::testing::TestWithParam<std::tuple<Writer, DiskFault>> {};

TEST_P(DiskFaults, TheFailedStepIsReportedAndLeavesTheOldFileAndNoTemporary) {
    const auto& [writer, c] = GetParam();
    TempDir dir;
    const fs::path target = dir.path() / "drawing.gif";
    {
        std::ofstream(target, std::ios::binary) << "the old file";
    }
    const std::string content = new_content(c.content_size);
    std::optional<std::string> error = run_write(c, writer, target, content);
    if (!error) GTEST_SKIP() << "Windows has no limit on a file's size to fill the disk with";
    EXPECT_NE(*error, "success");
    EXPECT_NE(*error, "");
    if (c.rename_fails) {
        EXPECT_TRUE(fs::is_directory(target / "inside"));
    } else {
        EXPECT_EQ(text_of(target), "the old file");
    }
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryStep, DiskFaults, ::testing::Combine(::testing::Values(Writer::Whole, Writer::Pieces),
                                                                  ::testing::ValuesIn(faults)),
                         [](const ::testing::TestParamInfo<DiskFaults::ParamType>& info) {
                             // "Whole_the_flush_to_disk_fails": a name gtest accepts, read as the case.
                             std::string name = std::get<0>(info.param) == Writer::Whole ? "Whole_" : "Pieces_";
                             for (const char* p = std::get<1>(info.param).what; *p && *p != '('; ++p) {
                                 const bool kept = std::isalnum(static_cast<unsigned char>(*p));
                                 if (kept || name.back() != '_') name += kept ? *p : '_';
                             }
                             while (name.back() == '_') name.pop_back();
                             return name;
                         });

// The same writes with room to spare: the file is replaced whole, so the table above fails for the
// faults and not for the writing itself.
TEST(DiskFull, WithRoomTheFileIsReplacedWhole) {
    for (Writer writer : {Writer::Whole, Writer::Pieces}) {
        TempDir dir;
        const fs::path target = dir.path() / "drawing.gif";
        {
            std::ofstream(target, std::ios::binary) << "the old file";
        }
        const std::string content = new_content(700000);
        ASSERT_EQ(write_with(writer, target, content).error(), "");
        EXPECT_TRUE(text_of(target) == content);
        EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace tindrel
