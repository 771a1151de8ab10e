#pragma once

// The few POSIX calls tarvik-tune makes that the Windows C runtime (mingw-w64 over msvcrt)
// lacks or does differently, so that the tool's sources stay the same on both systems.
// Included last, and only in the Windows build.
//
// Paths stay UTF-8 byte strings: the program's manifest makes UTF-8 its code page, so the
// runtime's narrow file functions and its arguments speak UTF-8 (see WindowsPosix.cpp).

#ifdef _WIN32

    #include <csignal>
    #include <cstdio>
    #include <direct.h>
    #include <fcntl.h>
    #include <io.h>
    #include <string>
    #include <sys/stat.h>
    #include <sys/types.h>
    #include <utility>

    // winpthread wraps mkstemp in a macro that breaks a qualified call (::mkstemp).
    #undef mkstemp

    // Files never block and no handle is inherited (the tool starts no processes).
    #ifndef O_NONBLOCK
        #define O_NONBLOCK 0
    #endif
    #ifndef O_CLOEXEC
        #define O_CLOEXEC 0
    #endif
    #ifndef S_ISSOCK
        #define S_ISSOCK(mode) 0
    #endif

// Windows delivers Ctrl+C (and Ctrl+Break as SIGBREAK) through signal(), which already resets
// the handler before calling it, as SA_RESETHAND asks.
struct sigaction
{
    void (*sa_handler) (int);
    int sa_flags;
    int sa_mask;
};
    #define SA_RESETHAND 0
    // Windows has no such signal; a write to a closed pipe fails with EPIPE all the same.
    #ifndef SIGPIPE
        #define SIGPIPE 13
    #endif
inline void sigemptyset (int* set) { *set = 0; }
inline int sigaction (int signal, const struct sigaction* action, struct sigaction*)
{
    return std::signal (signal, action->sa_handler) == SIG_ERR ? -1 : 0;
}

// Windows folders take no permission bits, nor do files beyond read-only.
inline int mkdir (const char* path, int) { return ::_mkdir (path); }
inline int fchmod (int, int) { return 0; }

// Reads and writes at an offset; each descriptor is used by one thread only.
long pread (int fd, void* buffer, size_t count, long long offset);
long pwrite (int fd, const void* buffer, size_t count, long long offset);

// rename() that replaces an existing target, as POSIX rename does and Windows' does not.
int renameReplacing (const char* from, const char* to);

// A rename that never replaces: EEXIST when the target exists.
int renameNoReplace (const char* from, const char* to);
    #define rename renameReplacing

// A file's identity (volume and file index): Windows' stat reports no inode numbers.
std::pair<unsigned long long, unsigned long long> fileIdentity (const char* path);

#endif
