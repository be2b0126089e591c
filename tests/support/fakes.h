#pragma once
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/services.h"

namespace tindrel::testing {

class FakeClock final : public Clock {
public:
    Instant now() override { return mono; }
    WallTime wall_now() override { return wall; }
    std::tm local_now() override { return local; }
    void advance(Millis d) {
        mono += d;
        wall += d;
    }
    Instant mono = Instant(std::chrono::hours(1000));
    WallTime wall = WallTime(std::chrono::seconds(1773479700)); // 2026-03-14
    std::tm local = [] {
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 2;
        t.tm_mday = 14;
        t.tm_hour = 9;
        t.tm_min = 15;
        return t;
    }();
};

// Keeps uploaded pixels so tests can look at what the canvas would show.
class FakeTextureStore final : public TextureStore {
public:
    struct Texture {
        std::string name;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> rgba;
        int updates = 0;
        std::uint64_t updated_pixels = 0;
    };
    TextureHandle create(std::string_view name, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                         TextureFilter) override {
        if (refuse_fills) {
            ++refused;
            return TextureHandle();
        }
        if (auto spare = spares.find({width, height}); spare != spares.end() && spare->second > 0)
            --spare->second;
        else
            ++fresh;
        std::uint64_t id = next_id++;
        Texture& t = live[id];
        t.name = std::string(name);
        t.width = width;
        t.height = height;
        t.rgba.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
        ++created;
        return TextureHandle(this, id, reinterpret_cast<TextureId>(static_cast<std::uintptr_t>(id)), width, height);
    }
    Status update(const TextureHandle& handle, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                  const std::uint8_t* rgba) override {
        auto it = live.find(handle.id());
        if (it == live.end()) return Error{"the texture is gone"};
        if (refuse_fills) {
            ++refused;
            return Error{"refused"};
        }
        Texture& t = it->second;
        for (std::uint32_t row = 0; row < h; ++row)
            std::copy(rgba + static_cast<std::size_t>(row) * w * 4, rgba + static_cast<std::size_t>(row + 1) * w * 4,
                      t.rgba.begin() + (static_cast<std::size_t>(y + row) * t.width + x) * 4);
        ++t.updates;
        t.updated_pixels += static_cast<std::uint64_t>(w) * h;
        return {};
    }
    // The renderer lost its device: every texture made so far is gone, spares too; handles still held
    // name nothing (updates fail, releases do nothing).
    void lose_device() {
        for (auto& [id, t] : live) lost.insert(id);
        live.clear();
        spares.clear();
    }
    // Whether the toolkit's id names a texture that exists now.
    bool is_live(TextureId id) const { return live.count(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id))) != 0; }
    // Spares, for tests that turn them on: make_spare() keeps one of its size, and create() of that size
    // takes it instead of counting a fresh texture. Released textures don't come back as spares here.
    bool keeps_spares() const override { return spares_on; }
    bool has_spare(std::uint32_t width, std::uint32_t height) const override {
        auto spare = spares.find({width, height});
        return spare != spares.end() && spare->second > 0;
    }
    bool make_spare(std::uint32_t width, std::uint32_t height) override {
        if (!spares_on) return false;
        ++spares[{width, height}];
        made_spares.emplace_back(width, height);
        return true;
    }
    const Texture* find(const std::string& name) const {
        for (const auto& [id, t] : live)
            if (t.name == name) return &t;
        return nullptr;
    }
    std::unordered_map<std::uint64_t, Texture> live;
    // Ids of the textures a lost device took.
    std::set<std::uint64_t> lost;
    std::vector<std::string> released_names;
    // The renderer refuses every fill (create and update); counted in refused.
    bool refuse_fills = false;
    int refused = 0;
    std::uint64_t next_id = 1;
    int created = 0;
    // Of those, the ones made without a spare.
    int fresh = 0;
    bool spares_on = false;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> spares;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> made_spares;

protected:
    void release(std::uint64_t id) override {
        auto it = live.find(id);
        if (it == live.end()) return;
        released_names.push_back(it->second.name);
        live.erase(it);
    }
};

// Answers from a script and records what was asked. An unscripted pick is a cancel, an unscripted
// question a No.
class FakeDialogs final : public Dialogs {
public:
    PathAnswer pick_folder(const std::optional<std::string>& title,
                           const std::optional<std::filesystem::path>& start) override {
        asked.push_back("pick_folder:" + title.value_or("") + ":" + (start ? start->string() : ""));
        return pop(folders);
    }
    PathAnswer save_file(const std::filesystem::path& start, const std::string& default_name) override {
        asked.push_back("save_file:" + start.string() + ":" + default_name);
        return pop(save_paths);
    }
    YesNoAnswer ask_yes_no(const YesNoQuestion& question, const YesNoQuestion& in_english) override {
        asked.push_back("yes_no:" + question.title + ":" + question.text + ":" + question.buttons.yes + "/" +
                        question.buttons.no);
        asked_in_english.push_back("yes_no:" + in_english.title + ":" + in_english.text + ":" +
                                   in_english.buttons.yes + "/" + in_english.buttons.no);
        if (answers.empty()) return false;
        YesNoAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<PathAnswer> folders;
    std::deque<PathAnswer> save_paths;
    std::deque<YesNoAnswer> answers;
    std::vector<std::string> asked;
    // The English form of each Yes/No question, as a box that can't draw Japanese asks it.
    std::vector<std::string> asked_in_english;

private:
    static PathAnswer pop(std::deque<PathAnswer>& q) {
        if (q.empty()) return std::optional<std::filesystem::path>();
        PathAnswer v = q.front();
        q.pop_front();
        return v;
    }
};

// Records every wake asked for (deadlines and redraws alike), and hands it on to the loop's own pacing
// when a test drives that.
class FakeRepaint final : public Repaint {
public:
    void request_after(std::chrono::milliseconds delay) override {
        requests.push_back(delay);
        if (forward) forward->request_after(delay);
    }
    void request_redraw_after(std::chrono::milliseconds delay) override {
        requests.push_back(delay);
        if (forward) forward->request_redraw_after(delay);
    }
    std::vector<std::chrono::milliseconds> requests;
    Repaint* forward = nullptr;
};

class FakeEnvironment final : public Environment {
public:
    std::optional<std::string> var(const std::string& name) override {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::uint16_t> user_default_ui_language() override { return ui_language; }
    std::optional<std::uint32_t> apps_use_light_theme() override {
        ++theme_reads;
        return light_theme;
    }
    std::optional<std::string> read_file(const std::filesystem::path& path) override {
        reads.push_back(path.string());
        auto it = files.find(path.string());
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::optional<FontFace> fallback_japanese_font() override { return fallback_font; }

    std::map<std::string, std::string> vars;
    std::optional<std::uint16_t> ui_language;
    std::optional<std::uint32_t> light_theme;
    std::map<std::string, std::string> files;
    std::vector<std::string> reads;
    std::optional<FontFace> fallback_font;
    int theme_reads = 0;
};

class FakeSystem final : public SystemInfo {
public:
    unsigned processor_count() override { return processors; }
    void bell() override { ++bells; }
    unsigned processors = 2;
    int bells = 0;
};

} // namespace tindrel::testing
