#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct ImFontAtlas;
struct ImFontBuilderIO;

namespace tindrel {

// One glyph as the rasteriser drew it: an alpha bitmap and where it sits on the pen position.
struct RasterGlyph {
    bool found = false; // false: the face has no such glyph, or it could not be drawn
    int width = 0;
    int height = 0;
    int offset_x = 0;
    int offset_y = 0;
    float advance_x = 0.0f;
    std::vector<unsigned char> alpha;
};

// Glyphs kept from one build of an atlas to the next, so that growing the atlas by a few glyphs draws only
// those few. While it lives, every build of its atlas (ours or one the toolkit starts) uses it; the faces
// are told apart by the font bytes the atlas holds.
class GlyphCache {
public:
    explicit GlyphCache(ImFontAtlas* atlas);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;
    ImFontAtlas* atlas() const { return atlas_; }

    struct Face {
        const void* data = nullptr;
        int size = 0;
        int index = 0;
        float pixels = 0.0f;
        unsigned flags = 0;
        auto key() const { return std::tie(data, size, index, pixels, flags); }
        bool operator<(const Face& other) const { return key() < other.key(); }
    };
    struct FaceGlyphs {
        bool measured = false;
        float ascent = 0.0f;
        float descent = 0.0f;
        std::unordered_map<unsigned, RasterGlyph> glyphs;
    };
    FaceGlyphs& face(const Face& face) { return faces_[face]; }
    void clear() { faces_.clear(); }
    std::size_t glyph_count() const;

private:
    ImFontAtlas* atlas_ = nullptr;
    std::map<Face, FaceGlyphs> faces_;
};

// The face a configuration of the atlas rasterises from, as the cache knows it.
GlyphCache::Face glyph_face(const ImFontAtlas& atlas, int config);

// Draws, on the calling thread, the glyphs of these codepoints that the face has; stops early when stop
// turns true. For filling a cache ahead of need, away from the interface's thread.
std::vector<std::pair<unsigned, RasterGlyph>> draw_face_glyphs(const GlyphCache::Face& face,
                                                               const std::vector<unsigned>& codepoints,
                                                               const std::atomic<bool>& stop);

// A builder for ImFontAtlas::FontBuilderIO that builds as the toolkit's FreeType builder does (same sizes,
// metrics and hinting), with two differences that matter for the start-up time: glyphs are rasterised on
// several threads, and glyphs already in the atlas's cache are not rasterised again.
const ImFontBuilderIO* font_builder_io();

} // namespace tindrel
