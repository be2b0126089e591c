/*
 * Gives tests child processes, odd file names, system error texts and file times, written once for
 * Windows and once for POSIX. On both sides a child is waited for before its id is reported dead
 * or its owner goes, so none outlives its use. Failures to create a process are reported to
 * GoogleTest, except in run_in_child, which returns them as text.
 */
#include "support/portable.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <system_error>

namespace tindrel::testing {

#ifdef _WIN32
unsigned long long dead_process_id() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it needs a mutable buffer and not a
    // literal.
    std::wstring command = L"cmd.exe /c exit 0";
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return 0;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    // With the last handle closed the id names nothing until the system hands it out again.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

std::filesystem::path untextual_path(const std::string& before, const std::string& after) {
    std::wstring name(before.begin(), before.end());
    name += static_cast<wchar_t>(0xD800);
    name.append(after.begin(), after.end());
    return std::filesystem::path(name);
}

std::string folder_as_file_text() { return std::system_category().message(ERROR_ACCESS_DENIED); }

IdleChild::IdleChild() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring command = L"cmd.exe";
    // Suspended before its first instruction, it stays alive until terminated.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return;
    }
    CloseHandle(info.hThread);
    handle_ = info.hProcess;
    id_ = info.dwProcessId;
}

IdleChild::~IdleChild() {
    // No handle means the process was never created.
    if (!handle_) return;
    TerminateProcess(handle_, 0);
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
}

void set_modified_time(const std::filesystem::path& path, long long seconds, long nanoseconds) {
    // FILETIME counts 100 ns steps from 1601, and the constant is 1970 on that scale. One second
    // and 250 ns add 10000000 + 2 steps; the last 50 ns are dropped.
    const long long ticks = 116444736000000000LL + seconds * 10000000LL + nanoseconds / 100;
    FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32)};
    // Backup semantics let this open folders as well as files.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time)) << path;
    CloseHandle(file);
}
#else
unsigned long long dead_process_id() {
    pid_t child = fork();
    // _exit skips the exit handlers and buffered output the child inherited from the test process.
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is reaped, an ended child still occupies its id.
    waitpid(child, &status, 0);
    return static_cast<unsigned long long>(child);
}

std::filesystem::path untextual_path(const std::string& before, const std::string& after) {
    // The byte 0xff never occurs in valid UTF-8.
    return std::filesystem::path(before + "\xff" + after);
}

std::string folder_as_file_text() { return std::generic_category().message(EISDIR); }

std::string run_in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string answer = body();
        (void)!write(fds[1], answer.data(), answer.size());
        _exit(0);
    }
    // While the parent holds a write end, read() would never report the end of the answer.
    close(fds[1]);
    std::string answer;
    char buffer[512];
    // Read to the end before waiting: a child whose answer overfills the pipe blocks until someone
    // reads, and waiting first would deadlock.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal lands here, and any partial answer is dropped.
    if (!WIFEXITED(status)) return "the child did not end normally";
    return answer;
}

IdleChild::IdleChild() {
    pid_t child = fork();
    if (child == 0) {
        // pause() returns after a handled signal, hence the loop.
        for (;;) pause();
    }
    if (child < 0) ADD_FAILURE() << "fork failed";
    else id_ = static_cast<unsigned long long>(child);
}

IdleChild::~IdleChild() {
    // The id stays 0 after a failed fork, and kill() with 0 would signal the test's own process
    // group.
    if (id_ == 0) return;
    kill(static_cast<pid_t>(id_), SIGKILL);
    int status = 0;
    waitpid(static_cast<pid_t>(id_), &status, 0);
}

void set_modified_time(const std::filesystem::path& path, long long seconds, long nanoseconds) {
    // The first entry is the access time, which UTIME_OMIT leaves as it was.
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
#endif

} // namespace tindrel::testing
