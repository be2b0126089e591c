#pragma once
// Writing the frames out: a numbered JPG sequence in a folder, one animated GIF, or one sprite-sheet JPG.
// Frames and options in, files and a result out; nothing here knows the application state.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "drawing/frame.h"
#include "platform/result.h"
#include "settings/enums.h"

namespace tindrel {

struct ExportJob {
    const std::vector<BitmapFrame>* frames = nullptr;
    // JPG sequence: the output folder; GIF and sprite sheet: the output file.
    std::filesystem::path path;
    // 100 and above mean full size.
    std::uint32_t scale_percent = 100;
    ExportFormat format = ExportFormat::JpgSequence;
    // Frames per second of the GIF; 0 counts as 1.
    std::uint32_t gif_rate = 12;
    ExportSheetMode sheet_mode = ExportSheetMode::AutoWide;
    std::uint32_t sheet_width = 1600;
    ExportSheetResizeBasis resize_basis = ExportSheetResizeBasis::Width;

    // Threads that reduce GIF frames to their palettes side by side; 0 means one per processor. The
    // file is the same whatever the number.
    unsigned gif_threads = 0;

    // Told after each frame is written (done, total); optional.
    std::function<void(std::uint64_t, std::uint64_t)> progress;
    // When set and raised, the export stops before its next frame, leaves no partial file and fails.
    const std::atomic<bool>* cancel = nullptr;
};

// Writes every file of the job. The written path (the folder of a JPG sequence, the file otherwise) or the
// reason it failed. Each file is written under a temporary name beside its target and renamed into place
// when complete, so a failure leaves any earlier file of the same name as it was.
Result<std::filesystem::path> export_frames(const ExportJob& job);

} // namespace tindrel
