#pragma once
#include <memory>
#include <string>
#include <string_view>

struct ImFont;
struct ImFontAtlas;

namespace tindrel {

class FileBytes;
class FontSet;

// The font for text drawn at this size, rasterised at that size. Glyphs of the text that the atlas lacks
// are noted and added before the next frame; until then the text is drawn with a font that has them all
// when there is one (the interface size, scaled), so a new size or glyph shows for one frame at most in
// the older, softer form. Without a Japanese face this is the toolkit's current font, scaled.
ImFont* interface_font(float size, std::string_view text);
// The same for the monospace family.
ImFont* monospace_font(float size, std::string_view text);
// Notes the glyphs of text a widget draws in the interface font (names, paths, status texts: anything
// from outside the program), so that glyphs the atlas lacks are there from the next frame on.
void note_interface_text(std::string_view text);

// True when glyphs or sizes wait for the next growth: the loop then draws one more frame, so they show
// without waiting for input.
bool interface_fonts_pending();
// Between frames: gives the atlas the sizes and glyphs noted since the last call and rebuilds it. True
// when the atlas changed: the renderer must upload the font texture again.
bool grow_interface_fonts();

// The interface's fonts in the toolkit's atlas: "jp_ui" at the interface size first in the proportional
// family and last in the monospace one, and a font of its own for each other size text is drawn at. The
// atlas starts with the glyphs the interface's texts need and grows by what text to draw holds.
class FontSet {
public:
    // The face is read already; file names it. Builds the atlas; null when the face can't be rasterised.
    static std::unique_ptr<FontSet> create(ImFontAtlas& atlas, std::string file, std::unique_ptr<FileBytes> bytes,
                                           int index);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    const std::string& file() const { return file_; }
    ImFontAtlas* atlas() const;
    ImFont* font(bool monospace, float size, std::string_view text);
    void note(std::string_view text);
    bool grow();
    bool pending() const;
    // Blocks until the common glyphs drawn in the background are ready for the next growth (tests).
    void wait_for_common_glyphs();
    // Glyphs rasterised so far, over all sizes.
    std::size_t rasterised_glyphs() const;
    // The fonts in the atlas now: one per family and size.
    int font_count() const;

    struct Impl;

private:
    explicit FontSet(std::unique_ptr<Impl> impl, std::string file);
    std::unique_ptr<Impl> impl_;
    std::string file_;
};

} // namespace tindrel
