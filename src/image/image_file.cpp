
#include "image/codecs.h"
#include "platform/file_read.h"
#include "platform/memory_budget.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(const std::string& text, const char* lower) {
    std::size_t i = 0;
    for (; i < text.size() && lower[i] != '\0'; ++i)
        if (ascii_lower(text[i]) != lower[i]) return false;
    return i == text.size() && lower[i] == '\0';
}

} // namespace

std::optional<ImageFormat> image_format_for_path(const fs::path& path) {
    // The extension is what follows the last full stop of the file name; a name whose only full stop
    // is its first character (".jpg") has none.
    std::string name = path.filename().string();
    if (name.empty() && path.has_relative_path()) name = path.parent_path().filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (equals_ascii_nocase(ext, "jpg") || equals_ascii_nocase(ext, "jpeg")) return ImageFormat::Jpeg;
    if (equals_ascii_nocase(ext, "png")) return ImageFormat::Png;
    return std::nullopt;
}

CodecResult<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path) {
    Result<std::vector<std::uint8_t>> read = read_regular_file(path, kMaxImageFileBytes);
    if (!read) return ImageCodecError{read.error()};
    return std::move(*read);
}

CodecResult<RgbaImage> decode_image_file(const fs::path& path, std::optional<std::uint32_t> max_dim) {
    std::optional<ImageFormat> format = image_format_for_path(path);
    if (!format) return ImageCodecError{"The image format could not be determined from the file name"};
    Result<RegularFile> opened = RegularFile::open(path, kMaxImageFileBytes);
    if (!opened) return ImageCodecError{opened.error()};
    RegularFile& file = *opened;

    // Held until the decoded image is scaled down: only the result (at most max_dim on its longer side)
    // outlives it.
    MemoryBudget::Reservation reservation =
        decode_memory_budget().acquire(decode_memory_need(*format, file, max_dim));
    Result<std::vector<std::uint8_t>> bytes = file.read_all();
    if (!bytes) return ImageCodecError{bytes.error()};
    std::vector<std::uint8_t> data = std::move(*bytes);

    if (*format == ImageFormat::Jpeg) {
        ImageSize source{};
        auto decoded = decode_jpeg_pixels(data.data(), data.size(), max_dim, &source);
        std::vector<std::uint8_t>().swap(data);
        if (auto* e = std::get_if<ImageCodecError>(&decoded)) return *e;
        PixelBuffer& pixels = std::get<PixelBuffer>(decoded);
        // The output size comes from the source's own size, so a reduced-scale decode never changes it.
        const ImageSize target = max_dim ? fit_within(source.width, source.height, *max_dim) : source;
        RgbaImage image{target.width, target.height, {}};
        if (pixels.channels == 4 && target == ImageSize{pixels.width, pixels.height}) {
            image.pixels = std::move(pixels.pixels);
            return image;
        }
        image.pixels.resize(static_cast<std::size_t>(target.width) * target.height * 4);
        resize_pixels(pixels.pixels.data(), pixels.width, pixels.height, pixels.channels, image.pixels.data(),
                      target.width, target.height, 4);
        return image;
    }

    CodecResult<RgbaImage> decoded = decode_png(data.data(), data.size());
    if (std::holds_alternative<ImageCodecError>(decoded) || !max_dim) return decoded;
    RgbaImage& image = std::get<RgbaImage>(decoded);
    ImageSize target = fit_within(image.width, image.height, *max_dim);
    if (target == ImageSize{image.width, image.height}) return decoded;
    return resize_rgba(image, target.width, target.height);
}

} // namespace tindrel
