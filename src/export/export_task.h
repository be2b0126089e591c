#pragma once
// An export or a sprite-sheet preview running on a thread of its own, so the window keeps painting and
// shows progress while many frames are encoded. The thread works on its own copy of the frames: what is
// written is the drawing as it was when the export started, whatever the user draws meanwhile. The copy
// shares the layers' bytes (see LayerPixels), so taking it costs no memory and no time on the window's
// thread; a layer drawn on during the export is duplicated by that drawing alone.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "drawing/frame.h"
#include "export/export.h"
#include "image/image.h"
#include "platform/channel.h"
#include "platform/result.h"

namespace tindrel {

struct ExportTaskMessage {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    // The last message carries the outcome of its kind.
    std::optional<Result<std::filesystem::path>> exported;
    std::optional<Result<RgbaImage>> preview;
};

class ExportTask {
public:
    enum class Kind { Export, Preview };

    // job.frames and job.progress are set by the task itself.
    static Result<std::unique_ptr<ExportTask>> start_export(std::vector<BitmapFrame> frames, ExportJob job);
    static Result<std::unique_ptr<ExportTask>> start_preview(std::vector<BitmapFrame> frames, ExportSheetMode mode,
                                                             std::uint32_t width, ExportSheetResizeBasis basis);
    // Stops the work at its next frame and waits for the thread; a stopped export leaves no file behind.
    ~ExportTask();
    ExportTask(const ExportTask&) = delete;
    ExportTask& operator=(const ExportTask&) = delete;

    Kind kind() const { return kind_; }
    std::uint64_t done() const { return done_; }
    std::uint64_t total() const { return total_; }
    // Takes up what the thread has reported; the message with the outcome comes once, last.
    std::optional<ExportTaskMessage> poll();
    // Blocks until the thread has finished (tests and shutdown).
    void wait();

private:
    ExportTask(Kind kind, std::uint64_t total);
    template <class Body>
    static Result<std::unique_ptr<ExportTask>> start(Kind kind, std::uint64_t total, Body body);

    Kind kind_;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    std::atomic<bool> cancel_{false};
    Receiver<ExportTaskMessage> updates_;
    std::thread thread_;
};

} // namespace tindrel
