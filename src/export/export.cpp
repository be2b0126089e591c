#include "export/export.h"

#include <new>
#include <system_error>

#include "export/compose.h"
#include "export/gif.h"
#include "export/names.h"
#include "export/sprite_sheet.h"
#include "image/codecs.h"
#include "platform/atomic_file.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

constexpr int kJpegQuality = 75;

Status make_folders(const fs::path& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error{ec.message()};
    return {};
}

bool cancelled(const ExportJob& job) { return job.cancel && job.cancel->load(std::memory_order_relaxed); }

const char* kCancelledText = "The export was stopped";

Status write_jpeg(const fs::path& path, const RgbaImage& image) {
    std::vector<std::uint8_t> rgb = rgba_to_rgb(image);
    auto encoded = encode_jpeg_rgb(rgb.data(), image.width, image.height, kJpegQuality);
    if (auto* error = std::get_if<ImageCodecError>(&encoded)) return Error{image_error_text(*error)};
    const auto& bytes = std::get<std::vector<std::uint8_t>>(encoded);
    if (std::string reason = write_file_atomic(path, bytes.data(), bytes.size()); !reason.empty())
        return Error{reason};
    return {};
}

Result<fs::path> export_sequence(const ExportJob& job) {
    const auto& frames = *job.frames;
    if (Status made = make_folders(job.path); !made) return Error{made.error()};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (cancelled(job)) return Error{kCancelledText};
        RgbaImage image = compose_frame_image(frames[i], job.scale_percent);
        // Images already written stay: each one is complete on its own.
        if (Status written = write_jpeg(job.path / jpg_sequence_file_name(i + 1, frames[i].name), image); !written)
            return Error{written.error()};
        if (job.progress) job.progress(i + 1, frames.size());
    }
    return job.path;
}

Result<fs::path> export_gif(const ExportJob& job) {
    const auto& frames = *job.frames;
    if (Status made = make_folders(job.path.parent_path()); !made) return Error{made.error()};
    AtomicFileWriter file(job.path);
    if (std::string reason = file.open(); !reason.empty()) return Error{reason};
    const std::uint16_t delay = gif_delay_centiseconds(job.gif_rate);
    {
        GifEncoder encoder([&file](const std::uint8_t* data, std::size_t size) { return file.write(data, size); });
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (cancelled(job)) return Error{kCancelledText};
            if (Status added = encoder.add_frame(compose_frame_image(frames[i], job.scale_percent), delay); !added)
                return Error{added.error()};
            if (job.progress) job.progress(i + 1, frames.size());
        }
        if (Status finished = encoder.finish(); !finished) return Error{finished.error()};
    }
    if (std::string reason = file.commit(); !reason.empty()) return Error{reason};
    return job.path;
}

Result<fs::path> export_sheet(const ExportJob& job) {
    Result<RgbaImage> sheet =
        compose_sprite_sheet(*job.frames, job.sheet_mode, job.sheet_width, job.resize_basis);
    if (!sheet) return Error{sheet.error()};
    if (cancelled(job)) return Error{kCancelledText};
    if (Status made = make_folders(job.path.parent_path()); !made) return Error{made.error()};
    // JPEG whatever the name's extension says.
    if (Status written = write_jpeg(job.path, *sheet); !written) return Error{written.error()};
    if (job.progress) job.progress(job.frames->size(), job.frames->size());
    return job.path;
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
