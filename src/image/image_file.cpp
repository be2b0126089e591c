#include <algorithm>

#include "image/codecs.h"
#include "platform/file_read.h"
#include "platform/memory_budget.h"
#include "platform/path_text.h"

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

// A file that can't be an image of its format is named as such before a decoder sees it: the decoder's
// own words ("tjDecompressHeader3(): Invalid argument") tell the user nothing.
Status check_image_signature(ImageFormat format, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return Error{"The file is empty"};
    static const std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (format == ImageFormat::Jpeg && (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF))
        return Error{"Not a JPEG image"};
    if (format == ImageFormat::Png && (size < 8 || !std::equal(png_signature, png_signature + 8, data)))
        return Error{"Not a PNG image"};
    return {};
}

} // namespace

std::optional<ImageFormat> image_format_for_path(const fs::path& path) {
    // The extension is what follows the last full stop of the file name; a name whose only full stop
    // is its first character (".jpg") has none.
    std::string name = path_bytes(path.filename());
    if (name.empty() && path.has_relative_path()) name = path_bytes(path.parent_path().filename());
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (equals_ascii_nocase(ext, "jpg") || equals_ascii_nocase(ext, "jpeg")) return ImageFormat::Jpeg;
    if (equals_ascii_nocase(ext, "png")) return ImageFormat::Png;
    return std::nullopt;
}

// Reads a regular file of at most kMaxImageFileBytes into the buffer (grown as needed, never shrunk);
// the number of bytes read, or the error text.
Result<std::size_t> read_file_into(RegularFile& file, std::vector<std::uint8_t>& buffer) {
    std::size_t total = 0;
    for (;;) {
        // Room for one byte more than the file held at the open, so a file that grew is noticed.
        if (total == buffer.size())
            buffer.resize(std::max<std::size_t>(static_cast<std::size_t>(file.size()) + 1, buffer.size() * 2));
        long long n = file.read_at(total, buffer.data() + total, buffer.size() - total);
        if (n < 0) return Error{RegularFile::read_error_text()};
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        if (total > kMaxImageFileBytes) return Error{file_too_large_text(total, kMaxImageFileBytes)};
    }
    return total;
}

Result<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path) {
    Result<RegularFile> opened = RegularFile::open(path, kMaxImageFileBytes);
    if (!opened) return Error{opened.error()};
    std::vector<std::uint8_t> bytes;
    Result<std::size_t> read = read_file_into(*opened, bytes);
    if (!read) return Error{read.error()};
    bytes.resize(*read);
    return bytes;
}

Result<RgbaImage> decode_image_file(const fs::path& path, std::optional<std::uint32_t> max_dim) {
    std::optional<ImageFormat> format = image_format_for_path(path);
    if (!format) return Error{"The image format could not be determined from the file name"};
    Result<RegularFile> opened = RegularFile::open(path, kMaxImageFileBytes);
    if (!opened) return Error{opened.error()};
    // Held until the decoded image is scaled down: only the result (at most max_dim on its longer side)
    // outlives it.
    const DecodeMemoryPlan plan = decode_memory_plan(*format, *opened, max_dim);
    MemoryBudget::Reservation reservation = decode_memory_budget().acquire(plan.total);
    std::vector<std::uint8_t> file =
        take_scratch(ScratchSlot::FileBytes, plan.file_bytes, scratch_share(plan.file_bytes));
    // Some room over, so the next file a little larger or smaller can be read into the same memory.
    if (file.capacity() == 0) file.reserve(plan.file_bytes + plan.file_bytes / 4);
    Result<std::size_t> read = read_file_into(*opened, file);
    if (!read) {
        return_scratch(ScratchSlot::FileBytes, std::move(file));
        return Error{read.error()};
    }
    const std::size_t length = *read;
    if (Status looks = check_image_signature(*format, file.data(), length); !looks) {
        return_scratch(ScratchSlot::FileBytes, std::move(file));
        return Error{looks.error()};
    }

    // Pixels that are resized afterwards are decoded into a reused buffer; pixels that are
    // the result get memory of their own.
    std::vector<std::uint8_t> storage = take_scratch(ScratchSlot::Pixels, plan.pixels / 4 * 3, plan.pixels);
    ImageSize source{};
    Result<PixelBuffer> decoded = *format == ImageFormat::Jpeg
                                           ? decode_jpeg_pixels(file.data(), length, max_dim, &source, &storage)
                                           : decode_png_pixels(file.data(), length, max_dim, &storage);
    // Read while the file's bytes are at hand; a PNG has no Exif block to turn it.
    const int orientation = *format == ImageFormat::Jpeg ? jpeg_orientation(file.data(), length) : kUprightOrientation;
    return_scratch(ScratchSlot::FileBytes, std::move(file));
    if (!decoded) {
        return_scratch(ScratchSlot::Pixels, std::move(storage));
        return Error{decoded.error()};
    }
    PixelBuffer& pixels = *decoded;
    if (*format == ImageFormat::Png) source = ImageSize{pixels.width, pixels.height};

    // The output size comes from the source's own size, so a reduced-scale decode never changes it; it is
    // the upright image that must fit, and the pixels are turned upright as they are scaled.
    const ImageSize upright = upright_size(source, orientation);
    const ImageSize target = max_dim ? fit_within(upright.width, upright.height, *max_dim) : upright;
    RgbaImage image{target.width, target.height, {}};
    if (orientation == kUprightOrientation && pixels.channels == 4 && target == ImageSize{pixels.width, pixels.height}) {
        image.pixels = std::move(pixels.pixels);
        image.pixels.resize(static_cast<std::size_t>(target.width) * target.height * 4);
        return_scratch(ScratchSlot::Pixels, std::move(storage));
        return image;
    }
    // A converter hands its last result back when it has written it; a much larger one is not kept
    // inside a smaller image.
    const std::size_t bytes = static_cast<std::size_t>(target.width) * target.height * 4;
    image.pixels = take_scratch(ScratchSlot::Result, bytes, plan.result);
    image.pixels.resize(bytes);
    resize_pixels(pixels.pixels.data(), pixels.width, pixels.height, pixels.channels, image.pixels.data(),
                  target.width, target.height, 4, orientation);
    // Whichever of the two holds the reused memory now goes back.
    return_scratch(ScratchSlot::Pixels, std::move(pixels.pixels.capacity() >= storage.capacity() ? pixels.pixels : storage));
    return image;
}

} // namespace tindrel
