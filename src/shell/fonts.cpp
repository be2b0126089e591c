#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>

#include <imgui.h>
#include <imgui_freetype.h>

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

const ImWchar* interface_glyph_ranges() {
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesJapanese());
        static const ImWchar extra[] = {
            0x00A0, 0x00FF, // Latin-1 (×, ·)
            0x2000, 0x206F, // punctuation (…, –)
            0x2190, 0x21FF, // arrows
            0x2200, 0x22FF, // maths
            0x25A0, 0x25FF, // shapes (▶, ■)
            0x3000, 0x30FF, // CJK punctuation, kana
            0xFF00, 0xFFEF, // full-width forms
            0x4E00, 0x9FFF, // every unified ideograph, so folder and file names never show boxes
            0,
        };
        builder.AddRanges(extra);
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

} // namespace

std::optional<std::string> setup_japanese_font(Environment& environment) {
    constexpr float FONT_SIZE = 16.0f;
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
    if (!data || !is_usable_font(*data, index)) return std::nullopt;

    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();

    // The atlas keeps the bytes for its lifetime and frees them itself.
    auto copy_font_bytes = [&]() {
        void* bytes = IM_ALLOC(data->size());
        std::memcpy(bytes, data->data(), data->size());
        return bytes;
    };

    // Proportional: jp_ui first, the default font after it for anything it lacks.
    ImFontConfig jp;
    jp.FontNo = static_cast<unsigned>(index);
    jp.FontDataOwnedByAtlas = true;
    std::snprintf(jp.Name, sizeof(jp.Name), "jp_ui");
    io.Fonts->AddFontFromMemoryTTF(copy_font_bytes(), static_cast<int>(data->size()), FONT_SIZE, &jp,
                                   interface_glyph_ranges());
    ImFontConfig fallback;
    fallback.MergeMode = true;
    io.Fonts->AddFontDefault(&fallback);

    // Monospace: the default font, with jp_ui appended for the glyphs it lacks.
    ImFontConfig mono;
    io.Fonts->AddFontDefault(&mono);
    ImFontConfig jp_mono = jp;
    jp_mono.MergeMode = true;
    io.Fonts->AddFontFromMemoryTTF(copy_font_bytes(), static_cast<int>(data->size()), 13.0f, &jp_mono,
                                   interface_glyph_ranges());
    // Build now: a face that opens but can't be rasterised must leave the default font, not a broken atlas.
    if (!io.Fonts->Build()) {
        io.Fonts->Clear();
        io.Fonts->FontBuilderIO = nullptr;
        return std::nullopt;
    }
    return chosen;
}

} // namespace tindrel
