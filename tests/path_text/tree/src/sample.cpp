// Paths from text in each way the check must see, and the ways that are fine.
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view text);
bool exists_at(const fs::path& path) { return fs::exists(path); }

void sample(const std::string& name, std::string_view view, const fs::path& folder) {
    fs::path a(name);                    // breach
    fs::path b = name;                   // breach
    fs::path c{view};                    // breach
    fs::path d = folder / name;          // breach
    d /= name;                           // breach
    d += name;                           // breach
    d.replace_extension(name);           // breach
    exists_at(name);                     // breach
    fs::path e = path_from_utf8(name);
    fs::path f = folder / "Small" / "_thumbs";
    fs::path g(L"wide");
    fs::path h = folder.filename();
    (void)a, (void)b, (void)c, (void)e, (void)f, (void)g, (void)h;
}
