#pragma once
#include <cstddef>
#include <cstdint>

// The bodies of the fuzz targets. Each takes one input and returns normally; a fault is a crash, a
// sanitizer report or an abort on a broken promise. The libFuzzer drivers call them, and the test suite
// replays the corpus and every regression file through them.
namespace tindrel::fuzz {

// The settings reader (both the settings file and the legacy file go through it): whatever it accepts,
// written back as the auto-save writes it, must read back equal.
void settings_reader(const std::uint8_t* data, std::size_t size);
// The JPEG and PNG loaders behind the reference cache: the file read, the memory charged from the
// header, the decode at a few sizes. A decoded image must fit the memory it was charged.
void jpeg_loader(const std::uint8_t* data, std::size_t size);
void png_loader(const std::uint8_t* data, std::size_t size);
// One Small copy and its thumbnail from a file of either kind (the first byte picks the extension),
// through the reference cache; both outputs must decode when the conversion succeeds.
void thumbnail(const std::uint8_t* data, std::size_t size);

// Each target works in a folder of its own; call once before the first input.
void enter_scratch_folder();

} // namespace tindrel::fuzz
