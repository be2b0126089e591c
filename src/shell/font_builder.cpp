// The font atlas builder: the toolkit's FreeType build, with the rasterising spread over threads and the
// glyphs of earlier builds reused.
#include "shell/font_builder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <stb_rect_pack.h>

#include "platform/numeric.h"

namespace tindrel {

namespace {
// Caches stand here in the order they were made, which lets build() search from the back for the
// newest. Nothing locks the list, so making or destroying a cache must not overlap with a build on
// another thread.
std::vector<GlyphCache*>& live_caches() {
    static std::vector<GlyphCache*> caches;
    return caches;
}
} // namespace

// The list keeps this object's address, so a cache must stay where it was made; copying is deleted
// for the same reason.
GlyphCache::GlyphCache(ImFontAtlas* atlas) : atlas_(atlas) { live_caches().push_back(this); }

GlyphCache::~GlyphCache() { std::erase(live_caches(), this); }

// Entries with found false only record that a face lacks a codepoint or that drawing it failed, so
// they are not counted.
std::size_t GlyphCache::glyph_count() const {
    std::size_t n = 0;
    for (const auto& [face, glyphs] : faces_)
        for (const auto& [codepoint, glyph] : glyphs.glyphs) n += glyph.found ? 1 : 0;
    return n;
}

namespace {

// Rounds 1/64 pixel units up to whole pixels: 65 becomes 128 and then 2, while 64 stays 1.
// Negative values round towards zero, so -200 (-3.125 pixels) gives -3.
long ceil_26_6(long value) { return ((value + 63) & -64) / 64; }

// The key holds the address of the font bytes, not a copy. Configurations with the same bytes,
// face number, size and combined flags share one cache entry, so the bytes behind a cached key
// must not change.
GlyphCache::Face face_of(const ImFontConfig& cfg, unsigned atlas_flags) {
    return GlyphCache::Face{cfg.FontData, cfg.FontDataSize, static_cast<int>(cfg.FontNo), cfg.SizePixels,
                            cfg.FontBuilderFlags | atlas_flags};
}

// One FreeType face set up as the toolkit's builder sets it up.
class Face {
public:
    // A failure leaves face_ null, and callers must check ok() before has() or draw(). FreeType
    // reads the font from the caller's memory for as long as the face is open, so key.data must
    // outlive this object.
    Face(FT_Library library, const GlyphCache::Face& key) {
        if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(key.data), key.size, key.index, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        // Glyphs are looked up by Unicode codepoint, so a face without such a table is refused. It
        // is closed here and nulled, or the destructor would close it a second time.
        if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
            return;
        }
        const unsigned flags = key.flags;
        load_flags_ = 0;
        if ((flags & ImGuiFreeTypeBuilderFlags_Bitmap) == 0) load_flags_ |= FT_LOAD_NO_BITMAP;
        if (flags & ImGuiFreeTypeBuilderFlags_NoHinting) load_flags_ |= FT_LOAD_NO_HINTING;
        if (flags & ImGuiFreeTypeBuilderFlags_NoAutoHint) load_flags_ |= FT_LOAD_NO_AUTOHINT;
        if (flags & ImGuiFreeTypeBuilderFlags_ForceAutoHint) load_flags_ |= FT_LOAD_FORCE_AUTOHINT;
        // The three targets exclude each other: light hinting wins when the light and mono flags
        // are both set.
        if (flags & ImGuiFreeTypeBuilderFlags_LightHinting)
            load_flags_ |= FT_LOAD_TARGET_LIGHT;
        else if (flags & ImGuiFreeTypeBuilderFlags_MonoHinting)
            load_flags_ |= FT_LOAD_TARGET_MONO;
        else
            load_flags_ |= FT_LOAD_TARGET_NORMAL;
        // Chosen apart from the hinting target above. Mono rendering yields one bit per pixel,
        // which draw() expands to bytes.
        render_mode_ = (flags & ImGuiFreeTypeBuilderFlags_Monochrome) ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;

        // The requested height is the whole line (ascender plus descender), in whole pixels: the nearest
        // to the size asked for. A size made at a display's scale is rarely whole (13 points are 16.25
        // pixels at 125 %), and one a hair under (19.99) must not lose a pixel.
        FT_Size_RequestRec request{};
        // FreeType matches the fixed strikes of bitmap fonts by nominal size only, so the
        // whole-line request can't serve them.
        request.type = (flags & ImGuiFreeTypeBuilderFlags_Bitmap) ? FT_SIZE_REQUEST_TYPE_NOMINAL
                                                                   : FT_SIZE_REQUEST_TYPE_REAL_DIM;
        // The request is in 1/64 pixel: 16.25 rounds to 16 and asks for 1024, 19.99 rounds to 20
        // and asks for 1280.
        request.height = static_cast<FT_Long>(round_saturate<std::uint32_t>(key.pixels)) * 64;
        FT_Request_Size(face_, &request);
        ascent_ = static_cast<float>(ceil_26_6(face_->size->metrics.ascender));
        descent_ = static_cast<float>(ceil_26_6(face_->size->metrics.descender));
    }
    ~Face() {
        if (face_) FT_Done_Face(face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool ok() const { return face_ != nullptr; }
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }
    // Index 0 is the missing-glyph box. Only the character table is read, so this costs far less
    // than draw().
    bool has(unsigned codepoint) const { return FT_Get_Char_Index(face_, codepoint) != 0; }

    // Any failure returns a glyph with found false. FreeType loads into the face's single slot, so
    // each call overwrites the last one's bitmap and two threads must not share a Face, even
    // though the method is const.
    RasterGlyph draw(unsigned codepoint) const {
        RasterGlyph out;
        const FT_UInt index = FT_Get_Char_Index(face_, codepoint);
        if (index == 0 || FT_Load_Glyph(face_, index, load_flags_) != 0) return out;
        FT_GlyphSlot slot = face_->glyph;
        if (FT_Render_Glyph(slot, render_mode_) != 0) return out;
        const FT_Bitmap& bitmap = slot->bitmap;
        out.width = static_cast<int>(bitmap.width);
        out.height = static_cast<int>(bitmap.rows);
        out.offset_x = slot->bitmap_left;
        // FreeType counts bitmap_top upwards from the baseline, while the atlas counts downwards.
        // A glyph reaching 12 pixels above the baseline gets -12, and the build adds the font's
        // ascent later.
        out.offset_y = -slot->bitmap_top;
        out.advance_x = static_cast<float>(ceil_26_6(slot->advance.x));
        // A blank glyph such as the space has no pixels: alpha stays empty, the loop below doesn't
        // run, and the glyph still counts as found, with its advance.
        out.alpha.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
        const unsigned char* src = bitmap.buffer;
        // A source row takes pitch bytes, which may be more than the width; the rows in alpha are
        // packed with no gap.
        for (int y = 0; y < out.height; ++y, src += bitmap.pitch) {
            unsigned char* dst = out.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::memcpy(dst, src, static_cast<std::size_t>(out.width));
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // The highest bit is the leftmost pixel: x = 10 reads byte 1 with mask 0x20.
                for (int x = 0; x < out.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else {
                return RasterGlyph{}; // colour glyphs are not asked for
            }
        }
        out.found = true;
        return out;
    }

private:
    FT_Face face_ = nullptr;
    FT_Int32 load_flags_ = 0;
    FT_Render_Mode render_mode_ = FT_RENDER_MODE_NORMAL;
    float ascent_ = 0.0f;
    float descent_ = 0.0f;
};

// Owns one FreeType library, null if it failed to start. Closing it also closes its faces, so a
// Face must be destroyed first; users declare the Library before the Face to get that order.
class Library {
public:
    Library() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~Library() {
        if (library_) FT_Done_FreeType(library_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

// One glyph to draw. Jobs are queued source by source, so those of one face lie side by side.
struct Job {
    int source = 0; // index into the atlas's font configurations
    unsigned codepoint = 0;
};

// Draws the glyphs the cache lacks, spread over a few threads, each with its own FreeType library.
std::vector<RasterGlyph> draw_glyphs(const std::vector<Job>& jobs, const std::vector<GlyphCache::Face>& faces) {
    // Result i belongs to job i. The vector gets its full size before any thread starts, so each
    // thread writes its own elements without a lock.
    std::vector<RasterGlyph> out(jobs.size());
    auto work = [&](std::size_t begin, std::size_t end) {
        Library library;
        // The glyphs of this slice keep found false, just as if drawing them had failed.
        if (!library.get()) return;
        std::unique_ptr<Face> face;
        int face_source = -1;
        for (std::size_t i = begin; i < end; ++i) {
            // Opening a face is costly, so it is kept until the source changes.
            if (jobs[i].source != face_source) {
                face_source = jobs[i].source;
                face = std::make_unique<Face>(library.get(), faces[static_cast<std::size_t>(face_source)]);
            }
            if (face->ok()) out[i] = face->draw(jobs[i].codepoint);
        }
    };
    constexpr std::size_t GLYPHS_PER_THREAD = 96;
    // hardware_concurrency() may return 0, which would put the clamp's upper bound below its lower
    // one.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Each thread opens its own library and face, so small batches stay on the caller: 95 jobs
    // give 1 thread, 290 give 3 if there are as many cores, and 8 is the most.
    const std::size_t threads = std::clamp<std::size_t>(jobs.size() / GLYPHS_PER_THREAD, 1, std::min<std::size_t>(cores, 8));
    if (threads == 1) {
        work(0, jobs.size());
        return out;
    }
    std::vector<std::thread> pool;
    // Rounded up so that no job is left over: 290 jobs on 3 threads make a share of 97, and the
    // slices 0-97, 97-194 and 194-290.
    const std::size_t share = (jobs.size() + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(jobs.size(), t * share);
        const std::size_t end = std::min(jobs.size(), begin + share);
        pool.emplace_back(work, begin, end);
    }
    work(0, std::min(jobs.size(), share));
    // The threads refer to out, jobs and faces by reference, so they must all end before this
    // function returns.
    for (std::thread& thread : pool) thread.join();
    return out;
}

// What one configuration contributes. rects[g] belongs to codepoints[g] throughout the build. The
// glyphs pointer leads into the cache's std::map, whose entries stay put as other faces are added,
// but clearing the cache during a build would leave it dangling.
struct Source {
    GlyphCache::FaceGlyphs* glyphs = nullptr;
    std::vector<unsigned> codepoints; // what this configuration gives its font, in order
    std::vector<stbrp_rect> rects;
};

// The atlas's own rectangles (the mouse cursors, the white pixel) packed first, as the toolkit's builder
// does, but with the packer this file includes: the toolkit's copy may be another version whose context
// has another layout (a build of the toolkit with its private packer), so a context never crosses over.
void pack_custom_rects(ImFontAtlas& atlas, stbrp_context& pack) {
    ImVector<ImFontAtlasCustomRect>& custom = atlas.CustomRects;
    std::vector<stbrp_rect> rects(static_cast<std::size_t>(custom.Size));
    for (int i = 0; i < custom.Size; ++i) {
        rects[static_cast<std::size_t>(i)].w = static_cast<stbrp_coord>(custom[i].Width);
        rects[static_cast<std::size_t>(i)].h = static_cast<stbrp_coord>(custom[i].Height);
    }
    if (rects.empty()) return;
    stbrp_pack_rects(&pack, rects.data(), static_cast<int>(rects.size()));
    for (int i = 0; i < custom.Size; ++i) {
        const stbrp_rect& rect = rects[static_cast<std::size_t>(i)];
        // A rectangle that found no room keeps its old position and adds nothing to the height.
        if (!rect.was_packed) continue;
        custom[i].X = static_cast<unsigned short>(rect.x);
        custom[i].Y = static_cast<unsigned short>(rect.y);
        atlas.TexHeight = std::max(atlas.TexHeight, rect.y + rect.h);
    }
}

// Works in passes: choose codepoints and list the missing glyphs, draw those, pack everything,
// then copy pixels and register glyphs. A false return comes only from the first pass, after the
// old texture is already gone; what the cache learned until then stays in it.
bool build_with_cache(ImFontAtlas& atlas, GlyphCache& cache) {
    IM_ASSERT(atlas.ConfigData.Size > 0);
    // Registers the toolkit's own rectangles, so it must run before they are packed.
    ImFontAtlasBuildInit(&atlas);
    atlas.TexID = ImTextureID{};
    atlas.TexWidth = atlas.TexHeight = 0;
    atlas.TexUvScale = ImVec2(0.0f, 0.0f);
    atlas.TexUvWhitePixel = ImVec2(0.0f, 0.0f);
    atlas.ClearTexData();

    const int source_count = atlas.ConfigData.Size;
    std::vector<Source> sources(static_cast<std::size_t>(source_count));
    std::vector<GlyphCache::Face> faces(static_cast<std::size_t>(source_count));
    // Codepoints an earlier configuration already gives to the same font (a merged font keeps the first).
    std::map<const ImFont*, std::vector<bool>> taken;
    std::vector<Job> jobs;
    Library library;
    if (!library.get()) return false;

    for (int i = 0; i < source_count; ++i) {
        const ImFontConfig& cfg = atlas.ConfigData[i];
        if (std::find(atlas.Fonts.begin(), atlas.Fonts.end(), cfg.DstFont) == atlas.Fonts.end()) return false;
        Source& source = sources[static_cast<std::size_t>(i)];
        faces[static_cast<std::size_t>(i)] = face_of(cfg, atlas.FontBuilderFlags);
        source.glyphs = &cache.face(faces[static_cast<std::size_t>(i)]);
        std::unique_ptr<Face> face;
        // Opens the face on first need. A source whose metrics and glyphs are all cached never
        // parses the font file.
        auto open = [&]() -> Face* {
            if (!face) face = std::make_unique<Face>(library.get(), faces[static_cast<std::size_t>(i)]);
            return face->ok() ? face.get() : nullptr;
        };
        if (!source.glyphs->measured) {
            Face* f = open();
            if (!f) return false;
            source.glyphs->ascent = f->ascent();
            source.glyphs->descent = f->descent();
            source.glyphs->measured = true;
        }
        std::vector<bool>& font_taken = taken[cfg.DstFont];
        // One flag per 16-bit codepoint. For a later configuration of the same font the size is
        // unchanged and the marks survive.
        font_taken.resize(0x10000);
        const ImWchar* ranges = cfg.GlyphRanges ? cfg.GlyphRanges : atlas.GetGlyphRangesDefault();
        for (const ImWchar* range = ranges; range[0] && range[1]; range += 2) {
            // The counter is wider than ImWchar; a 16-bit one would wrap at a range ending in
            // 0xFFFF and never stop.
            for (unsigned c = range[0]; c <= range[1]; ++c) {
                if (font_taken[c]) continue;
                auto cached = source.glyphs->glyphs.find(c);
                bool present = false;
                if (cached != source.glyphs->glyphs.end()) {
                    present = cached->second.found;
                } else {
                    Face* f = open();
                    if (!f) return false;
                    present = f->has(c);
                    if (present)
                        jobs.push_back(Job{i, c});
                    else
                        source.glyphs->glyphs.emplace(c, RasterGlyph{});
                }
                // A codepoint the face lacks is not marked as taken, so a configuration merged
                // later can still supply it.
                if (!present) continue;
                font_taken[c] = true;
                source.codepoints.push_back(c);
            }
        }
    }

    // All threads have ended when this returns, so only the building thread writes to the cache.
    std::vector<RasterGlyph> drawn = draw_glyphs(jobs, faces);
    for (std::size_t j = 0; j < jobs.size(); ++j)
        sources[static_cast<std::size_t>(jobs[j].source)].glyphs->glyphs[jobs[j].codepoint] = std::move(drawn[j]);

    // Pack: the toolkit's own rectangles first (cursors, lines), then each configuration's glyphs.
    const int padding = atlas.TexGlyphPadding;
    int total_surface = 0;
    for (Source& source : sources) {
        source.rects.resize(source.codepoints.size());
        for (std::size_t g = 0; g < source.codepoints.size(); ++g) {
            const RasterGlyph& glyph = source.glyphs->glyphs[source.codepoints[g]];
            stbrp_rect& rect = source.rects[g];
            rect = stbrp_rect{};
            // The rectangle stays 0 by 0 instead of being dropped, which keeps rects and
            // codepoints in step.
            if (!glyph.found) continue; // drawing it failed: left out, as the toolkit does
            rect.w = static_cast<stbrp_coord>(glyph.width + padding);
            rect.h = static_cast<stbrp_coord>(glyph.height + padding);
            total_surface += rect.w * rect.h;
        }
    }
    // Side of a square holding all glyphs, which picks the width. A surface of 1,000,000 gives
    // 1001, above 70 % of 1024 but below 70 % of 2048, so the texture is 1024 wide. A width set on
    // the atlas overrides this.
    const int surface_sqrt = static_cast<int>(std::sqrt(static_cast<float>(total_surface))) + 1;
    if (atlas.TexDesiredWidth > 0)
        atlas.TexWidth = atlas.TexDesiredWidth;
    else
        atlas.TexWidth = surface_sqrt >= 4096 * 0.7f ? 4096 : surface_sqrt >= 2048 * 0.7f ? 2048
                         : surface_sqrt >= 1024 * 0.7f ? 1024 : 512;
    // Only a limit for the packer; the real height follows from the rectangles placed.
    constexpr int TEX_HEIGHT_MAX = 1024 * 32;
    // The packer's context points into this vector, so it must not be resized or freed before the
    // last rectangle is packed.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(atlas.TexWidth - padding));
    stbrp_context pack{};
    stbrp_init_target(&pack, atlas.TexWidth, TEX_HEIGHT_MAX, nodes.data(), static_cast<int>(nodes.size()));
    atlas.TexHeight = 0;
    pack_custom_rects(atlas, pack);
    for (Source& source : sources) {
        if (source.rects.empty()) continue;
        // The packer sorts while it works but restores the order, so rects[g] still matches
        // codepoints[g].
        stbrp_pack_rects(&pack, source.rects.data(), static_cast<int>(source.rects.size()));
        for (const stbrp_rect& rect : source.rects)
            if (rect.was_packed) atlas.TexHeight = std::max(atlas.TexHeight, rect.y + rect.h);
    }
    // With 700 rows used, the height is 701 with the flag and 1024 without. It must be final here,
    // since every texture coordinate below divides by it.
    atlas.TexHeight = (atlas.Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) ? atlas.TexHeight + 1
                                                                          : ImUpperPowerOfTwo(atlas.TexHeight);
    atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(atlas.TexWidth), 1.0f / static_cast<float>(atlas.TexHeight));
    const std::size_t tex_size = static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight);
    // The atlas frees this buffer with the toolkit's allocator, so it must come from there too.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(tex_size));
    // Padding and gaps must be zero, or filtering would blend stray pixels into the edges of
    // glyphs.
    std::memset(atlas.TexPixelsAlpha8, 0, tex_size);

    for (int i = 0; i < source_count; ++i) {
        Source& source = sources[static_cast<std::size_t>(i)];
        if (source.codepoints.empty()) continue;
        ImFontConfig& cfg = atlas.ConfigData[i];
        ImFont* font = cfg.DstFont;
        // A merging configuration leaves the font's metrics as the first one set them, so
        // font->Ascent below puts all merged faces on one baseline.
        ImFontAtlasBuildSetupFont(&atlas, font, &cfg, source.glyphs->ascent, source.glyphs->descent);
        const float off_x = cfg.GlyphOffset.x;
        // Moves glyphs from the baseline to the top of the line: offset_y of -12 with an ascent of
        // 15 puts the top at 3. Rounding keeps them on whole pixels.
        const float off_y = cfg.GlyphOffset.y + IM_ROUND(font->Ascent);
        unsigned char multiply[256];
        const bool multiplied = cfg.RasterizerMultiply != 1.0f;
        if (multiplied) ImFontAtlasBuildMultiplyCalcLookupTable(multiply, cfg.RasterizerMultiply);
        for (std::size_t g = 0; g < source.codepoints.size(); ++g) {
            const stbrp_rect& rect = source.rects[g];
            // The packer reports an empty rectangle as packed, so the was_packed test alone would
            // let an undrawn glyph through.
            if (rect.w == 0 && rect.h == 0) continue;
            if (!rect.was_packed) continue;
            const RasterGlyph& glyph = source.glyphs->glyphs[source.codepoints[g]];
            // The padding lies left of and above the bitmap, matching the size reserved for
            // packing.
            const int tx = rect.x + padding;
            const int ty = rect.y + padding;
            const float x0 = static_cast<float>(glyph.offset_x) + off_x;
            const float y0 = static_cast<float>(glyph.offset_y) + off_y;
            const float w = static_cast<float>(atlas.TexWidth);
            const float h = static_cast<float>(atlas.TexHeight);
            font->AddGlyph(&cfg, static_cast<ImWchar>(source.codepoints[g]), x0, y0, x0 + static_cast<float>(glyph.width),
                           y0 + static_cast<float>(glyph.height), static_cast<float>(tx) / w, static_cast<float>(ty) / h,
                           static_cast<float>(tx + glyph.width) / w, static_cast<float>(ty + glyph.height) / h,
                           glyph.advance_x);
            for (int y = 0; y < glyph.height; ++y) {
                unsigned char* dst = atlas.TexPixelsAlpha8 +
                                     static_cast<std::size_t>(ty + y) * static_cast<std::size_t>(atlas.TexWidth) +
                                     static_cast<std::size_t>(tx);
                const unsigned char* src =
                    glyph.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width);
                if (multiplied)
                    for (int x = 0; x < glyph.width; ++x) dst[x] = multiply[src[x]];
                else
                    std::memcpy(dst, src, static_cast<std::size_t>(glyph.width));
            }
        }
    }
    atlas.TexPixelsUseColors = false;
    // Draws the cursors and white pixel into their rectangles and builds the fonts' lookup tables,
    // so it needs the texture and all glyphs in place.
    ImFontAtlasBuildFinish(&atlas);
    return true;
}

} // namespace

// Makes the same key as a build does, so glyphs drawn ahead under it land where the next build
// looks.
GlyphCache::Face glyph_face(const ImFontAtlas& atlas, int config) {
    return face_of(atlas.ConfigData[config], atlas.FontBuilderFlags);
}

// Uses a library and face of its own and touches no cache, so it can run beside a build; the bytes
// behind the key must stay alive until it returns. An empty result means that FreeType or the face
// failed to open, that nothing was asked for, or that it was stopped at once.
std::vector<std::pair<unsigned, RasterGlyph>> draw_face_glyphs(const GlyphCache::Face& key,
                                                               const std::vector<unsigned>& codepoints,
                                                               const std::atomic<bool>& stop) {
    std::vector<std::pair<unsigned, RasterGlyph>> out;
    Library library;
    if (!library.get()) return out;
    Face face(library.get(), key);
    if (!face.ok()) return out;
    out.reserve(codepoints.size());
    for (unsigned c : codepoints) {
        // Relaxed order is enough, as the flag guards no other data. It is read between glyphs, so
        // a stop waits for one glyph at most.
        if (stop.load(std::memory_order_relaxed)) break;
        // Codepoints that can't be drawn are returned too, with found false, so a cache filled
        // from this also learns what is missing.
        out.emplace_back(c, face.draw(c));
    }
    return out;
}

namespace {

// The toolkit calls this through font_builder_io() whenever the atlas is built.
bool build(ImFontAtlas* atlas) {
    // The newest cache of this atlas: an older one at the same address belonged to an atlas long gone.
    for (auto it = live_caches().rbegin(); it != live_caches().rend(); ++it)
        if ((*it)->atlas() == atlas) return build_with_cache(*atlas, **it);
    // Without a cache of its own the atlas gets a temporary one, so every glyph is drawn afresh
    // and dropped on return. Its null atlas keeps it from matching a real one in the search above.
    GlyphCache cache(nullptr);
    return build_with_cache(*atlas, cache);
}

} // namespace

const ImFontBuilderIO* font_builder_io() {
    // Static because the atlas keeps only the pointer and may build at any later time.
    static const ImFontBuilderIO io{&build};
    return &io;
}

} // namespace tindrel
