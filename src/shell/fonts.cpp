#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "shell/font_builder.h"
#include "shell/fonts.h"
#include "shell/shell.h"

namespace tindrel {

bool is_usable_font(const std::string& data, int index) {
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

// The glyphs the interface's own texts need: Latin, punctuation and symbols, kana and the common kanji.
void add_interface_ranges(ImFontGlyphRangesBuilder& builder, ImFontAtlas& atlas) {
    builder.AddRanges(atlas.GetGlyphRangesJapanese());
    static const ImWchar extra[] = {
        0x00A0, 0x00FF, // Latin-1 (×, ·)
        0x2000, 0x206F, // punctuation (…, –)
        0x2190, 0x21FF, // arrows
        0x2200, 0x22FF, // maths
        0x25A0, 0x25FF, // shapes (▶, ■)
        0x3000, 0x30FF, // CJK punctuation, kana
        0xFF00, 0xFFEF, // full-width forms
        0,
    };
    builder.AddRanges(extra);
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

struct FontSet::Impl {
    ImFontAtlas* atlas = nullptr;
    void* bytes = nullptr; // owned by the atlas, through the first "jp_ui" configuration
    int size = 0;
    int index = 0;
    GlyphCache cache;
    std::vector<std::unique_ptr<Slot>> slots; // the interface size first, then the monospace font
    bool pending = false;

    explicit Impl(ImFontAtlas* a) : atlas(a), cache(a) {}

    void add_face(Slot& slot, bool merge) {
        ImFontConfig cfg;
        cfg.FontData = bytes;
        cfg.FontDataSize = size;
        cfg.FontNo = static_cast<unsigned>(index);
        cfg.SizePixels = slot.size;
        cfg.MergeMode = merge;
        cfg.GlyphRanges = slot.ranges.Data;
        // Handed over as the atlas's own, so the atlas doesn't copy the file for each size; only the
        // first configuration frees it.
        cfg.FontDataOwnedByAtlas = true;
        if (slot.size == INTERFACE_SIZE && !slot.monospace)
            std::snprintf(cfg.Name, sizeof(cfg.Name), "jp_ui");
        else
            std::snprintf(cfg.Name, sizeof(cfg.Name), "jp_ui, %gpx", static_cast<double>(slot.size));
        const bool first = atlas->ConfigData.empty();
        ImFont* font = atlas->AddFont(&cfg);
        if (!first) atlas->ConfigData.back().FontDataOwnedByAtlas = false;
        slot.config = atlas->ConfigData.Size - 1;
        if (!merge) slot.font = font;
    }

    // The monospace family: the toolkit's default face, with jp_ui after it for what it lacks.
    void add_monospace(Slot& slot) {
        ImFontConfig mono;
        mono.SizePixels = slot.size;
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

    bool grow() {
        if (!pending) return false;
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

FontSet::~FontSet() { std::erase(live_sets(), this); }

std::unique_ptr<FontSet> FontSet::create(ImFontAtlas& atlas, std::string file, std::string bytes, int index) {
    auto impl = std::make_unique<Impl>(&atlas);
    atlas.Clear();
    atlas.FontBuilderIO = font_builder_io();
    impl->size = static_cast<int>(bytes.size());
    impl->index = index;
    impl->bytes = IM_ALLOC(bytes.size());
    std::memcpy(impl->bytes, bytes.data(), bytes.size());
    bytes = std::string();

    // Proportional: jp_ui first, the default font after it for anything it lacks.
    auto interface = std::make_unique<Slot>();
    interface->size = INTERFACE_SIZE;
    ImFontGlyphRangesBuilder builder;
    add_interface_ranges(builder, atlas);
    interface->set_start(builder);
    interface->take_pending();
    impl->add_face(*interface, false);
    ImFontConfig fallback;
    fallback.MergeMode = true;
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

bool FontSet::pending() const { return impl_->pending; }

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
    std::optional<std::string> data;
    std::string chosen;
    int index = 0;
    std::filesystem::path folder = windows_font_folder(environment);
    for (const char* name : {"YuGothR.ttc", "YuGothM.ttc", "meiryo.ttc", "msgothic.ttc"}) {
        data = environment.read_file(folder / name);
        if (data) {
            chosen = (folder / name).string();
            break;
        }
    }
    if (!data) {
        // No Windows font folder here: ask the system's font lookup for a Japanese face.
        if (std::optional<Environment::FontFace> face = environment.fallback_japanese_font()) {
            data = environment.read_file(face->file);
            chosen = face->file.string();
            index = face->index;
        }
    }
    if (!data || !is_usable_font(*data, index)) return nullptr;
    return FontSet::create(*ImGui::GetIO().Fonts, std::move(chosen), std::move(*data), index);
}

} // namespace tindrel
