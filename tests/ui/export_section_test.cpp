// The export rows, driven headless: what they ask the dialogs, what they write, and what the status says.
#include <gtest/gtest.h>

#include <fstream>

#include "drawing/raster.h"
#include "export/export_section.h"
#include "export/names.h"
#include "drawing/frames.h"
#include "export/export_fixtures.h"
#include "image/image_fixtures.h"
#include "image/codecs.h"
#include "reference/library_fixtures.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::UiHarness;

// A dialog's answer naming a path.
PathAnswer chosen(const fs::path& path) { return std::optional<fs::path>(path); }

// The fixture drives the export rows through real clicks on a harness whose dialogs, textures and
// repaint requests are fakes. A test queues the dialog's answer first, clicks a row, which may
// start app->export_task, then calls finish() to let the task end and a frame take up its result.
// Checks then read the status line, the recorded dialog requests and the files under dir, which
// lies in the harness's own folder.
class ExportSectionTest : public ::testing::Test {
protected:
    UiHarness h;
    AppState* app = nullptr;
    fs::path dir;

    void SetUp() override {
        app = &h.start();
        dir = h.dir->path();
        // The hook is set only after start() has returned, so app already points at the state when
        // export_section first dereferences it.
        app->show_help = false;
        // The section as the settings panel shows it, in a window of its own on top.
        h.after_update = [this] {
            ImGui::SetNextWindowPos(ImVec2(900, 60));
            ImGui::SetNextWindowSize(ImVec2(360, 600));
            ImGui::Begin("Export rows", nullptr, ImGuiWindowFlags_NoSavedSettings);
            export_section(*app);
            ImGui::End();
        };
        // One diagonal stroke on the first frame gives the exports something drawn to write.
        stamp_stroke(app->frames[0].black, {{0.1f, 0.1f, 0.02f}, {0.9f, 0.9f, 0.02f}});
        // Clicks and lookups work on what a drawn frame laid out, so the rows must be drawn once
        // before a test begins.
        h.frame();
    }

    // Lets a started export or preview finish and takes up its outcome.
    void finish() {
        // Waiting ends the work but not the task: the frame after it takes up the outcome, sets
        // the status and clears export_task. A dialog that was cancelled leaves no task, hence the
        // null check.
        if (app->export_task) app->export_task->wait();
        h.frame();
        // A fatal assertion here leaves only finish(), not the test that called it, so the test's
        // later checks still run.
        ASSERT_FALSE(app->export_task);
    }

    void click(const std::string& label) {
        // Naming the window keeps the click off the settings panel, which has widgets with the
        // same labels.
        ASSERT_TRUE(h.click("Export rows", label));
    }
    // The widgets with this label in the window above (the settings panel shows the same rows too).
    std::vector<const UiProbe::Item*> in_rows(const std::string& label) const {
        std::vector<const UiProbe::Item*> found;
        for (const UiProbe::Item* item : h.last_probe_.find_all(label))
            if (item->in_window("Export rows")) found.push_back(item);
        return found;
    }
    // The second of two widgets with one label (the JPG row repeats the GIF row's percentages).
    void click_second(const std::string& label) {
        auto all = in_rows(label);
        // Exactly two matches are required before indexing, so a missing or extra row fails here
        // instead of clicking something else.
        ASSERT_EQ(all.size(), 2u) << label;
        h.click_at(all[1]->centre());
    }
};

TEST_F(ExportSectionTest, ShowsEveryRowInBothLanguages) {
    for (const char* label : {"Export GIF", "Export JPG", "Auto Landscape", "Auto Portrait", "Width", "Height",
                              "Sheet Width", "Preview", "Export"})
        EXPECT_NE(h.find(label), nullptr) << label;
    // Each percentage appears once in the GIF row and once in the JPG row.
    for (const char* label : {"100%", "50%", "25%", "10%"}) EXPECT_EQ(in_rows(label).size(), 2u) << label;
    app->language = Language::Japanese;
    // Labels are looked up in the last drawn frame, so a language change needs a frame before the
    // new ones can be found.
    h.frame();
    for (const char* label : {"GIF出力", "JPG出力", "Auto横向き", "Auto縦向き", "幅", "高さ", "シート幅", "プレビュー", "書き出し"})
        EXPECT_NE(h.find(label), nullptr) << label;
}

TEST_F(ExportSectionTest, RadioRowsAndTheSliderWriteTheirSettings) {
    click("25%");
    EXPECT_EQ(app->export_gif_scale_percent, 25u);
    // A click on the first 25% must reach the GIF setting alone; the JPG scale stays at 100. The
    // pair below checks the same from the JPG side.
    EXPECT_EQ(app->export_jpg_scale_percent, 100u);
    click_second("10%");
    EXPECT_EQ(app->export_jpg_scale_percent, 10u);
    EXPECT_EQ(app->export_gif_scale_percent, 25u);
    // Portrait goes first, so the click on Landscape after it has to change the mode back and
    // cannot pass on a setting that was already there.
    click("Auto Portrait");
    EXPECT_EQ(app->export_sheet_mode, ExportSheetMode::AutoTall);
    click("Auto Landscape");
    EXPECT_EQ(app->export_sheet_mode, ExportSheetMode::AutoWide);
    click("Height");
    EXPECT_EQ(app->export_sheet_resize_basis, ExportSheetResizeBasis::Height);
    // A click at the slider's left end takes it to the lowest width.
    const UiProbe::Item* slider = h.find("Sheet Width");
    ASSERT_NE(slider, nullptr);
    // Two pixels inside the left edge keeps the click on the widget while still landing at the
    // bottom of its range.
    h.click_at(ImVec2(slider->min.x + 2, slider->centre().y));
    EXPECT_EQ(app->export_sheet_width_px, 256u);
}

TEST_F(ExportSectionTest, GifAsksForAFileNamedAfterTheBaseAndUsesThePlaybackRate) {
    app->playback_fps = 12.4f;
    // The answer is queued before the click because the dialog is asked during it. With nothing
    // queued, the fake answers as a cancelled dialog.
    h.fakes.dialogs.save_paths.push_back(chosen(dir / "out" / "a.gif"));
    click("Export GIF");
    EXPECT_EQ(app->export_format, ExportFormat::Gif);
    EXPECT_EQ(h.fakes.dialogs.asked.back(), "save_file:exports:Tindrel_260314_0915.gif");
    finish();
    EXPECT_EQ(app->status_message, "Exported: " + (dir / "out" / "a.gif").string());
    testing::DecodedGif gif = testing::decode_gif(dir / "out" / "a.gif");
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.width, 540); // 50% by default
    // GIF delays count hundredths of a second: 100 / 12.4 is about 8.06, stored as 8.
    EXPECT_EQ(gif.frames[0].delay, 8);

    // The rate is rounded and limited before it becomes a delay. 4.6 counts as 5, giving 100 / 5 =
    // 20, where the unrounded rate would give about 22. 30 gives 4 instead of 3, and 1 gives 25
    // instead of 100, so both ends are held.
    const std::pair<float, int> rates[] = {{24.0f, 4}, {30.0f, 4}, {1.0f, 25}, {4.6f, 20}};
    for (auto [fps, delay] : rates) {
        app->playback_fps = fps;
        h.fakes.dialogs.save_paths.push_back(chosen(dir / "b.gif"));
        click("Export GIF");
        finish();
        EXPECT_EQ(testing::decode_gif(dir / "b.gif").frames.at(0).delay, delay) << fps;
    }
    EXPECT_FALSE(fs::exists("exports")); // the program never makes the dialogs' start folder
}

TEST_F(ExportSectionTest, JpgSequenceGoesIntoAFolderNamedAfterTheBase) {
    add_frame(*app);
    h.fakes.dialogs.folders.push_back(chosen(dir / "picked"));
    // The second 25% belongs to the JPG row; a quarter of the 1080 pixel canvas width is the 270
    // checked below.
    click_second("25%");
    click("Export JPG");
    EXPECT_EQ(app->export_format, ExportFormat::JpgSequence);
    EXPECT_EQ(h.fakes.dialogs.asked.back(), "pick_folder:Choose folder for JPG sequence:exports");
    finish();
    // The picked folder only holds the sequence: the files go into a subfolder named after the
    // base, without an extension.
    const fs::path folder = dir / "picked" / "Tindrel_260314_0915";
    EXPECT_EQ(app->status_message, "Exported: " + folder.string());
    EXPECT_EQ(testing::folder_names(folder), (std::vector<std::string>{"001_1.jpg", "002_2.jpg"}));
    EXPECT_EQ(decode_image_file(folder / "001_1.jpg").value().width, 270u);

    // The folder picker's title is English in Japanese too.
    app->language = Language::Japanese;
    h.frame();
    click("JPG出力");
    EXPECT_EQ(h.fakes.dialogs.asked.back(), "pick_folder:Choose folder for JPG sequence:exports");
    // No second folder was queued, so this click ends as a cancel and reports it in the current
    // language.
    EXPECT_EQ(app->status_message, "出力をキャンセルしました。");
}

TEST_F(ExportSectionTest, SheetExportWritesTheSheetUnderTheChosenName) {
    h.fakes.dialogs.save_paths.push_back(chosen(dir / "s.png"));
    click("Export");
    EXPECT_EQ(app->export_format, ExportFormat::JpgSpriteSheet);
    EXPECT_EQ(h.fakes.dialogs.asked.back(), "save_file:exports:Tindrel_260314_0915_sheet.jpg");
    finish();
    EXPECT_EQ(app->status_message, "Exported: " + (dir / "s.png").string());
    auto bytes = testing::read_bytes(dir / "s.png");
    // The chosen name ends in .png and is kept as given, yet the content is JPEG, so the bytes are
    // decoded as JPEG whatever the extension.
    auto sheet = decode_jpeg(bytes.data(), bytes.size());
    ASSERT_TRUE(sheet.ok());
    EXPECT_EQ(sheet->width, 1600u);
    EXPECT_EQ(sheet->height, 1067u);
}

TEST_F(ExportSectionTest, ABaseNameWithoutUsableCharactersGivesFrames) {
    app->export_base_name = "日本語";
    // No save path is queued, so these two clicks are cancelled at once and leave no task running
    // when the JPG export is clicked.
    click("Export GIF");
    click("Export");
    h.fakes.dialogs.folders.push_back(chosen(dir));
    click("Export JPG");
    finish();
    // The last three requests are compared in click order. The folder dialog is not told the base
    // name, so its fallback shows only in the folder written below.
    const std::vector<std::string> asked(h.fakes.dialogs.asked.end() - 3, h.fakes.dialogs.asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"save_file:exports:frames.gif", "save_file:exports:frames_sheet.jpg",
                                               "pick_folder:Choose folder for JPG sequence:exports"}));
    EXPECT_TRUE(fs::exists(dir / "frames" / "001_1.jpg"));
}

TEST_F(ExportSectionTest, CancelAndFailureBecomeTheStatusInEitherLanguage) {
    click("Export GIF");
    // A cancel is reported during the click itself, with no task started, so finish() is not
    // needed.
    EXPECT_EQ(app->status_message, "Export canceled.");
    EXPECT_FALSE(app->export_task);

    // A regular file stands where the export needs a folder. The path is accepted at the click and
    // the failure comes from the task, which is why finish() follows.
    std::ofstream(dir / "file") << "x";
    h.fakes.dialogs.save_paths.push_back(chosen(dir / "file" / "a.gif"));
    click("Export GIF");
    finish();
    EXPECT_EQ(app->status_message.rfind("Export failed: ", 0), 0u) << app->status_message;
    // A status longer than its prefix shows that a reason follows it.
    EXPECT_GT(app->status_message.size(), std::string("Export failed: ").size());

    app->language = Language::Japanese;
    h.frame();
    h.fakes.dialogs.folders.push_back(chosen(dir / "file"));
    click("JPG出力");
    finish();
    EXPECT_EQ(app->status_message.rfind("出力失敗: ", 0), 0u) << app->status_message;
    click("GIF出力");
    EXPECT_EQ(app->status_message, "出力をキャンセルしました。");

    // No dialog could be shown at all: a failure with its reason, nothing written.
    app->language = Language::English;
    h.frame();
    // An Error differs from an empty answer: it is reported as a failure with its text, not as a
    // cancel.
    h.fakes.dialogs.save_paths.push_back(Error{"no dialog program"});
    click("Export");
    EXPECT_EQ(app->status_message, "Export failed: no dialog program");
    EXPECT_FALSE(app->export_task);
}

TEST_F(ExportSectionTest, PreviewBecomesTheSheetTextureAndOpensTheWindow) {
    click("Preview");
    finish();
    const auto* texture = h.fakes.textures.find("sheet-preview");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 1600u);
    EXPECT_EQ(texture->height, 1067u);
    ASSERT_TRUE(app->sheet_preview.texture());
    EXPECT_EQ(app->sheet_preview.texture()->width(), 1600u);
    EXPECT_TRUE(app->show_sheet_preview);
    EXPECT_EQ(app->status_message, "Updated sprite sheet preview.");

    // A second preview replaces the first texture, which is released.
    app->show_sheet_preview = false;
    // The mode is clicked while its label is still English. It also changes the sheet's height
    // from 1067 to 1440, which tells the new texture from the old.
    click("Auto Portrait");
    app->language = Language::Japanese;
    h.frame();
    click("プレビュー");
    finish();
    EXPECT_EQ(h.fakes.textures.released_names, std::vector<std::string>{"sheet-preview"});
    EXPECT_EQ(app->sheet_preview.texture()->height(), 1440u);
    EXPECT_TRUE(app->show_sheet_preview);
    EXPECT_EQ(app->status_message, "シートプレビューを更新しました。");
}

TEST_F(ExportSectionTest, AFailedPreviewKeepsTheOldOneAndTheWindowAsTheyWere) {
    click("Preview");
    finish();
    app->show_sheet_preview = false;
    // The id is kept to show that the same texture survives, not a new one of the same size.
    const std::uint64_t id = app->sheet_preview.texture()->id();
    // Frames and their textures are emptied together, so neither list has entries the other lacks.
    app->frames.clear();
    app->frame_textures.clear();
    update_sheet_preview(*app);
    finish();
    EXPECT_EQ(app->status_message, "Preview failed: There are no frames to preview");
    EXPECT_EQ(app->sheet_preview.texture()->id(), id);
    EXPECT_FALSE(app->show_sheet_preview);
}

TEST_F(ExportSectionTest, ALongExportShowsProgressWithTheWindowPaintingAndWritesTheFramesAsClicked) {
    // Enough full-size frames that the export spans several frames of the window.
    app->frames[0].black.pixels.assign(app->frames[0].black.pixels.size(), 200);
    for (int i = 0; i < 59; ++i) add_frame(*app);
    h.fakes.dialogs.folders.push_back(chosen(dir));
    click("Export JPG");
    ASSERT_TRUE(app->export_task);
    // Drawing goes on; the export writes the frames as they were at the click, whether a layer is
    // replaced whole or drawn on in place.
    app->frames[0].black.pixels.assign(app->frames[0].black.pixels.size(), 0);
    stamp_stroke(app->frames[1].black, {{0.0f, 0.5f, 0.05f}, {1.0f, 0.5f, 0.05f}});
    // Cleared so that a request found below can only come from the next frame.
    h.fakes.repaint.requests.clear();
    h.frame();
    // The export may already have ended by this frame, so the progress checks apply only while it
    // runs.
    if (app->export_task) {
        EXPECT_EQ(app->status_message.rfind("Exporting... ", 0), 0u) << app->status_message;
        ASSERT_NE(h.find("Export JPG"), nullptr);
        EXPECT_FALSE(h.find("Export JPG")->enabled);
        EXPECT_FALSE(h.find("Preview")->enabled);
        EXPECT_FALSE(h.fakes.repaint.requests.empty());
    }
    finish();
    EXPECT_TRUE(h.find("Export JPG")->enabled);
    EXPECT_EQ(testing::folder_names(dir / "Tindrel_260314_0915").size(), 60u);
    RgbaImage first = decode_image_file(dir / "Tindrel_260314_0915" / "001_1.jpg").value();
    // The index is row 700, column 20, four bytes a pixel. The tolerance of 3 allows for JPEG
    // loss. A value near 255 would mean the later clearing had reached the export.
    EXPECT_NEAR(first.pixels[(700 * 1080 + 20) * 4], 55, 3);
    RgbaImage second = decode_image_file(dir / "Tindrel_260314_0915" / "002_2.jpg").value();
    // Row 720, column 540 lies on the line stamped across the second frame after the click, so a
    // dark value here would mean the export had seen it.
    EXPECT_NEAR(second.pixels[(720 * 1080 + 540) * 4], 255, 3) << "blank at the click";
    // The export let go of every layer it was given.
    for (const BitmapFrame& frame : app->frames) EXPECT_FALSE(frame.black.pixels.shared());
}

TEST_F(ExportSectionTest, ClosingTheProgramStopsARunningExportWithoutLeavingFiles) {
    for (int i = 0; i < 39; ++i) add_frame(*app);
    app->export_gif_scale_percent = 100;
    h.fakes.dialogs.save_paths.push_back(chosen(dir / "g" / "long.gif"));
    click("Export GIF");
    ASSERT_TRUE(app->export_task);
    // The folder is checked straight after the reset, so destroying the task must stop the work
    // and clean up before it returns.
    app->export_task.reset(); // what the application's end does
    // No temporary is left, nor the folder the stopped export made for its file.
    EXPECT_FALSE(fs::exists(dir / "g"));
}

// Closing the window during an export: the window stays, showing the progress, and closes once the
// last file is written; asked again, it asks whether to stop.
TEST_F(ExportSectionTest, AClosedWindowWaitsForTheExportToBeWritten) {
    for (int i = 0; i < 59; ++i) add_frame(*app);
    h.fakes.dialogs.folders.push_back(chosen(dir));
    click("Export JPG");
    ASSERT_TRUE(app->export_task);
    // The first request neither closes nor asks; it only marks the window as waiting and changes
    // the status.
    EXPECT_FALSE(request_close(*app));
    EXPECT_EQ(app->status_message.rfind("Closing once the export is written... ", 0), 0u) << app->status_message;
    h.frame();
    if (app->export_task) {
        EXPECT_EQ(app->status_message.rfind("Closing once the export is written... ", 0), 0u) << app->status_message;
    }

    h.fakes.dialogs.answers = {false};
    EXPECT_FALSE(request_close(*app)) << "No: the export goes on";
    // Two requests in all: the folder picker and this question. The first close request added
    // none.
    ASSERT_EQ(h.fakes.dialogs.asked.size(), 2u);
    EXPECT_EQ(h.fakes.dialogs.asked[1].rfind("yes_no:Export not finished:The export is still being written (", 0), 0u)
        << h.fakes.dialogs.asked[1];

    // Frames must keep running while waiting, since a frame is what takes up the finished export
    // and lets close_due become true.
    ASSERT_TRUE(testing::wait_until([&] {
        h.frame();
        return close_due(*app);
    }));
    EXPECT_EQ(testing::folder_names(dir / "Tindrel_260314_0915").size(), 60u);
    EXPECT_EQ(app->status_message.rfind("Exported: ", 0), 0u) << app->status_message;
}

TEST_F(ExportSectionTest, AClosedWindowStopsTheExportWhenToldTo) {
    for (int i = 0; i < 59; ++i) add_frame(*app);
    h.fakes.dialogs.folders.push_back(chosen(dir));
    click("Export JPG");
    ASSERT_FALSE(request_close(*app));
    h.fakes.dialogs.answers = {true};
    EXPECT_TRUE(request_close(*app)) << "Yes: the window closes now, and the export stops with it";
    app->export_task.reset();

    // A sheet preview is dropped with the window.
    app->close_after_export = false;
    click("Preview");
    ASSERT_TRUE(app->export_task);
    // A running preview lets the window close at the first request, where a running export
    // returned false.
    EXPECT_TRUE(request_close(*app));
}

TEST_F(ExportSectionTest, AFailedExportKeepsTheWindowThatWaitedForIt) {
    std::ofstream(dir / "file") << "x";
    h.fakes.dialogs.folders.push_back(chosen(dir / "file"));
    click("Export JPG");
    // The close is requested before the failure is taken up, so the window is already waiting when
    // the export fails.
    ASSERT_FALSE(request_close(*app));
    finish();
    EXPECT_EQ(app->status_message.rfind("Export failed: ", 0), 0u) << app->status_message;
    // Only a written export completes the wait. After a failure the window stays open, and with no
    // task left the next request closes it without waiting.
    EXPECT_FALSE(close_due(*app)) << "the failure stays in view";
    EXPECT_TRUE(request_close(*app)) << "a close after it ends the program";
}

} // namespace
} // namespace tindrel
