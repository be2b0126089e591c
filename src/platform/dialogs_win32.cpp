// Windows folder and save dialogs through the common item dialogs. Both are modal to the app window.
#ifdef _WIN32
#include <shobjidl.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/system.h"

namespace tindrel {

namespace {

std::wstring widen(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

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
        CoTaskMemFree(path);
    }
    result->Release();
    return out;
}

} // namespace

PathAnswer SystemDialogs::pick_folder(const std::optional<std::string>& title,
                                      const std::optional<std::filesystem::path>& start) {
    ComScope com;
    IFileOpenDialog* dialog = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr)) return Error{"the folder dialog is not available (" + hresult_text(hr) + ")"};
    DWORD options = 0;
    dialog->GetOptions(&options);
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
