/*
 * Lays out and paints a strip of clickable thumbnails beside one large picture, anew in each ImGui
 * frame. Input and drawing share a pass: a click on a cell selects its order position, a click on
 * the picture opens the folder dialog, and the wheel and a right-button drag change the zoom and
 * pan kept in AppState, from which the picture is drawn right afterwards. Cell textures stay in a
 * map in AppState, keyed by file and size, so a cell is decoded when its key is first met and
 * looked up after that.
 */
#include "reference/reference_view.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cmath>
#include <system_error>
#include <utility>
#include <variant>

#include <imgui_internal.h>

#include "drawing/reference_quad.h"
#include "export/names.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "reference/library.h"
#include "reference/loading.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "shell/app_state.h"
#include "shell/fonts.h"
#include "shell/theme.h"
#include "shell/tr.h"
#include "shell/widgets.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

constexpr float STRIP_WIDTH = 52.0f;
constexpr float STRIP_GAP = 8.0f;
constexpr float CELL = 40.0f;
constexpr float CELL_GAP = 4.0f;
// Cells this close to the visible part of the strip load their thumbnail; further ones neither paint nor load.
constexpr float CELL_MARGIN = 8.0f;
// Goes into both the decode call and the map key, so a texture made at one size can't answer for
// another.
constexpr std::uint32_t THUMBNAIL_SIZE = 64;
constexpr float MIN_ZOOM = 0.25f;
constexpr float MAX_ZOOM = 6.0f;

const ImU32 WHITE = IM_COL32(255, 255, 255, 255);

// Text whose anchor point (0..1 across and down the text) sits at pos.
void anchored_text(ImDrawList* painter, ImVec2 pos, ImVec2 anchor, float size, ImU32 colour, const std::string& text) {
    // Measured and drawn with the same font and size, so the offset fits the glyphs. Text 80 x 20
    // anchored at (0.5, 0.5) on (100, 50) starts at (60, 40).
    ImFont* font = interface_font(size, text);
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    painter->AddText(font, size, ImVec2(pos.x - extent.x * anchor.x, pos.y - extent.y * anchor.y), colour,
                     text.c_str());
}

void centred_text(ImDrawList* painter, ImVec2 centre, float size, ImU32 colour, const std::string& text) {
    anchored_text(painter, centre, ImVec2(0.5f, 0.5f), size, colour, text);
}

// A filled rectangle of this size centred at c.
void centred_box(ImDrawList* painter, ImVec2 c, ImVec2 size, ImU32 colour, float rounding) {
    painter->AddRectFilled(ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f), ImVec2(c.x + size.x * 0.5f, c.y + size.y * 0.5f),
                           colour, rounding);
}

// Texture names go through the same sanitiser as export names; the key always holds letters, so the
// sanitiser's fallback name never stands in for it.
std::string thumbnail_texture_name(const std::string& key) { return "reference-thumb-" + sanitize_export_name(key); }

bool path_exists(const fs::path& path) {
    // The error_code overload doesn't throw: a path that can't be queried counts as missing, and
    // the caller falls back to another file.
    std::error_code ec;
    return fs::exists(path, ec);
}

// The file a thumbnail is decoded from: its _thumbs file once the converter wrote it, else the Small
// copy or the source itself.
fs::path thumbnail_source(const fs::path& source) {
    // Looked up anew at each call, so a _thumbs file that appears between two frames is chosen in
    // the next one.
    const fs::path thumb = thumbnail_path(source);
    return path_exists(thumb) ? thumb : resolve_reference_load_path(source);
}

// The view is busy while a build runs, the timer waits, or the current entry is loading on a thread.
bool view_busy(const AppState& app) {
    // A pending load counts only while images are listed; with an empty list just a build or the
    // waiting timer makes the view busy.
    return app.session.build_running() || app.timer.waiting_for_reference() ||
           (!app.session.reference_paths().empty() && !is_current_reference_shown(app) && app.shown_reference.pending_reference_key().has_value());
}

// The file name of the current entry as text, when there is one.
std::optional<std::string> current_file_name(const AppState& app) {
    const fs::path* source = current_reference_source(app);
    if (!source) return std::nullopt;
    const std::string name = path_bytes(source->filename());
    // ImGui draws UTF-8, so a name in another encoding gives no text at all rather than broken
    // glyphs; the picture itself is unaffected.
    if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
    return name;
}

// The dialog's answer has two layers: an error, which goes to the status line and leaves the
// session alone, or a good answer that may still be empty because the user cancelled. Only a real
// path opens a folder, and the background jobs are polled straight after it.
void open_picked_folder(AppState& app) {
    std::optional<fs::path> start_folder;
    // An empty session folder is handed over as no start folder, not as an empty path.
    if (fs::path start = app.session.trimmed_folder(); !start.empty()) start_folder = std::move(start);
    PathAnswer answer = app.services.dialogs->pick_folder(std::nullopt, start_folder);
    if (!answer) {
        app.status_message = tr(app.language, "Could not open the folder dialog: ",
                                "フォルダー選択ダイアログを開けませんでした: ") + answer.error();
        return;
    }
    if (!*answer) return; // cancelled: nothing changes
    open_reference_folder(app, **answer);
    poll_background_jobs(app);
}

// Painted inside the caller's clip rectangle. A total of zero means the number of images isn't
// known yet: the panel then shows "Preparing" and "--", which also keeps the division below away
// from zero.
void paint_progress_panel(AppState& app, ImDrawList* painter, const ImRect& v) {
    const ImVec2 p_min(v.Min.x + 16.0f, v.Min.y + 16.0f);
    // A view 100 wide would leave 68 for the panel; it is raised to 120 and the clip rectangle
    // cuts off what sticks out.
    const ImVec2 p_max(p_min.x + std::max(v.GetWidth() - 32.0f, 120.0f), p_min.y + 118.0f);
    painter->AddRectFilled(p_min, p_max, IM_COL32(12, 12, 12, 220), 10.0f);
    anchored_text(painter, ImVec2(p_min.x + 12.0f, p_min.y + 14.0f), ImVec2(0, 0), 20.0f, WHITE,
                  tr(app.language, "Converting...", "変換中…"));
    const std::uint64_t done = app.session.small_progress_done();
    const std::uint64_t total = app.session.small_progress_total();
    const std::string count = total != 0 ? std::to_string(done) + " / " + std::to_string(total)
                                         : tr(app.language, "Preparing", "準備中");
    anchored_text(painter, ImVec2(p_min.x + 12.0f, p_min.y + 40.0f), ImVec2(0, 0), 28.0f, IM_COL32(220, 220, 220, 255),
                  count);
    std::string percent = "--";
    if (total != 0) {
        // One of three images done gives 33.33, printed as "33%".
        const float ratio = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.0f%%", static_cast<double>(ratio));
        percent = buffer;
    }
    // Anchored at its right edge, so the text grows to the left and keeps 12 pixels from the
    // border as digits are added.
    anchored_text(painter, ImVec2(p_max.x - 12.0f, p_min.y + 44.0f), ImVec2(1, 0), 20.0f, IM_COL32(200, 200, 200, 255),
                  percent);
    if (app.session.small_progress_name() && !app.session.small_progress_name()->empty())
        anchored_text(painter, ImVec2(p_min.x + 12.0f, p_min.y + 86.0f), ImVec2(0, 0), 16.0f,
                      IM_COL32(180, 180, 180, 255), *app.session.small_progress_name());
}

} // namespace

float zoom_step(float zoom, float wheel) {
    if (wheel > 0.0f) zoom *= 1.08f;
    if (wheel < 0.0f) zoom *= 0.92f;
    return std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
}

// Works on the picture as it looks after turning, so the size returned is already that of the
// turned picture. A 400 x 200 image in an 800 x 600 view has ratio 2 and fills the width: 800 x
// 400, enlarged if need be. With an odd quarter turn the ratio is 0.5, the width would need a
// height of 1600, and so the height decides: 300 x 600.
ImVec2 reference_fit_size(ImVec2 view, std::uint32_t width, std::uint32_t height, std::uint8_t quarter_turns,
                          float zoom) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The lower bound of 1 on each divisor keeps a zero-sized image from dividing by zero here.
    const float r = (quarter_turns & 1) ? std::max(h, 1.0f) / std::max(w, 1.0f) : w / std::max(h, 1.0f);
    const float bw = std::max(view.x, 320.0f);
    const float bh = std::max(view.y, 240.0f);
    ImVec2 size;
    // Written so that a comparison with a not-a-number fills the height.
    if (!(bh >= bw / r))
        size = ImVec2(bh * r, bh);
    else
        size = ImVec2(bw, bw / r);
    // Zoom is applied after the fit, so the result may be larger than the view; the view's clip
    // rectangle trims it.
    return ImVec2(size.x * zoom, size.y * zoom);
}

// Builds the same text as reference_thumbnail does for its map. Change both together, or a key
// from here no longer finds the entry. The key follows the file chosen at this moment, so it
// changes once a _thumbs file exists.
std::string reference_thumbnail_key(const fs::path& source) {
    return "thumb:" + path_display_text(thumbnail_source(source)) + "|" + std::to_string(THUMBNAIL_SIZE);
}

std::optional<ImTextureID> reference_thumbnail(AppState& app, const fs::path& source) {
    const fs::path chosen = thumbnail_source(source);
    const std::string key = "thumb:" + path_display_text(chosen) + "|" + std::to_string(THUMBNAIL_SIZE);
    if (auto it = app.thumbnail_textures.find(key); it != app.thumbnail_textures.end()) {
        if (!it->second) return std::nullopt;
        return it->second.imgui_id();
    }

    // Decoded here, on the UI thread, the first time the cell shows; a JPEG source too large for a
    // thumbnail decodes at a reduced DCT scale inside the cache load. A file that can't be decoded is
    // remembered by an empty handle, so its grey cell costs no decode in the frames after; the memory
    // goes with the map when the folder or the order changes, and a thumbnail or Small copy written
    // later is another file, so another key.
    Result<RgbaImage> decoded = reference_cache_image(resolve_reference_load_path(chosen), THUMBNAIL_SIZE);
    const RgbaImage* image = decoded ? &*decoded : nullptr;
    TextureHandle texture;
    // The texture is created from a bare pointer with no length, so the buffer must hold exactly
    // four bytes per pixel: 12288 for 64 x 48. The cast makes the product run in size_t. An image
    // that fails the test is stored as an empty handle, like a failed decode.
    if (image && image->width != 0 && image->height != 0 &&
        image->pixels.size() == static_cast<std::size_t>(image->width) * image->height * 4)
        texture = app.services.textures->create(thumbnail_texture_name(key), image->width, image->height,
                                                image->pixels.data(), TextureFilter::Linear);
    // The id is read before the handle moves into the map, which owns the texture from then on.
    std::optional<ImTextureID> id;
    if (texture) id = texture.imgui_id();
    app.thumbnail_textures.insert_or_assign(key, std::move(texture));
    return id;
}

void reference_thumbnail_strip(AppState& app) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 clip_min = painter->GetClipRectMin();
    const ImVec2 clip_max = painter->GetClipRectMax();
    // The order is copied: a click selects a position, and a thumbnail load may not see the order change
    // under its feet.
    const std::vector<std::uint64_t> order = app.session.reference_order();
    for (std::size_t p = 0; p < order.size(); ++p) {
        const std::uint64_t index = order[p];
        // Tested against the live list, because the order is a copy. An entry that names no image
        // gets no cell, but p still counts it, so the other cells keep their true positions.
        if (index >= app.session.reference_paths().size()) continue;

        // In the 52-pixel strip 12 pixels are free and the cell moves in by 6; a 6-pixel scroll
        // bar leaves 6, and it moves in by 3.
        const float free = ImGui::GetContentRegionAvail().x - CELL;
        if (free > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free * 0.5f);
        // Named by position, not by image, so an image that occurs twice in the order still gets
        // two separate ids.
        const std::string id = "thumbnail " + std::to_string(p + 1);
        const bool clicked = ui::invisible_button(id.c_str(), ImVec2(CELL, CELL));
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();

        const bool near_visible = max.x + CELL_MARGIN >= clip_min.x && min.x - CELL_MARGIN <= clip_max.x &&
                                  max.y + CELL_MARGIN >= clip_min.y && min.y - CELL_MARGIN <= clip_max.y;
        // Far cells have had their button laid out above, which keeps the scroll range at full
        // length. A cell ending 5 pixels above the visible part is still loaded, one ending 9
        // above it is not.
        if (near_visible) {
            const fs::path source = app.session.reference_paths()[index];
            if (std::optional<ImTextureID> texture = reference_thumbnail(app, source))
                painter->AddImage(*texture, min, max, ImVec2(0, 0), ImVec2(1, 1), WHITE);
            else
                painter->AddRectFilled(min, max, IM_COL32(40, 40, 40, 255), 4.0f);
        }
        if (clicked) select_reference(app, p);
        // Read from the session after this cell's click was handled, not remembered from before
        // the loop.
        if (app.session.reference_position() == p)
            painter->AddRect(ImVec2(min.x - 2.0f, min.y - 2.0f), ImVec2(max.x + 2.0f, max.y + 2.0f),
                             IM_COL32(49, 173, 87, 255), 4.0f, 0, 2.0f);
        ImGui::Dummy(ImVec2(0.0f, CELL_GAP - ImGui::GetStyle().ItemSpacing.y));
    }
}

void reference_view(AppState& app, std::string caption_text) {
    const ImVec2 size = ImGui::GetContentRegionAvail();
    // ImGui's InvisibleButton asserts on a zero size, hence at least 1 x 1 in a collapsed region.
    // The right button is accepted too, because the item must become active for the drag below to
    // pan.
    const bool pressed = ui::invisible_button("reference view", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
                                              ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    // These queries refer to the last item submitted, so they must come before any other widget.
    const ImRect v(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    // A secondary click never counts: the right button only pans.
    if (pressed && !ImGui::IsMouseReleased(ImGuiMouseButton_Right)) open_picked_folder(app);

    // Without frame input the wheel counts as still.
    const float wheel = app.frame_input ? app.frame_input->wheel_y : 0.0f;
    // The pan stays as it is, so the picture grows about its own centre and not about the pointer.
    if (hovered && wheel != 0.0f) app.reference_zoom = zoom_step(app.reference_zoom, wheel);
    // An item stays active while its button is held, so the drag goes on when the pointer leaves
    // the view.
    if (active && ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        app.reference_pan = ImVec2(app.reference_pan.x + delta.x, app.reference_pan.y + delta.y);
    }

    ImDrawList* painter = ImGui::GetWindowDrawList();
    // A zoomed or panned picture can reach far outside the view. The matching pop at the end must
    // be reached on every path, so don't return early in between.
    painter->PushClipRect(v.Min, v.Max, true);
    const bool dark = resolve_dark_mode(app.theme_mode, *app.services.environment);
    const ImU32 quiet = dark ? IM_COL32(90, 90, 90, 255) : IM_COL32(160, 160, 160, 255);
    painter->AddRectFilled(v.Min, v.Max, dark ? IM_COL32(24, 24, 24, 255) : IM_COL32(242, 242, 242, 255), 8.0f);
    painter->AddRect(ImVec2(v.Min.x - 0.5f, v.Min.y - 0.5f), ImVec2(v.Max.x + 0.5f, v.Max.y + 0.5f), quiet, 8.0f, 0, 1.0f);

    const bool busy = view_busy(app);
    const bool in_interval = app.timer.timer_running() && app.timer.timer_in_interval();
    // Name, caption, badge and hint are placed relative to this rectangle. It is the whole view at
    // first and becomes the picture's own box once one is drawn, so they move along with zoom and
    // pan.
    ImRect anchor = v;
    if (!busy) {
        if (!app.shown_reference.reference_texture()) {
            centred_text(painter, v.GetCenter(), 22.0f, quiet,
                         tr(app.language, "Load a reference image folder", "参照画像フォルダを読み込む"));
        } else {
            const TextureHandle& texture = *app.shown_reference.reference_texture();
            const ImVec2 fitted = reference_fit_size(v.GetSize(), texture.width(), texture.height(),
                                                     app.reference_rotation_quadrants, app.reference_zoom);
            const ImVec2 c(v.GetCenter().x + app.reference_pan.x, v.GetCenter().y + app.reference_pan.y);
            anchor = ImRect(ImVec2(c.x - fitted.x * 0.5f, c.y - fitted.y * 0.5f),
                            ImVec2(c.x + fitted.x * 0.5f, c.y + fitted.y * 0.5f));
            // During the interval the picture is tinted to alpha 28 of 255, about 11 percent.
            paint_reference_quad(painter, texture.imgui_id(), anchor.Min, anchor.Max, app.reference_flip_x,
                                 app.reference_rotation_quadrants, in_interval ? IM_COL32(255, 255, 255, 28) : WHITE);
        }
    }

    if (std::optional<std::string> name = current_file_name(app)) {
        const ImVec2 chip_min(anchor.Min.x + 12.0f, anchor.Min.y + 12.0f);
        // A picture 200 wide gets a chip of 176, one 500 wide the full 320.
        const ImVec2 chip_max(chip_min.x + std::min(anchor.GetWidth() - 24.0f, 320.0f), chip_min.y + 28.0f);
        painter->AddRectFilled(chip_min, chip_max, IM_COL32(18, 18, 18, 170), 12.0f);
        anchored_text(painter, ImVec2(chip_min.x + 10.0f, chip_min.y + 14.0f), ImVec2(0.0f, 0.5f), 15.0f, WHITE, *name);
    }

    const float anchor_cx = anchor.GetCenter().x;
    centred_box(painter, ImVec2(anchor_cx, anchor.Min.y + 28.0f), ImVec2(280.0f, 40.0f), IM_COL32(18, 18, 18, 180), 14.0f);
    centred_text(painter, ImVec2(anchor_cx, anchor.Min.y + 28.0f), 24.0f, WHITE, caption_text);

    // Taken once, so the badge and the countdown judge the same instant.
    const Instant now = app.now();
    // At most one layer is shown: busy comes before the badge, and the badge before the countdown.
    // The layers go over the name and caption already drawn, while the hint is painted after them
    // and stays bright.
    if (busy) {
        painter->AddRectFilled(v.Min, v.Max, IM_COL32(0, 0, 0, 220), 8.0f);
        const bool converting = app.session.converting();
        const char* text = !converting && current_reference_has_small_copy(app)
                               ? tr(app.language, "Loading...", "読み込み中…")
                               : tr(app.language, "Converting...", "変換中…");
        centred_text(painter, v.GetCenter(), 34.0f, WHITE, text);
        // A name that is present but empty still opens the panel, which then just leaves out the
        // name line.
        if (app.session.small_progress_name()) paint_progress_panel(app, painter, v);
    } else if (is_loaded_badge_due(app, now)) {
        centred_box(painter, ImVec2(anchor_cx, anchor.Min.y + 34.0f), ImVec2(180.0f, 36.0f), IM_COL32(18, 18, 18, 200),
                    12.0f);
        centred_text(painter, ImVec2(anchor_cx, anchor.Min.y + 34.0f), 20.0f, WHITE,
                     tr(app.language, "Loaded", "読み込み完了"));
        // The badge depends on the time, so another frame is requested while it shows; otherwise
        // it could linger until some input arrives.
        app.request_redraw(Millis(16));
    } else if (in_interval) {
        painter->AddRectFilled(v.Min, v.Max, IM_COL32(0, 0, 0, 180), 8.0f);
        // A finished session shows zero without consulting the deadline.
        const float left = app.timer.session_finished() ? 0.0f : seconds_until(app.timer.timer_deadline(), now);
        centred_text(painter, v.GetCenter(), 64.0f, WHITE, one_decimal(left));
    }

    centred_box(painter, ImVec2(anchor_cx, anchor.Max.y - 18.0f), ImVec2(360.0f, 28.0f), IM_COL32(18, 18, 18, 130), 12.0f);
    centred_text(painter, ImVec2(anchor_cx, anchor.Max.y - 18.0f), 16.0f, WHITE,
                 tr(app.language, "Click here to choose a reference folder", "ここをクリックして参照フォルダを選択"));
    painter->PopClipRect();
}

void reference_column(std::string caption_text, AppState& app, float width) {
    // BeginChild reads a height of zero as "fill the rest" and a negative one as a distance from
    // the edge, so the height is kept at 1 or more.
    const float height = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6.0f);
    ImGui::BeginChild("##reference_strip", ImVec2(STRIP_WIDTH, height), false);
    reference_thumbnail_strip(app);
    ImGui::EndChild();
    // Popped before the second child begins, so the zero padding and thin scroll bar apply to the
    // strip alone. EndChild is due whatever BeginChild returned.
    ImGui::PopStyleVar(2);
    ImGui::SameLine(0.0f, STRIP_GAP);
    // A column 600 wide leaves 540 for the view. The two flags belong together: with only
    // NoScrollWithMouse, ImGui would pass the wheel on to the parent window, while here it is
    // meant for the zoom.
    ImGui::BeginChild("##reference_view", ImVec2(std::max(width - STRIP_WIDTH - STRIP_GAP, 120.0f), height), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    reference_view(app, std::move(caption_text));
    ImGui::EndChild();
}

} // namespace tindrel
