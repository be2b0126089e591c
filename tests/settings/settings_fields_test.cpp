/*
 * Checks that the table of settings fields agrees with the functions that compare, apply and
 * snapshot settings, and with the key order of the JSON text. The tests expand
 * TINDREL_SETTINGS_FIELDS with macros of their own, so a field in the table is covered without
 * being named here. For each field, a change overload picks a new value, the changed record is
 * applied to a running app, and a snapshot must give it back. The base record is then applied
 * again, because all fields share one app and a leftover value would disturb the next check.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "shell/app_state.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::UiHarness;

// Another value of the same type that every load rule keeps as it is.
void change(bool& v) { v = !v; }
// Moves by half towards the middle: 2.0 becomes 1.5 and 1.0 becomes 1.5. A large value never grows
// and a small one never shrinks, which keeps it away from range limits.
void change(float& v) { v = v > 1.0f ? v - 0.5f : v + 0.5f; }
void change(std::string& v) { v += "/other"; }
void change(std::vector<std::string>& v) { v.push_back("/other"); }
// A bool is integral too, but the plain overload is preferred for it. Counting down keeps a value
// at its upper limit in range, and 0 goes to 1. The cast is needed because v - 1 is promoted to
// int for narrow types.
template <class T>
    requires std::is_integral_v<T>
void change(T& v) {
    v = v == 0 ? T{1} : T(v - 1);
}
// Switches between the enumerators with values 0 and 1; any other value goes to 0.
template <class E>
    requires std::is_enum_v<E>
void change(E& v) {
    v = v == E{} ? static_cast<E>(1) : E{};
}

// Red and blue switched on, so a changed ink colour is one the ink rule keeps.
AppSettings base_record() {
    AppSettings s;
    s.red_layer_enabled = true;
    s.blue_layer_enabled = true;
    return s;
}

TEST(SettingsFields, EveryFieldOfTheTableIsComparedAppliedAndTaken) {
    UiHarness ui;
    AppState& app = ui.start();
    int checked = 0;
// The comparison is tested first, since a field it overlooked would also pass the later snapshot
// checks. The lambda is generic because if constexpr drops the untaken branch only in a template;
// otherwise the app would need a member called reference_folder.
#define CHECK_FIELD(name)                                                                                     \
    {                                                                                                        \
        SCOPED_TRACE(#name);                                                                                 \
        const AppSettings base = base_record();                                                              \
        AppSettings changed = base;                                                                          \
        change(changed.name);                                                                                \
        EXPECT_FALSE(settings_equal(base, changed)) << "a change of " #name " goes unnoticed";               \
        apply_loaded_settings(app, changed);                                                                 \
        /* The reference folder is the session's path; the others are fields of their own name. */           \
        EXPECT_TRUE([&](const auto& a) {                                                                     \
            if constexpr (std::string_view(#name) == "reference_folder")                                     \
                return a.session.reference_folder_text() == changed.reference_folder;                        \
            else                                                                                             \
                return a.name == changed.name;                                                               \
        }(app)) << #name " is not applied";                                                                  \
        EXPECT_TRUE(settings_equal(snapshot_settings(app), changed)) << #name " is not taken back";          \
        apply_loaded_settings(app, base);                                                                    \
        EXPECT_TRUE(settings_equal(snapshot_settings(app), base));                                           \
        ++checked;                                                                                           \
    }
    // The count after this line is fixed, so adding or removing a field in the table also means
    // changing the number there.
    TINDREL_SETTINGS_FIELDS(CHECK_FIELD)
#undef CHECK_FIELD
    EXPECT_EQ(checked, 35);
}

TEST(SettingsFields, TheTableIsTheFilesKeyOrder) {
    const std::string text = settings_to_json(AppSettings{});
    std::vector<std::string> keys;
#define KEY(name) keys.push_back(#name);
    TINDREL_SETTINGS_FIELDS(KEY)
#undef KEY
    ASSERT_EQ(keys.size(), SETTINGS_FIELD_COUNT);
    std::size_t at = 0;
    for (const std::string& key : keys) {
        // The line break and two spaces match a key only at the outer level of indentation. Each
        // search starts after the previous key, so a key written too early isn't found and fails
        // the assertion.
        const std::size_t found = text.find("\n  \"" + key + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order";
        at = found + 1;
    }
}

TEST(SettingsFields, NaNNeverEqualsAndSignedZeroesDo) {
    AppSettings a, b;
    a.brush_size = 0.0f;
    b.brush_size = -0.0f;
    EXPECT_TRUE(settings_equal(a, b));
    b.brush_size = std::numeric_limits<float>::quiet_NaN();
    // Both sides now hold the same NaN. A comparison of raw bytes would call them equal, and would
    // call 0.0 and -0.0 different, so these checks require floats to be compared by value.
    a.brush_size = b.brush_size;
    EXPECT_FALSE(settings_equal(a, b));
}

} // namespace
} // namespace tindrel
