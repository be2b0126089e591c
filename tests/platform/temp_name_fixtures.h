#pragma once
// Files a user may keep in a folder this program also writes into (the working folder, an export's
// folder), planted there with a cleanup's eyes: old, and where a name carries numbers, those of a writer
// that is no longer running.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "support/portable.h"

namespace tindrel::testing {

struct PlantedFile {
    std::string name;
    bool ours_and_stale; // a cleanup removes it
};

// Names that look like temporaries of this program but aren't provably its own, beside the real stale
// ones. dead is a process that has ended, live one that is running.
inline std::vector<PlantedFile> user_folder_files(unsigned long long dead_id, unsigned long long live_id) {
    const std::string dead = std::to_string(dead_id);
    const std::string live = std::to_string(live_id);
    return {
        // The user's own files that end in three numbers before ".tmp", the form earlier versions wrote.
        {"taxes.2024-04-15.tmp", false},
        {"notes.1-2-3.tmp", false},
        {"thesis.docx.4242-7-1.tmp", false},
        {"thesis.docx." + dead + "-7-1.tmp", false},
        {"photo.jpg." + dead + "-1-0.tmp", false},
        {"backup." + dead + "-0-0.tmp", false},
        {"日記.2023-12-31.tmp", false},
        // Near our own form, but not it.
        {"tindrel-" + dead + "-0.tmp", false},
        {".tindrel-" + dead + "-0.tmp.bak", false},
        {".tindrel-" + dead + "-0-1.tmp", false},
        {".tindrel-" + dead + ".tmp", false},
        {".Tindrel-" + dead + "-5.tmp", false}, // its own number: Windows names ignore case
        {"notes.tmp", false},
        // Ours, but its writer is still running.
        {".tindrel-" + live + "-3.tmp", false},
        // Ours, left by a writer that is gone.
        {".tindrel-" + dead + "-0.tmp", true},
        {".tindrel-" + dead + "-17.tmp", true},
    };
}

// Writes each file with some content and dates it five minutes back, before this process started.
inline void plant_old_files(const std::filesystem::path& folder, const std::vector<PlantedFile>& files) {
    std::filesystem::create_directories(folder);
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const PlantedFile& file : files) {
        const std::filesystem::path path = folder / path_from_utf8(file.name);
        std::ofstream(path, std::ios::binary) << "kept by the user " << file.name;
        std::filesystem::last_write_time(path, old_time);
    }
}

// The planted files that are not where they should be: removed though not ours and stale, or kept
// though they are.
inline std::vector<std::string> misplaced_files(const std::filesystem::path& folder,
                                                const std::vector<PlantedFile>& files) {
    std::vector<std::string> wrong;
    for (const PlantedFile& file : files) {
        std::error_code ec;
        const bool there = std::filesystem::exists(folder / path_from_utf8(file.name), ec);
        if (there == file.ours_and_stale) wrong.push_back((there ? "kept: " : "removed: ") + file.name);
    }
    return wrong;
}

} // namespace tindrel::testing
