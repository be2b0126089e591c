// Linux dialogs: zenity (or kdialog) as a child process started with an argument vector, never through a
// shell, so nothing in a folder name can change what runs. While the dialog is open the window goes on
// answering the system through `while_waiting`. The Yes/No question goes to the same programs, which draw
// with the desktop's fonts; SDL's message box draws with the X server's core fonts, which often have no
// Japanese (or no fonts at all), so it is only the last resort there. Windows has its own (dialogs_win32.cpp).
#include <SDL.h>

#include <optional>
#include <string>

#include "platform/path_text.h"
#include "platform/system.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tindrel {

namespace {

namespace fs = std::filesystem;

// How long the wait sleeps between two looks at the window.
constexpr int WAIT_SLICE_MS = 30;
// A dialog prints one path; anything beyond this is not an answer worth keeping.
constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024;

struct ProgramRun {
    enum class Outcome { Exited, Signalled, NotFound, CouldNotStart, GivenUp };
    Outcome outcome = Outcome::CouldNotStart;
    int code = 0; // exit status, or the signal
    std::string output;
    std::string error; // CouldNotStart: the system's reason
};

bool keep_waiting(const std::function<bool()>& while_waiting) { return !while_waiting || while_waiting(); }

// Ends a program we no longer wait for: politely first, then for good, and reaps it.
void end_program(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 20; ++i) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Runs the program found on PATH with exactly these arguments, its standard output captured, its standard
// input and error on /dev/null (the toolkit's chatter stays out of our console).
ProgramRun run_program(const std::vector<std::string>& args, const std::function<bool()>& while_waiting) {
    ProgramRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.error = std::strerror(errno);
        return run;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        run.outcome = rc == ENOENT ? ProgramRun::Outcome::NotFound : ProgramRun::Outcome::CouldNotStart;
        run.error = std::strerror(rc);
        return run;
    }

    // Read the answer in slices, looking after the window between them.
    bool given_up = false;
    for (bool open = true; open;) {
        pollfd p{fds[0], POLLIN, 0};
        int n = ::poll(&p, 1, WAIT_SLICE_MS);
        if (n > 0) {
            char buffer[4096];
            ssize_t got = ::read(fds[0], buffer, sizeof(buffer));
            if (got > 0) {
                std::size_t room = MAX_ANSWER_BYTES - std::min(run.output.size(), MAX_ANSWER_BYTES);
                run.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                open = false;
            }
        } else if (n < 0 && errno != EINTR) {
            open = false;
        }
        if (open && !keep_waiting(while_waiting)) {
            given_up = true;
            break;
        }
    }
    ::close(fds[0]);

    // A program that closed its output may still take a moment to exit; keep looking after the window.
    int status = 0;
    while (!given_up) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            run.error = std::strerror(errno);
            return run;
        }
        if (!keep_waiting(while_waiting)) {
            given_up = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_SLICE_MS));
    }
    if (given_up) {
        end_program(pid);
        run.outcome = ProgramRun::Outcome::GivenUp;
        return run;
    }
    if (WIFEXITED(status)) {
        run.outcome = ProgramRun::Outcome::Exited;
        run.code = WEXITSTATUS(status);
    } else {
        run.outcome = ProgramRun::Outcome::Signalled;
        run.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return run;
}

// Both programs answer 0 with the path on one line, and 1 when the user cancels or closes the dialog.
PathAnswer answer_of(const std::string& program, const ProgramRun& run) {
    switch (run.outcome) {
    case ProgramRun::Outcome::GivenUp:
        return std::optional<fs::path>();
    case ProgramRun::Outcome::NotFound:
    case ProgramRun::Outcome::CouldNotStart:
        return Error{program + " could not be started: " + run.error};
    case ProgramRun::Outcome::Signalled:
        return Error{program + " was ended by signal " + std::to_string(run.code)};
    case ProgramRun::Outcome::Exited:
        break;
    }
    if (run.code == 1) return std::optional<fs::path>();
    if (run.code != 0) return Error{program + " ended with status " + std::to_string(run.code)};
    std::string text = run.output;
    // Only the line break the program adds goes; a name may itself end in spaces.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return std::optional<fs::path>();
    return std::optional<fs::path>(path_from_utf8(text));
}

// Tries each candidate program in turn; the next one only when the one before is not installed.
PathAnswer run_dialog(const std::vector<std::vector<std::string>>& candidates,
                      const std::function<bool()>& while_waiting) {
    for (const std::vector<std::string>& args : candidates) {
        ProgramRun run = run_program(args, while_waiting);
        if (run.outcome != ProgramRun::Outcome::NotFound) return answer_of(args.front(), run);
    }
    return Error{"No dialog program found: install zenity or kdialog"};
}

// Absolute, so the argument can never be read as an option, and so the dialog starts where we mean
// whatever its own working directory.
std::string absolute_text(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).string();
}

std::string with_slash(const fs::path& folder) {
    std::string s = absolute_text(folder);
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// The Yes/No question through a dialog program. Both answer 0 for Yes and 1 for No or a closed dialog.
// Nothing when neither is installed.
std::optional<YesNoAnswer> ask_with_program(const YesNoQuestion& question, const std::function<bool()>& while_waiting) {
    const std::string& title = question.title;
    const std::string& text = question.text;
    const YesNoButtons& buttons = question.buttons;
    const std::vector<std::vector<std::string>> candidates{
        {"zenity", "--question", "--no-markup", "--title=" + title, "--text=" + text, "--ok-label=" + buttons.yes,
         "--cancel-label=" + buttons.no},
        {"kdialog", "--title", title, "--yes-label", buttons.yes, "--no-label", buttons.no, "--yesno", text}};
    for (const std::vector<std::string>& args : candidates) {
        ProgramRun run = run_program(args, while_waiting);
        switch (run.outcome) {
        case ProgramRun::Outcome::NotFound:
            continue;
        case ProgramRun::Outcome::GivenUp:
            return YesNoAnswer(false);
        case ProgramRun::Outcome::CouldNotStart:
            return YesNoAnswer(Error{args.front() + " could not be started: " + run.error});
        case ProgramRun::Outcome::Signalled:
            return YesNoAnswer(Error{args.front() + " was ended by signal " + std::to_string(run.code)});
        case ProgramRun::Outcome::Exited:
            if (run.code == 0) return YesNoAnswer(true);
            if (run.code == 1) return YesNoAnswer(false);
            return YesNoAnswer(Error{args.front() + " ended with status " + std::to_string(run.code)});
        }
    }
    return std::nullopt;
}

} // namespace

PathAnswer SystemDialogs::pick_folder(const std::optional<std::string>& title, const std::optional<fs::path>& start) {
    std::vector<std::string> zenity{"zenity", "--file-selection", "--directory"};
    if (title) zenity.push_back("--title=" + *title);
    if (start) zenity.push_back("--filename=" + with_slash(*start));
    std::vector<std::string> kdialog{"kdialog"};
    if (title) kdialog.insert(kdialog.end(), {"--title", *title});
    kdialog.insert(kdialog.end(), {"--getexistingdirectory", start ? absolute_text(*start) : absolute_text(".")});
    return run_dialog({zenity, kdialog}, while_waiting);
}

PathAnswer SystemDialogs::save_file(const fs::path& start, const std::string& default_name) {
    const std::string initial = with_slash(start) + default_name;
    return run_dialog({{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=" + initial},
                       {"kdialog", "--getsavefilename", initial}},
                      while_waiting);
}

namespace {

// SDL's own box, Yes the Return key's button and No the Escape key's. Nothing when it can't be shown.
std::optional<bool> ask_with_sdl_box(const YesNoQuestion& question) {
    const std::string& title = question.title;
    const std::string& text = question.text;
    const YesNoButtons& buttons = question.buttons;
    const SDL_MessageBoxButtonData box_buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, buttons.no.c_str()},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, buttons.yes.c_str()},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = SDL_GetKeyboardFocus();
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = 2;
    data.buttons = box_buttons;
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) return std::nullopt;
    return chosen == 1;
}

} // namespace

YesNoAnswer SystemDialogs::ask_yes_no(const YesNoQuestion& question, const YesNoQuestion& in_english) {
    if (std::optional<YesNoAnswer> answer = ask_with_program(question, while_waiting)) return *answer;
    // SDL's box draws with the X server's core fonts, which seldom hold Japanese: where they lack a
    // glyph it shows the text's JIS bytes as Latin letters ("$r:n@.$7$F$+"). Asked in English, the
    // question can always be read.
    if (std::optional<bool> yes = ask_with_sdl_box(in_english)) return *yes;
    return Error{"No dialog program found: install zenity or kdialog (" + std::string(SDL_GetError()) + ")"};
}

} // namespace tindrel
#endif
