#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/texture_store.h"

namespace tindrel {

// A file or folder dialog's answer: the chosen path, or nothing when the user cancelled or closed the
// dialog; an error, which the caller makes its status text, when no dialog could be shown at all.
using PathAnswer = Result<std::optional<std::filesystem::path>>;
// True for Yes; an error when the question could not be asked.
using YesNoAnswer = Result<bool>;
// The two buttons of a Yes/No question, worded in the language of its text.
struct YesNoButtons {
    std::string yes = "Yes";
    std::string no = "No";
};
// A Yes/No question: title, text (lines joined by line breaks) and buttons, all in one language.
struct YesNoQuestion {
    std::string title;
    std::string text;
    YesNoButtons buttons;
};

// Native dialogs. All are modal: they return when the user has answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual PathAnswer pick_folder(const std::optional<std::string>& title,
                                   const std::optional<std::filesystem::path>& start) = 0;
    virtual PathAnswer save_file(const std::filesystem::path& start, const std::string& default_name) = 0;
    // Information-level Yes/No question. in_english is the same question in English, asked instead by a
    // box that can't draw the language of the first.
    virtual YesNoAnswer ask_yes_no(const YesNoQuestion& question, const YesNoQuestion& in_english) = 0;
};

// Wakes of the idle loop. A deadline (a pose ends, playback steps, the settings fall due for saving)
// runs the update at its time even while the window is minimised; a redraw (a countdown caption, a
// fading veil, a progress text) only changes what is seen, and waits while nothing is shown.
class Repaint {
public:
    virtual ~Repaint() = default;
    virtual void request_after(std::chrono::milliseconds delay) = 0;
    virtual void request_redraw_after(std::chrono::milliseconds delay) { request_after(delay); }
};

// A whole file's bytes, there for as long as this lives.
class FileBytes {
public:
    virtual ~FileBytes() = default;
    virtual std::string_view bytes() const = 0;
};

// What the operating system tells about the user's environment. Answers that only Windows can give are
// absent elsewhere, exactly as when the Windows call fails.
class Environment {
public:
    virtual ~Environment() = default;
    // Absent when unset or not valid text.
    virtual std::optional<std::string> var(const std::string& name) = 0;
    // GetUserDefaultUILanguage.
    virtual std::optional<std::uint16_t> user_default_ui_language() = 0;
    // HKCU\...\Themes\Personalize\AppsUseLightTheme as a DWORD.
    virtual std::optional<std::uint32_t> apps_use_light_theme() = 0;
    // Reads a whole file; absent when it can't be read.
    virtual std::optional<std::string> read_file(const std::filesystem::path& path) = 0;
    // A whole file kept for the program's life (the interface font): the system may map it rather than
    // copy it, so that only the parts in use take memory. Null when it can't be read.
    virtual std::unique_ptr<FileBytes> keep_file(const std::filesystem::path& path);
    // A Japanese-capable font face found by the system's font lookup, used when no Windows font reads.
    struct FontFace {
        std::filesystem::path file;
        int index = 0;
    };
    virtual std::optional<FontFace> fallback_japanese_font() = 0;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // 0 when the system does not report a count.
    virtual unsigned processor_count() = 0;
    // One bell character to standard error.
    virtual void bell() = 0;
};

// Everything AppState reaches outside itself, handed over at construction so tests can fake it.
struct Services {
    Clock* clock = nullptr;
    TextureStore* textures = nullptr;
    Dialogs* dialogs = nullptr;
    Repaint* repaint = nullptr;
    Environment* environment = nullptr;
    SystemInfo* system = nullptr;
};

} // namespace tindrel
