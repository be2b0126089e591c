#include <gtest/gtest.h>

#include "shell/shell.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::UiHarness;

TEST(Startup, DefaultsWithoutSettings) {
    UiHarness ui;
    AppState& app = ui.start();
    EXPECT_EQ(app.frames.size(), 1u);
    EXPECT_EQ(app.frames[0].name, "1");
    EXPECT_EQ(app.export_base_name, "Tindrel_260314_0915");
    ui.frame();
    EXPECT_TRUE(app.help_seen);
}

} // namespace
} // namespace tindrel
