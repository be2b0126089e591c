#include "export/export.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "export/compose.h"
#include "export/gif.h"
#include "export/names.h"
#include "export/sprite_sheet.h"
#include "image/codecs.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/path_text.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

constexpr int kJpegQuality = 75;

// A file or folder that could not be made names itself: "Permission denied" alone leaves the user to
// guess which of the folders on the way refused.
Error naming(const fs::path& path, const std::string& error) { return Error{path_display_text(path) + ": " + error}; }

// Makes the folder an export writes into and gives the folders it made. What a killed export left
// there half-written (a GIF's temporary, say) is ours to clean once its process is gone, as at start-up;
// the folder is the user's, so only names this program provably made go.
Result<std::vector<fs::path>> make_folders(const fs::path& folder) {
    if (folder.empty()) {
        remove_stale_temporaries(".", FolderOwner::User);
        return std::vector<fs::path>{};
    }
    Result<std::vector<fs::path>> made = create_folders(folder);
    if (!made) return Error{made.error()};
    remove_stale_temporaries(folder, FolderOwner::User);
    return made;
}

// Runs write once folder is there. An export that fails leaves no empty folder of its own making behind
// (a sequence whose first image found the disk full, say); a folder that was there before, or that holds
// anything, stays.
template <class Write>
Result<fs::path> write_in_folder(const fs::path& folder, Write write) {
    Result<std::vector<fs::path>> made = make_folders(folder);
    if (!made) return naming(folder, made.error());
    try {
        Result<fs::path> written = write();
        if (!written) remove_empty_folders(*made);
        return written;
    } catch (...) {
        remove_empty_folders(*made);
        throw;
    }
}

bool cancelled(const ExportJob& job) { return job.cancel && job.cancel->load(std::memory_order_relaxed); }

const char* kCancelledText = "The export was stopped";

Status write_jpeg(const fs::path& path, const RgbaImage& image, DiskFlush flush = DiskFlush::Now) {
    std::vector<std::uint8_t> rgb = rgba_to_rgb(image);
    Result<std::vector<std::uint8_t>> encoded = encode_jpeg_rgb(rgb.data(), image.width, image.height, kJpegQuality);
    if (!encoded) return Error{encoded.error()};
    return write_file_atomic(path, encoded->data(), encoded->size(), std::nullopt, flush);
}

// Each image is on the disk before its rename; the folder's entries are flushed once, after the last.
Status write_sequence_images(const ExportJob& job) {
    const auto& frames = *job.frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (cancelled(job)) return Error{kCancelledText};
        RgbaImage image = compose_frame_image(frames[i], job.scale_percent);
        const fs::path file = job.path / path_from_utf8(jpg_sequence_file_name(i + 1, frames[i].name));
        // Images already written stay: each one is complete on its own.
        if (Status written = write_jpeg(file, image, DiskFlush::FolderLater); !written) return naming(file, written.error());
        if (job.progress) job.progress(i + 1, frames.size());
    }
    return {};
}

Result<fs::path> export_sequence(const ExportJob& job) {
    return write_in_folder(job.path, [&]() -> Result<fs::path> {
        Status written = write_sequence_images(job);
        // Also after a failure: the images written before it stay, and should stay after a power cut too.
        Status flushed = sync_folder(job.path);
        if (!written) return Error{written.error()};
        if (!flushed) return naming(job.path, flushed.error());
        return job.path;
    });
}

// A frame composed and reduced to its palette, ready to be written.
struct PreparedGifFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    IndexedFrame indexed;
};

// The frame ready to be written, or why it could not be.
Result<PreparedGifFrame> prepare_gif_frame(const BitmapFrame& frame, std::uint32_t scale_percent) {
    try {
        RgbaImage image = compose_frame_image(frame, scale_percent);
        if (Status size = check_gif_frame_size(image.width, image.height); !size) return Error{size.error()};
        return PreparedGifFrame{image.width, image.height, index_frame(image)};
    } catch (const std::bad_alloc&) {
        return Error{"Not enough memory for the export"};
    } catch (...) {
        return Error{"The GIF frame could not be made"};
    }
}

// Reducing a frame to its palette takes far longer than writing it, so frames are composed and reduced
// on several threads while this one writes them in order. A thread takes the next frame only while
// fewer than two per thread wait to be written, so memory stays bounded however many frames there are.
class GifFramePipeline {
public:
    GifFramePipeline(const ExportJob& job, unsigned threads) : job_(job), ready_(job.frames->size()) {
        const std::size_t count = std::min<std::size_t>(threads, ready_.size());
        window_ = 2 * count;
        for (std::size_t t = 0; t < count; ++t) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // fewer threads than asked for still do the whole job
            }
        }
    }
    ~GifFramePipeline() { stop(); }
    GifFramePipeline(const GifFramePipeline&) = delete;
    GifFramePipeline& operator=(const GifFramePipeline&) = delete;

    bool running() const { return !workers_.empty(); }

    // Frame i once it is ready (frames are taken in order, each once).
    Result<PreparedGifFrame> take(std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ready_[i].has_value(); });
        Result<PreparedGifFrame> frame = std::move(*ready_[i]);
        ready_[i].reset();
        written_ = i + 1;
        changed_.notify_all();
        return frame;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

private:
    void work() {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || next_ >= ready_.size() || next_ < written_ + window_; });
                if (stopping_ || next_ >= ready_.size()) return;
                i = next_++;
            }
            Result<PreparedGifFrame> frame = prepare_gif_frame((*job_.frames)[i], job_.scale_percent);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ready_[i] = std::move(frame);
            }
            changed_.notify_all();
        }
    }

    const ExportJob& job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<Result<PreparedGifFrame>>> ready_;
    std::size_t next_ = 0;
    std::size_t written_ = 0;
    std::size_t window_ = 2;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

Result<fs::path> write_gif(const ExportJob& job) {
    const auto& frames = *job.frames;
    AtomicFileWriter file(job.path);
    if (Status opened = file.open(); !opened) return naming(job.path, opened.error());
    const std::uint16_t delay = gif_delay_centiseconds(job.gif_rate);
    {
        GifEncoder encoder([&file](const std::uint8_t* data, std::size_t size) { return file.write(data, size); });
        const unsigned threads = job.gif_threads ? job.gif_threads : std::max(1u, std::thread::hardware_concurrency());
        std::optional<GifFramePipeline> pipeline;
        if (threads > 1 && frames.size() > 1) pipeline.emplace(job, threads);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (cancelled(job)) return Error{kCancelledText};
            Result<PreparedGifFrame> frame = pipeline && pipeline->running()
                                                 ? pipeline->take(i)
                                                 : prepare_gif_frame(frames[i], job.scale_percent);
            if (!frame) return Error{frame.error()};
            if (Status added = encoder.add_indexed_frame(frame->width, frame->height, frame->indexed, delay); !added)
                return naming(job.path, added.error());
            if (job.progress) job.progress(i + 1, frames.size());
        }
        if (Status finished = encoder.finish(); !finished) return naming(job.path, finished.error());
    }
    if (Status committed = file.commit(); !committed) return naming(job.path, committed.error());
    return job.path;
}

Result<fs::path> export_gif(const ExportJob& job) {
    // The writer's temporary is gone once write_gif returns, so a failed export's folder is empty again.
    return write_in_folder(job.path.parent_path(), [&] { return write_gif(job); });
}

Result<fs::path> export_sheet(const ExportJob& job) {
    Result<RgbaImage> sheet =
        compose_sprite_sheet(*job.frames, job.sheet_mode, job.sheet_width, job.resize_basis);
    if (!sheet) return Error{sheet.error()};
    if (cancelled(job)) return Error{kCancelledText};
    return write_in_folder(job.path.parent_path(), [&]() -> Result<fs::path> {
        // JPEG whatever the name's extension says.
        if (Status written = write_jpeg(job.path, *sheet); !written) return naming(job.path, written.error());
        if (job.progress) job.progress(job.frames->size(), job.frames->size());
        return job.path;
    });
}

} // namespace

Result<fs::path> export_frames(const ExportJob& job) {
    if (!job.frames || job.frames->empty()) return Error{"There are no frames to export"};
    try {
        switch (job.format) {
        case ExportFormat::JpgSequence: return export_sequence(job);
        case ExportFormat::Gif: return export_gif(job);
        case ExportFormat::JpgSpriteSheet: return export_sheet(job);
        }
        return Error{"Unknown export format"};
    } catch (const std::bad_alloc&) {
        return Error{"Not enough memory for the export"};
    }
}

} // namespace tindrel
