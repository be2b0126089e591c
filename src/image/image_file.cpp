#include <cerrno>
#include <cstdio>
#include <system_error>

#include "image/codecs.h"
#include "platform/atomic_file.h"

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

std::string errno_text(int code) { return std::system_category().message(code); }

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
    errno = 0;
    std::FILE* f = open_file(path, "rb");
    if (!f) return ImageCodecError{errno_text(errno ? errno : ENOENT)};
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    auto expected = fs::file_size(path, ec);
    if (!ec && expected > 0 && expected < (std::uint64_t{1} << 40)) bytes.reserve(static_cast<std::size_t>(expected));
    std::uint8_t chunk[1 << 16];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    // A directory opens fine on some systems and only fails on the first read.
    int read_error = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (read_error) return ImageCodecError{errno_text(read_error)};
    return bytes;
}

CodecResult<RgbaImage> decode_image_file(const fs::path& path, std::optional<std::uint32_t> max_dim) {
    std::optional<ImageFormat> format = image_format_for_path(path);
    if (!format) return ImageCodecError{"The image format could not be determined from the file name"};
    auto bytes = read_file_bytes(path);
    if (auto* e = std::get_if<ImageCodecError>(&bytes)) return *e;
    const auto& data = std::get<std::vector<std::uint8_t>>(bytes);

    if (*format == ImageFormat::Jpeg) {
        ImageSize source{};
        auto decoded = decode_jpeg_pixels(data.data(), data.size(), max_dim, &source);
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
