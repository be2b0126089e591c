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

CodecResult<std::size_t> read_file_into(const fs::path& path, std::vector<std::uint8_t>& buffer) {
    errno = 0;
    std::FILE* f = open_file(path, "rb");
    if (!f) return ImageCodecError{errno_text(errno ? errno : ENOENT)};
    // Room for one byte more than the file holds, so the first read already meets its end.
    std::error_code ec;
    auto expected = fs::file_size(path, ec);
    const std::size_t want =
        !ec && expected < (std::uint64_t{1} << 40) ? static_cast<std::size_t>(expected) + 1 : std::size_t{1} << 16;
    if (buffer.size() < want) buffer.resize(want);
    std::size_t total = 0;
    for (;;) {
        if (total == buffer.size()) buffer.resize(buffer.size() * 2);
        const std::size_t room = buffer.size() - total;
        const std::size_t n = std::fread(buffer.data() + total, 1, room, f);
        total += n;
        if (n < room) break;
    }
    // A directory opens fine on some systems and only fails on the first read.
    int read_error = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (read_error) return ImageCodecError{errno_text(read_error)};
    return total;
}

CodecResult<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    auto read = read_file_into(path, bytes);
    if (auto* e = std::get_if<ImageCodecError>(&read)) return *e;
    bytes.resize(std::get<std::size_t>(read));
    return bytes;
}

CodecResult<RgbaImage> decode_image_file(const fs::path& path, std::optional<std::uint32_t> max_dim) {
    std::optional<ImageFormat> format = image_format_for_path(path);
    if (!format) return ImageCodecError{"The image format could not be determined from the file name"};
    std::vector<std::uint8_t> file = take_scratch(ScratchSlot::FileBytes);
    auto read = read_file_into(path, file);
    if (auto* e = std::get_if<ImageCodecError>(&read)) {
        return_scratch(ScratchSlot::FileBytes, std::move(file));
        return *e;
    }
    const std::size_t length = std::get<std::size_t>(read);

    // Pixels that are resized afterwards are decoded into this thread's reused buffer; pixels that are
    // the result get memory of their own.
    std::vector<std::uint8_t> storage = take_scratch(ScratchSlot::Pixels);
    ImageSize source{};
    CodecResult<PixelBuffer> decoded = *format == ImageFormat::Jpeg
                                           ? decode_jpeg_pixels(file.data(), length, max_dim, &source, &storage)
                                           : decode_png_pixels(file.data(), length, max_dim, &storage);
    return_scratch(ScratchSlot::FileBytes, std::move(file));
    if (auto* e = std::get_if<ImageCodecError>(&decoded)) {
        return_scratch(ScratchSlot::Pixels, std::move(storage));
        return *e;
    }
    PixelBuffer& pixels = std::get<PixelBuffer>(decoded);
    if (*format == ImageFormat::Png) source = ImageSize{pixels.width, pixels.height};

    // The output size comes from the source's own size, so a reduced-scale decode never changes it.
    const ImageSize target = max_dim ? fit_within(source.width, source.height, *max_dim) : source;
    RgbaImage image{target.width, target.height, {}};
    if (pixels.channels == 4 && target == ImageSize{pixels.width, pixels.height}) {
        image.pixels = std::move(pixels.pixels);
        image.pixels.resize(static_cast<std::size_t>(target.width) * target.height * 4);
        return_scratch(ScratchSlot::Pixels, std::move(storage));
        return image;
    }
    // A converter hands its last result back when it has written it; a much larger one is not kept
    // inside a smaller image.
    const std::size_t bytes = static_cast<std::size_t>(target.width) * target.height * 4;
    image.pixels = take_scratch(ScratchSlot::Result);
    if (image.pixels.capacity() > 2 * bytes) image.pixels = {};
    image.pixels.resize(bytes);
    resize_pixels(pixels.pixels.data(), pixels.width, pixels.height, pixels.channels, image.pixels.data(),
                  target.width, target.height, 4);
    // Whichever of the two holds the reused memory now goes back.
    return_scratch(ScratchSlot::Pixels, std::move(pixels.pixels.capacity() >= storage.capacity() ? pixels.pixels : storage));
    return image;
}

} // namespace tindrel
