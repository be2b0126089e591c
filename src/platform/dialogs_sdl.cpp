// Linux dialogs: zenity (or kdialog) as a child process with an argument vector, never through a shell;
// the Yes/No question is SDL's message box everywhere.
#include <SDL.h>

#include "platform/system.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/system.h"

namespace tindrel {

namespace {

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all(path);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs the program and returns its standard output when it exits with status 0.
std::optional<std::string> run_capture(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof(buffer));
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

std::string with_slash(const std::filesystem::path& folder) {
    std::string s = folder.string();
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

} // namespace

std::optional<std::filesystem::path> SystemDialogs::pick_folder(const std::optional<std::string>& title,
                                                                const std::optional<std::filesystem::path>& start) {
    std::optional<std::string> picked;
    if (on_path("zenity")) {
        std::vector<std::string> args{"zenity", "--file-selection", "--directory"};
        if (title) args.push_back("--title=" + *title);
        if (start) args.push_back("--filename=" + with_slash(std::filesystem::absolute(*start)));
        picked = run_capture(args);
    } else if (on_path("kdialog")) {
        std::vector<std::string> args{"kdialog", "--getexistingdirectory",
                                      start ? std::filesystem::absolute(*start).string() : std::string(".")};
        if (title) args.insert(args.begin() + 1, {"--title", *title});
        picked = run_capture(args);
    }
    if (!picked) return std::nullopt;
    return std::filesystem::path(*picked);
}

std::optional<std::filesystem::path> SystemDialogs::save_file(const std::filesystem::path& start,
                                                              const std::string& default_name) {
    std::optional<std::string> picked;
    std::string initial = with_slash(std::filesystem::absolute(start)) + default_name;
    if (on_path("zenity")) {
        picked = run_capture({"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=" + initial});
    } else if (on_path("kdialog")) {
        picked = run_capture({"kdialog", "--getsavefilename", initial});
    }
    if (!picked) return std::nullopt;
    return std::filesystem::path(*picked);
}

} // namespace tindrel
#endif

namespace tindrel {

bool SystemDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = SDL_GetKeyboardFocus();
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = 2;
    data.buttons = buttons;
    int chosen = 0;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) return false;
    return chosen == 1;
}

} // namespace tindrel
