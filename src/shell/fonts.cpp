#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "platform/wake.h"
#include "shell/font_builder.h"
#include "shell/fonts.h"
#include "shell/shell.h"

namespace tindrel {

bool is_usable_font(std::string_view data, int index) {
    if (data.empty()) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                                 static_cast<FT_Long>(data.size()), index, &face) == 0;
    // A face without any outline for 'A' can't draw the interface either.
    if (ok) ok = face->num_glyphs > 0 && FT_Get_Char_Index(face, 'A') != 0;
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

namespace {

constexpr float INTERFACE_SIZE = 16.0f;
constexpr float MONOSPACE_SIZE = 13.0f;
constexpr std::size_t CODEPOINTS = 0x10000; // the toolkit's glyphs are 16-bit

// The characters of the program's own Japanese texts beyond kana and punctuation. A test reads the
// sources and fails when a text brings a character this list lacks.
constexpr const char* PROGRAM_TEXT_CHARACTERS =
    "←→一下不中了今作使保停備像先入全再出制前力加動参反右名向回固圧在基塗変失始存完定対尺左幅応成打投択描換操敗"
    "数敷新方日時更書最本枚業横次止残消準点無照現生用画番目確示筆終編縄縦縮自色表見規言設認語読赤転軽込近追選量閉"
    "開間限隔集青順高黒";

// What the first frame needs: Latin, punctuation, kana and full-width forms, and the program's texts.
void add_interface_ranges(ImFontGlyphRangesBuilder& builder) {
    static const ImWchar ranges[] = {
        0x0020, 0x00FF, // Latin-1 (×, ·)
        0x2000, 0x206F, // punctuation (…, –)
        0x3000, 0x30FF, // CJK punctuation, kana
        0x31F0, 0x31FF, // small katakana
        0xFF00, 0xFFEF, // full-width forms
        0xFFFD, 0xFFFD, // the replacement character
        0,
    };
    builder.AddRanges(ranges);
    builder.AddText(PROGRAM_TEXT_CHARACTERS);
}

// What follows in the background once the first frame is shown: the common kanji and the symbols that
// names are likely to hold, so few names need the atlas to grow.
void add_common_ranges(ImFontGlyphRangesBuilder& builder, ImFontAtlas& atlas) {
    builder.AddRanges(atlas.GetGlyphRangesJapanese());
    static const ImWchar symbols[] = {
        0x2190, 0x21FF, // arrows
        0x2200, 0x22FF, // maths
        0x25A0, 0x25FF, // shapes (▶, ■)
        0,
    };
    builder.AddRanges(symbols);
}

// What a font at another size starts with: the characters its texts are made of, so that a changing
// number or caption doesn't grow the atlas frame after frame. Large sizes draw only numbers.
void add_sized_start(ImFontGlyphRangesBuilder& builder, float size) {
    static const ImWchar latin[] = {0x0020, 0x007E, 0x2026, 0x2026, 0x3000, 0x3002, 0};
    static const ImWchar numbers[] = {0x0020, 0x0020, 0x0025, 0x0025, 0x002B, 0x003A, 0};
    builder.AddRanges(size <= 40.0f ? latin : numbers);
}

struct Slot {
    bool monospace = false;
    float size = 0.0f;
    ImFont* font = nullptr; // null until the next growth adds it to the atlas
    int config = -1;        // this font's "jp_ui" configuration in the atlas
    ImVector<ImWchar> start;
    std::vector<ImWchar> extra;   // asked for since the start
    std::vector<ImWchar> pending; // asked for since the last growth
    std::vector<bool> asked;      // start, extra and pending together
    ImVector<ImWchar> ranges;     // start and extra, as the atlas builds them

    void set_start(ImFontGlyphRangesBuilder& builder) {
        builder.BuildRanges(&start);
        asked.assign(CODEPOINTS, false);
        for (const ImWchar* r = start.Data; r[0] && r[1]; r += 2)
            for (unsigned c = r[0]; c <= r[1]; ++c) asked[c] = true;
    }
    void take_pending() {
        extra.insert(extra.end(), pending.begin(), pending.end());
        pending.clear();
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(start.Data);
        for (ImWchar c : extra) builder.AddChar(c);
        ranges.clear();
        builder.BuildRanges(&ranges);
    }
};

// Text is laid out in points and rasterised at the display's pixels: the shell sets the toolkit's global
// font scale to points per pixel, so glyphs are made at its inverse and drawn back at the size asked for.
float raster_scale() {
    if (!ImGui::GetCurrentContext()) return 1.0f;
    const float global = ImGui::GetIO().FontGlobalScale;
    return global > 0.0f ? 1.0f / global : 1.0f;
}

// Without a Japanese face the toolkit's own font stays; it too is made at the display's pixels.
void keep_default_font_sharp() {
    const float scale = raster_scale();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (scale == 1.0f || atlas->Fonts.Size > 0) return;
    ImFontConfig cfg;
    cfg.SizePixels = MONOSPACE_SIZE * scale;
    atlas->AddFontDefault(&cfg);
}

bool same_size(float a, float b) { return std::fabs(a - b) < 0.01f; }

std::vector<FontSet*>& live_sets() {
    static std::vector<FontSet*> sets;
    return sets;
}

// Calls f for each codepoint of the UTF-8 text the toolkit can draw.
template <typename F>
void for_each_codepoint(std::string_view text, F&& f) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        unsigned c = 0;
        const int length = ImTextCharFromUtf8(&c, p, end);
        if (length <= 0) break;
        p += length;
        if (c >= 0x20 && c < CODEPOINTS) f(static_cast<ImWchar>(c));
    }
}

} // namespace

// The common glyphs at the interface size, drawn on a thread of their own.
struct WarmUp {
    GlyphCache::Face face;
    std::vector<unsigned> codepoints;
    std::vector<std::pair<unsigned, RasterGlyph>> glyphs;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;

    WarmUp() = default;
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;
    ~WarmUp() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    void start() {
        thread = std::thread([this] {
            try {
                glyphs = draw_face_glyphs(face, codepoints, stop);
            } catch (...) {
                glyphs.clear(); // without them the atlas still grows glyph by glyph
            }
            done.store(true, std::memory_order_release);
            wake_ui(); // the next frame takes them in
        });
    }
};

struct FontSet::Impl {
    ImFontAtlas* atlas = nullptr;
    // The font file, shared by every configuration of the atlas, which neither copies nor frees it.
    std::unique_ptr<FileBytes> file;
    std::string_view bytes;
    int index = 0;
    GlyphCache cache;
    std::vector<std::unique_ptr<Slot>> slots; // the interface size first, then the monospace font
    bool pending = false;
    int growths = 0;
    bool warmed_up = false;
    std::unique_ptr<WarmUp> warm_up;

    explicit Impl(ImFontAtlas* a) : atlas(a), cache(a) {}

    // Starts drawing the common glyphs the interface font hasn't got yet.
    void start_warm_up() {
        if (warmed_up || warm_up) return;
        Slot& interface = *slots[0];
        ImFontGlyphRangesBuilder builder;
        add_common_ranges(builder, *atlas);
        warm_up = std::make_unique<WarmUp>();
        for (unsigned c = 0; c < CODEPOINTS; ++c)
            if (builder.GetBit(c) && !interface.asked[c]) warm_up->codepoints.push_back(c);
        warm_up->face = glyph_face(*atlas, interface.config);
        warm_up->start();
    }

    bool warm_up_ready() const { return warm_up && warm_up->done.load(std::memory_order_acquire); }

    // Hands the drawn common glyphs to the cache and the interface font.
    void take_warm_up() {
        if (warm_up->thread.joinable()) warm_up->thread.join();
        GlyphCache::FaceGlyphs& face = cache.face(warm_up->face);
        Slot& interface = *slots[0];
        for (auto& [c, glyph] : warm_up->glyphs) {
            face.glyphs.try_emplace(c, std::move(glyph));
            if (interface.asked[c]) continue;
            interface.asked[c] = true;
            interface.pending.push_back(static_cast<ImWchar>(c));
        }
        warm_up.reset();
        warmed_up = true;
    }

    void add_face(Slot& slot, bool merge) {
        ImFontConfig cfg;
        cfg.FontData = const_cast<char*>(bytes.data()); // the atlas only reads it
        cfg.FontDataSize = static_cast<int>(bytes.size());
        cfg.FontNo = static_cast<unsigned>(index);
        cfg.SizePixels = slot.size * raster_scale();
        cfg.MergeMode = merge;
        cfg.GlyphRanges = slot.ranges.Data;
        // Marked as the atlas's own while it is added, or the atlas would copy the file for each size.
        cfg.FontDataOwnedByAtlas = true;
        if (slot.size == INTERFACE_SIZE && !slot.monospace)
            std::snprintf(cfg.Name, sizeof(cfg.Name), "jp_ui");
        else
            std::snprintf(cfg.Name, sizeof(cfg.Name), "jp_ui, %gpx", static_cast<double>(slot.size));
        ImFont* font = atlas->AddFont(&cfg);
        atlas->ConfigData.back().FontDataOwnedByAtlas = false;
        slot.config = atlas->ConfigData.Size - 1;
        if (!merge) slot.font = font;
    }

    // The monospace family: the toolkit's default face, with jp_ui after it for what it lacks.
    void add_monospace(Slot& slot) {
        ImFontConfig mono;
        mono.SizePixels = slot.size * raster_scale();
        slot.font = atlas->AddFontDefault(&mono);
        add_face(slot, true);
    }

    Slot& add_slot(bool monospace, float size) {
        auto slot = std::make_unique<Slot>();
        slot->monospace = monospace;
        slot->size = size;
        ImFontGlyphRangesBuilder builder;
        if (monospace)
            builder.AddChar(0x3000); // the default face has the Latin letters
        else
            add_sized_start(builder, size);
        slot->set_start(builder);
        slots.push_back(std::move(slot));
        pending = true;
        return *slots.back();
    }

    Slot* find(bool monospace, float size) {
        for (const std::unique_ptr<Slot>& slot : slots)
            if (slot->monospace == monospace && same_size(slot->size, size)) return slot.get();
        return nullptr;
    }

    // True when the slot's font has every glyph of the text; notes those it lacks and never asked for.
    bool check(Slot& slot, std::string_view text) {
        bool complete = slot.font != nullptr;
        for_each_codepoint(text, [&](ImWchar c) {
            if (slot.font && slot.font->FindGlyphNoFallback(c)) return;
            complete = false;
            if (slot.asked[c]) return; // the face hasn't got it, or it comes with the next growth
            slot.asked[c] = true;
            slot.pending.push_back(c);
            pending = true;
        });
        return complete;
    }

    static bool has_all(const ImFont* font, std::string_view text) {
        bool all = true;
        for_each_codepoint(text, [&](ImWchar c) { all = all && font->FindGlyphNoFallback(c) != nullptr; });
        return all;
    }

    ImFont* font(bool monospace, float size, std::string_view text) {
        Slot& base = *slots[monospace ? 1 : 0];
        Slot* slot = find(monospace, size);
        if (!slot) slot = &add_slot(monospace, size);
        if (check(*slot, text)) return slot->font;
        if (slot != &base && has_all(base.font, text)) return base.font;
        return slot->font ? slot->font : base.font;
    }

    bool has_pending_slots() const {
        for (const std::unique_ptr<Slot>& slot : slots)
            if (!slot->pending.empty()) return true;
        return false;
    }

    bool grow() {
        // The common glyphs are drawn once the first frame is out, so they don't hold it up.
        if (++growths == 2) start_warm_up();
        if (warm_up_ready()) take_warm_up();
        if (!pending && !has_pending_slots()) return false;
        pending = false;
        for (const std::unique_ptr<Slot>& slot : slots) {
            if (slot->pending.empty() && slot->font) continue;
            slot->take_pending();
            if (!slot->font) {
                if (slot->monospace)
                    add_monospace(*slot);
                else
                    add_face(*slot, false);
            } else {
                atlas->ConfigData[slot->config].GlyphRanges = slot->ranges.Data;
            }
        }
        atlas->ClearTexData();
        atlas->Build();
        return true;
    }
};

FontSet::FontSet(std::unique_ptr<Impl> impl, std::string file) : impl_(std::move(impl)), file_(std::move(file)) {
    live_sets().push_back(this);
}

FontSet::~FontSet() {
    std::erase(live_sets(), this);
    impl_->warm_up.reset();
    // The atlas may outlive the set: no later build of it may read the file this set held.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().Fonts == impl_->atlas)
        for (ImFontConfig& cfg : impl_->atlas->ConfigData)
            if (cfg.FontData == static_cast<const void*>(impl_->bytes.data())) {
                cfg.FontData = nullptr;
                cfg.FontDataSize = 0;
            }
}

std::unique_ptr<FontSet> FontSet::create(ImFontAtlas& atlas, std::string file, std::unique_ptr<FileBytes> bytes,
                                         int index) {
    auto impl = std::make_unique<Impl>(&atlas);
    atlas.Clear();
    atlas.FontBuilderIO = font_builder_io();
    // The texture is as tall as the glyphs need, not the next power of two: up to half the memory, and
    // the renderers take textures of any height.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    impl->file = std::move(bytes);
    impl->bytes = impl->file->bytes();
    impl->index = index;

    // Proportional: jp_ui first, the default font after it for anything it lacks.
    auto interface = std::make_unique<Slot>();
    interface->size = INTERFACE_SIZE;
    ImFontGlyphRangesBuilder builder;
    add_interface_ranges(builder);
    interface->set_start(builder);
    interface->take_pending();
    impl->add_face(*interface, false);
    ImFontConfig fallback;
    fallback.MergeMode = true;
    fallback.SizePixels = MONOSPACE_SIZE * raster_scale(); // the toolkit's own size, 13
    atlas.AddFontDefault(&fallback);

    // Monospace: the default font, with jp_ui appended for the glyphs it lacks.
    auto monospace = std::make_unique<Slot>();
    monospace->monospace = true;
    monospace->size = MONOSPACE_SIZE;
    ImFontGlyphRangesBuilder mono_builder;
    mono_builder.AddChar(0x3000);
    monospace->set_start(mono_builder);
    monospace->take_pending();
    impl->add_monospace(*monospace);
    impl->slots.push_back(std::move(interface));
    impl->slots.push_back(std::move(monospace));

    // Build now: a face that opens but can't be rasterised must leave the default font, not a broken atlas.
    if (!atlas.Build()) {
        atlas.Clear();
        atlas.FontBuilderIO = nullptr;
        return nullptr;
    }
    return std::unique_ptr<FontSet>(new FontSet(std::move(impl), std::move(file)));
}

ImFont* FontSet::font(bool monospace, float size, std::string_view text) { return impl_->font(monospace, size, text); }

void FontSet::note(std::string_view text) { impl_->check(*impl_->slots[0], text); }

bool FontSet::grow() { return impl_->grow(); }

bool FontSet::pending() const { return impl_->pending || impl_->warm_up_ready(); }

void FontSet::wait_for_common_glyphs() {
    impl_->start_warm_up();
    if (impl_->warm_up && impl_->warm_up->thread.joinable()) impl_->warm_up->thread.join();
}

std::size_t FontSet::rasterised_glyphs() const { return impl_->cache.glyph_count(); }

int FontSet::font_count() const { return impl_->atlas->Fonts.Size; }

ImFontAtlas* FontSet::atlas() const { return impl_->atlas; }

namespace {

// The font set of the current context's atlas, if the program set one up.
FontSet* current_set() {
    if (!ImGui::GetCurrentContext()) return nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (auto it = live_sets().rbegin(); it != live_sets().rend(); ++it)
        if ((*it)->atlas() == atlas) return *it;
    return nullptr;
}

} // namespace

ImFont* interface_font(float size, std::string_view text) {
    if (FontSet* set = current_set()) return set->font(false, size, text);
    return ImGui::GetFont();
}

ImFont* monospace_font(float size, std::string_view text) {
    if (FontSet* set = current_set()) return set->font(true, size, text);
    // Without a Japanese face there is only the toolkit's default, which is monospace already.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 1 ? atlas->Fonts[1] : ImGui::GetFont();
}

void note_interface_text(std::string_view text) {
    if (FontSet* set = current_set()) set->note(text);
}

bool interface_fonts_pending() {
    FontSet* set = current_set();
    return set && set->pending();
}

bool grow_interface_fonts() {
    FontSet* set = current_set();
    return set && set->grow();
}

std::unique_ptr<FontSet> setup_japanese_font(Environment& environment) {
    std::unique_ptr<FileBytes> data;
    std::string chosen;
    int index = 0;
    std::filesystem::path folder = windows_font_folder(environment);
    for (const char* name : {"YuGothR.ttc", "YuGothM.ttc", "meiryo.ttc", "msgothic.ttc"}) {
        data = environment.keep_file(folder / name);
        if (data) {
            chosen = (folder / name).string();
            break;
        }
    }
    if (!data) {
        // No Windows font folder here: ask the system's font lookup for a Japanese face.
        if (std::optional<Environment::FontFace> face = environment.fallback_japanese_font()) {
            data = environment.keep_file(face->file);
            chosen = face->file.string();
            index = face->index;
        }
    }
    std::unique_ptr<FontSet> set;
    if (data && is_usable_font(data->bytes(), index))
        set = FontSet::create(*ImGui::GetIO().Fonts, std::move(chosen), std::move(data), index);
    if (!set) keep_default_font_sharp();
    return set;
}

} // namespace tindrel
