// Windows dialogs: folder and save through the common item dialogs, the Yes/No question as the system's
// message box. All are modal to the app window.
#ifdef _WIN32
#include <shobjidl.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/system.h"

namespace tindrel {

namespace {

// Converts UTF-8 to UTF-16 in two calls: the first measures, the second fills a string of that
// size. The length is passed explicitly, so no terminator is counted: the two bytes of "é" give a
// string of size 1. Empty text measures 0 and gives an empty string.
std::wstring widen(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Must outlive every COM pointer used beside it, so the pickers declare it first and release their
// dialog before returning. S_FALSE (COM already initialised on this thread) also passes SUCCEEDED
// and needs its matching CoUninitialize; a failed call must not be balanced.
struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// Best effort: if the path can't be made absolute or the shell can't resolve it, the dialog opens
// where it would by itself.
void set_start_folder(IFileDialog* dialog, const std::filesystem::path& start) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(start, ec);
    if (ec) return;
    IShellItem* item = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(absolute.wstring().c_str(), nullptr, IID_PPV_ARGS(&item)))) {
        dialog->SetFolder(item);
        item->Release();
    }
}

std::string hresult_text(HRESULT hr) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%08lX", static_cast<unsigned long>(hr));
    return buffer;
}

// Blocks until the user answers, so options, title and folder must be set before. Cancelling is an
// empty optional, not an Error.
PathAnswer show(IFileDialog* dialog) {
    HRESULT hr = dialog->Show(GetActiveWindow());
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::filesystem::path>();
    if (FAILED(hr)) return Error{"the dialog could not be shown (" + hresult_text(hr) + ")"};
    IShellItem* result = nullptr;
    if (FAILED(dialog->GetResult(&result))) return std::optional<std::filesystem::path>();
    PWSTR path = nullptr;
    PathAnswer out = std::optional<std::filesystem::path>();
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        out = std::optional<std::filesystem::path>(std::filesystem::path(path));
        // The shell allocated this string; the path above has already copied it.
        CoTaskMemFree(path);
    }
    result->Release();
    return out;
}

// The question box relabels its two buttons as it is activated, so they speak the program's language
// rather than the system's (a Japanese text under "Yes"/"No" on an English Windows). One box at a time
// per thread: the box is modal.
struct Relabel {
    HHOOK hook = nullptr;
    std::wstring yes;
    std::wstring no;
    bool done = false;
};
// A hook procedure receives no user pointer, so the labels reach it through this variable.
thread_local Relabel* relabel = nullptr;

LRESULT CALLBACK relabel_on_activate(int code, WPARAM wparam, LPARAM lparam) {
    Relabel* r = relabel;
    // On HCBT_ACTIVATE, wparam is the window about to be activated; its buttons already exist but
    // the user hasn't used them yet. `done` limits the relabelling to the first activation.
    if (code == HCBT_ACTIVATE && r && !r->done) {
        HWND box = reinterpret_cast<HWND>(wparam);
        SetDlgItemTextW(box, IDYES, r->yes.c_str());
        SetDlgItemTextW(box, IDNO, r->no.c_str());
        r->done = true;
    }
    return CallNextHookEx(r ? r->hook : nullptr, code, wparam, lparam);
}

} // namespace

// The system's box draws every language the system has fonts for: the question is asked as it stands.
YesNoAnswer SystemDialogs::ask_yes_no(const YesNoQuestion& question, const YesNoQuestion&) {
    const std::string& title = question.title;
    const std::string& text = question.text;
    Relabel r{nullptr, widen(question.buttons.yes), widen(question.buttons.no), false};
    relabel = &r;
    // Hooks this thread only, hence no module handle. If hooking fails, the box still appears,
    // with the system's own labels.
    r.hook = SetWindowsHookExW(WH_CBT, relabel_on_activate, nullptr, GetCurrentThreadId());
    const int chosen = MessageBoxW(GetActiveWindow(), widen(text).c_str(), widen(title).c_str(),
                                   MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND);
    // Read before unhooking, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (r.hook) UnhookWindowsHookEx(r.hook);
    // `r` lives on this stack frame, so the pointer must not outlast it.
    relabel = nullptr;
    if (chosen == 0) return Error{"the question could not be shown (error " + std::to_string(error) + ")"};
    return chosen == IDYES;
}

PathAnswer SystemDialogs::pick_folder(const std::optional<std::string>& title,
                                      const std::optional<std::filesystem::path>& start) {
    ComScope com;
    IFileOpenDialog* dialog = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr)) return Error{"the folder dialog is not available (" + hresult_text(hr) + ")"};
    DWORD options = 0;
    dialog->GetOptions(&options);
    // Added to the existing options rather than replacing them. FOS_FORCEFILESYSTEM limits the
    // choice to items with a file system path, which show() asks for.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    if (title) dialog->SetTitle(widen(*title).c_str());
    if (start) set_start_folder(dialog, *start);
    PathAnswer out = show(dialog);
    dialog->Release();
    return out;
}

PathAnswer SystemDialogs::save_file(const std::filesystem::path& start, const std::string& default_name) {
    ComScope com;
    IFileSaveDialog* dialog = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr)) return Error{"the save dialog is not available (" + hresult_text(hr) + ")"};
    set_start_folder(dialog, start);
    dialog->SetFileName(widen(default_name).c_str());
    PathAnswer out = show(dialog);
    dialog->Release();
    return out;
}

} // namespace tindrel
#endif
