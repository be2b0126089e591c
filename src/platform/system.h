#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace tindrel {

std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Hands memory the program has freed back to the system where the allocator keeps it (start-up leaves
// large freed blocks behind: the font file's reading, the atlas pixels once they are on the GPU).
void release_free_memory();

class SystemEnvironment final : public Environment {
public:
    std::optional<std::string> var(const std::string& name) override;
    std::optional<std::uint16_t> user_default_ui_language() override;
    std::optional<std::uint32_t> apps_use_light_theme() override;
    std::optional<std::string> read_file(const std::filesystem::path& path) override;
    std::optional<FontFace> fallback_japanese_font() override;
#ifndef _WIN32
    std::unique_ptr<FileBytes> keep_file(const std::filesystem::path& path) override;
#endif
};

class SystemInfoImpl final : public SystemInfo {
public:
    unsigned processor_count() override;
    void bell() override;
};

// Native dialogs: a child process (zenity, else kdialog) on Linux, the common item dialogs on Windows.
class SystemDialogs final : public Dialogs {
public:
    PathAnswer pick_folder(const std::optional<std::string>& title,
                           const std::optional<std::filesystem::path>& start) override;
    PathAnswer save_file(const std::filesystem::path& start, const std::string& default_name) override;
    YesNoAnswer ask_yes_no(const YesNoQuestion& question, const YesNoQuestion& in_english) override;

    // Called every few milliseconds while a dialog program runs, so the window keeps answering the
    // system and repainting. Returning false gives up on the dialog: the program is ended and the
    // pick counts as cancelled (the window is being closed, say).
    std::function<bool()> while_waiting;
};

} // namespace tindrel
