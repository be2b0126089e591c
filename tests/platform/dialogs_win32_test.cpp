// The Windows Yes/No question: the system's box, its buttons in the language the program asks in.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/system.h"

namespace tindrel {
namespace {

struct SeenBox {
    std::wstring title;
    std::wstring yes;
    std::wstring no;
    bool found = false;
};

std::wstring text_of(HWND window) {
    wchar_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

// The dialog box a thread shows, if any.
HWND box_of_thread(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Waits on another thread for the box the asking thread shows, notes what it says and presses one of its
// buttons. Gives up after a while, closing whatever the thread shows, so a box that is never found can't
// hold the test.
std::thread answer_box(DWORD asker, int button, SeenBox& seen) {
    return std::thread([asker, button, &seen] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        HWND box = nullptr;
        while (!box && std::chrono::steady_clock::now() < until) {
            box = box_of_thread(asker);
            if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!box) return;
        // Activation relabels the buttons; give the box the moment to get there.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        seen.found = true;
        seen.title = text_of(box);
        seen.yes = text_of(GetDlgItem(box, IDYES));
        seen.no = text_of(GetDlgItem(box, IDNO));
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    });
}

TEST(YesNoBoxWin32, ButtonsSpeakTheLanguageOfTheQuestion) {
    struct Case {
        const char* title;
        YesNoButtons buttons;
        int press;
        const wchar_t* yes;
        const wchar_t* no;
        bool answer;
    };
    const Case cases[] = {
        {"Small フォルダー作成", {"はい", "いいえ"}, IDNO, L"はい", L"いいえ", false},
        {"Create Small folder", {"Yes", "No"}, IDYES, L"Yes", L"No", true},
    };
    SystemDialogs dialogs;
    for (const Case& c : cases) {
        SeenBox seen;
        std::thread answerer = answer_box(GetCurrentThreadId(), c.press, seen);
        YesNoAnswer answer = dialogs.ask_yes_no({c.title, "question", c.buttons}, {"English", "question", {}});
        answerer.join();
        ASSERT_TRUE(seen.found) << "no box appeared for " << c.title;
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(*answer, c.answer) << c.title;
        EXPECT_EQ(seen.yes, c.yes) << c.title;
        EXPECT_EQ(seen.no, c.no) << c.title;
    }
}

} // namespace
} // namespace tindrel
#endif
