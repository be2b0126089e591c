#pragma once
// What tests need from the operating system that POSIX and Windows give differently.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

// Ends a test that needs what Windows lacks (FIFOs, fork, file modes, byte names), saying what.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "Not on Windows: " << why
#else
#define SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif

namespace tindrel::testing {

// A process id that certainly belongs to no running process: a child that has ended and been reaped.
unsigned long long dead_process_id();

// A child process that does nothing but exist until the object goes.
class IdleChild {
public:
    IdleChild();
    ~IdleChild();
    IdleChild(const IdleChild&) = delete;
    IdleChild& operator=(const IdleChild&) = delete;
    unsigned long long id() const { return id_; }

private:
    unsigned long long id_ = 0;
    void* handle_ = nullptr;
};

// A path whose file name is not text, between two ASCII parts: a byte that is not UTF-8 on POSIX, a lone
// surrogate on Windows (whose names are UTF-16).
std::filesystem::path untextual_path(const std::string& before, const std::string& after);

// The system's text for a folder opened as a file: EISDIR on POSIX; Windows refuses it as access denied.
std::string folder_as_file_text();

#ifndef _WIN32
// Runs body in a forked child process (one whose limits or user may change without touching the tests)
// and returns the text it gave, or why it gave none.
std::string run_in_child(const std::function<std::string()>& body);
#endif

// Sets a file's modification time to seconds and nanoseconds since 1970 (Windows keeps 100 ns steps).
void set_modified_time(const std::filesystem::path& path, long long seconds, long nanoseconds);

} // namespace tindrel::testing
