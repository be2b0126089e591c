#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/file_read.h"
#include "platform/result.h"

namespace tindrel {

// A failed decode, encode or file read is an Error whose text is the codec's message, or the file
// system's for a failed read.

// Decoded images are bounded before their pixels are allocated, so a crafted header costs an error text
// instead of all the memory there is.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 100'000'000;
// Fails, with the text to show, when an image of w x h may not be decoded.
Status check_image_bounds(std::uint32_t width, std::uint32_t height);

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size an image is scaled down to so that its longer side is at most max_dim: scale factor computed
// in single precision, each side rounded half away from zero, saturated to 32 bits and at least 1.
// Unchanged when the longer side is not above max_dim.
ImageSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t max_dim);

// JPEG. Decoding treats the library's warnings as errors, so a truncated file fails instead of coming
// back grey. With max_dim, the decoder may use a reduced DCT scale: the smallest one that still gives at
// least twice fit_within's size on each side (or the full size); the caller resizes to the exact size,
// computed from the image's own size, which source_size receives.
Result<RgbaImage> decode_jpeg(const std::uint8_t* data, std::size_t size,
                             std::optional<std::uint32_t> max_dim = std::nullopt,
                             ImageSize* source_size = nullptr);
// The size decode_jpeg gives for an image of that size and that max_dim (a reduced DCT scale, or the
// full size).
ImageSize jpeg_decoded_size(std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> max_dim);
// Decoded pixels of 3 (RGB) or 4 (RGBA) channels, rows top to bottom, on their way to an RgbaImage.
// pixels may be longer than width x height x channels when it was made in a reused buffer.
struct PixelBuffer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 4;
    std::vector<std::uint8_t> pixels;
};
// As decode_jpeg, but when the decoded size is not yet fit_within's size (a resize follows), the pixels
// come as RGB: a photograph has no alpha to filter, and a quarter less to filter is a quarter faster.
// Only then, and when storage is given, the pixels are decoded into storage's memory (moved out of it).
Result<PixelBuffer> decode_jpeg_pixels(const std::uint8_t* data, std::size_t size,
                                      std::optional<std::uint32_t> max_dim, ImageSize* source_size,
                                      std::vector<std::uint8_t>* storage = nullptr);
// The orientation a JPEG's Exif block records (tag 0x0112 of its first directory): how the stored
// pixels are to be turned to stand as the photo was taken. 1 stands as stored, 2 is mirrored left to
// right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored about the diagonal from the top left,
// 6 turned a quarter clockwise, 7 mirrored about the other diagonal, 8 turned a quarter anticlockwise.
// Phones store a portrait photo as a landscape one with 6 or 8.
inline constexpr int kUprightOrientation = 1;
// 5 to 8 turn width into height.
bool orientation_swaps_sides(int orientation);
ImageSize upright_size(ImageSize stored, int orientation);
// The TIFF structure inside an APP1 block, after its "Exif\0\0": the orientation, or 1 when the block
// doesn't record one it can be trusted with (a bad header, an offset or a table past its end, a value
// that is not one SHORT from 1 to 8). Reads nothing outside the size given.
int exif_block_orientation(const std::uint8_t* tiff, std::size_t size);
// The orientation of the JPEG file whose bytes (from the start) are given: the first Exif block among
// the marker segments before the first scan. 1 when there is none, or it is cut short or broken.
int jpeg_orientation(const std::uint8_t* data, std::size_t size);
// The same from a file, reading only the segments before the Exif block; 1 when it can't be read.
int read_jpeg_orientation(RegularFile& file);
int read_jpeg_orientation(const std::filesystem::path& path);
// 8-bit RGB, rows top to bottom, width x height x 3 bytes.
Result<std::vector<std::uint8_t>> encode_jpeg_rgb(const std::uint8_t* rgb, std::uint32_t width,
                                                 std::uint32_t height, int quality = 75);
// The most memory encode_jpeg_rgb holds beside its input: the encoder's output buffer and its copy.
std::uint64_t jpeg_encode_bound(std::uint32_t width, std::uint32_t height);

// PNG, 8-bit RGBA in and out (any PNG is converted to RGBA on decode). The ancillary chunks the decoder
// keeps (text, profiles; compressed ones once inflated) may take at most this much memory: past it the
// file fails to decode instead of inflating a text chunk without end.
inline constexpr std::size_t PNG_ANCILLARY_LIMIT = 8 * 1024 * 1024;
Result<RgbaImage> decode_png(const std::uint8_t* data, std::size_t size);
// As decode_png, but a plain 8-bit RGB file that is larger than max_dim (a resize follows) stays RGB,
// and, given storage, is decoded into its memory; the result is RGBA otherwise.
Result<PixelBuffer> decode_png_pixels(const std::uint8_t* data, std::size_t size,
                                     std::optional<std::uint32_t> max_dim,
                                     std::vector<std::uint8_t>* storage = nullptr);
// Default: the encoder's usual deflate. Fast: every row Paeth-filtered and the whole deflated at
// libdeflate's quickest level, for files written often and read back soon (the reference cache): a
// photograph takes less than half its raw size, at a fraction of Default's time. Stored: uncompressed
// deflate blocks without row filters, as the reference cache was first written (such files stay readable).
enum class PngCompression { Default, Fast, Stored };
Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image,
                                                 PngCompression compression = PngCompression::Default);
// The most memory encode_png_rgba(Fast) holds beside its input: the filtered rows and the file.
std::uint64_t png_fast_encode_bound(std::uint32_t width, std::uint32_t height);
// The size of the file PngCompression::Stored writes for an image of that size.
std::uint64_t png_stored_size(std::uint32_t width, std::uint32_t height);

// Triangle filter, edge clamp, every channel filtered alike (a transparent pixel keeps its colour).
// The image must hold width x height x 4 bytes.
RgbaImage resize_rgba(const RgbaImage& image, std::uint32_t width, std::uint32_t height);
// The same filter on 3 or 4 channels (channels 3 with out_channels 4 adds an opaque alpha), in fixed
// point: within one level of the exact filter. dst holds out_width x out_height x out_channels bytes.
// With an orientation, dst receives the result turned upright, out_width x out_height as it then stands
// (the source is scaled to out_height x out_width first where the orientation swaps sides); at the
// source's own size that is an exact copy, turned.
void resize_pixels(const std::uint8_t* src, std::uint32_t width, std::uint32_t height, int channels,
                   std::uint8_t* dst, std::uint32_t out_width, std::uint32_t out_height, int out_channels,
                   int orientation = kUprightOrientation);

// Drops the alpha channel without blending: R, G, B are copied as stored.
std::vector<std::uint8_t> rgba_to_rgb(const RgbaImage& image);
// The same into out, grown to at least width x height x 3 bytes (never shrunk).
void rgba_to_rgb(const RgbaImage& image, std::vector<std::uint8_t>& out);

enum class ImageFormat { Jpeg, Png };
// Chosen by the extension alone (jpg, jpeg, png in any ASCII letter case), never by the content.
std::optional<ImageFormat> image_format_for_path(const std::filesystem::path& path);

// Image files above this size are refused before they are read: no photograph comes near it, and a link
// to a device or a sparse file must not take all the memory there is.
inline constexpr std::uint64_t kMaxImageFileBytes = 256ull * 1024 * 1024;
// Reads a whole regular file of at most kMaxImageFileBytes; the error is the platform's text for the
// failure, or the file_read.h texts for a pipe, device, directory or oversized file.
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);
// The same into buffer, which grows as needed and is never shrunk; gives the number of bytes read.
Result<std::size_t> read_file_into(RegularFile& file, std::vector<std::uint8_t>& buffer);

// Large buffers handed from one decode or encode to the next. Fresh memory costs a page fault per page
// on first touch, which on a busy machine costs more than decoding into it; a converter decodes image
// after image of the same size. A buffer kept for reuse holds its bytes of decode_memory_budget() and is
// let go when a decode would otherwise wait for room, so what is kept never adds to what the budget
// bounds, however many threads there are. A taken buffer's contents are unspecified.
enum class ScratchSlot { FileBytes, Pixels, Stream, Result, Rgb };
// A kept buffer whose capacity lies in [least, most], or an empty one. A taker reserves up to `most`
// from the budget for it, as scratch_share does, because the capacity it gets may be that large.
std::vector<std::uint8_t> take_scratch(ScratchSlot slot, std::size_t least, std::size_t most);
// A buffer kept for reuse serves later needs up to half as much again as itself: what is reserved for a
// need that may be met by a kept buffer.
constexpr std::uint64_t scratch_share(std::uint64_t need) { return need + need / 2; }
// Kept for a later take while the budget has room for it and nobody waits, else freed.
void return_scratch(ScratchSlot slot, std::vector<std::uint8_t> bytes);
// For tests and benchmarks: lets every kept buffer go; what is kept now.
void drop_scratch();
std::uint64_t scratch_kept_bytes();

// What decoding the file will hold at once, judged from its header alone: the file's bytes, the decoded
// pixels, the decoder's buffers (a progressive JPEG's coefficients among them) and the scaled result.
// A header that can't be read in advance counts as the largest image the decoders accept.
std::uint64_t decode_memory_need(ImageFormat format, RegularFile& file, std::optional<std::uint32_t> max_dim);
// The same, with the pieces that reused buffers may serve: the file's bytes (reserved as their
// scratch_share), the decoded pixels and the result (reserved as they are).
struct DecodeMemoryPlan {
    std::uint64_t total = 0;
    std::uint64_t file_bytes = 0; // the file, read whole
    std::uint64_t pixels = 0;     // the decoded pixels before scaling; 0 when the header was not read
    std::uint64_t result = 0;     // the scaled result; 0 when nothing is scaled
};
DecodeMemoryPlan decode_memory_plan(ImageFormat format, RegularFile& file, std::optional<std::uint32_t> max_dim);

// Reads and decodes the file with the decoder its extension names, then scales it down with the
// triangle filter to fit_within(max_dim) when it is larger. Without max_dim, the image's own size. A
// JPEG comes upright, turned as its Exif orientation says (the size is that of the upright image).
// The memory it needs is reserved from decode_memory_budget() first, waiting while other threads hold
// too much of it, so many decodes at once can't add up past the budget.
Result<RgbaImage> decode_image_file(const std::filesystem::path& path,
                                   std::optional<std::uint32_t> max_dim = std::nullopt);

} // namespace tindrel
