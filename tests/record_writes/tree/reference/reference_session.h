/*
 * Holds the reference paths and the current position, with operations to change them.
 */
#pragma once
struct ReferenceSession {
    std::vector<std::filesystem::path> reference_paths;
    std::uint64_t reference_position = 0; // the current entry
    std::optional<std::string> small_progress_name;

    bool select(std::uint64_t position);
    void reset();
};
