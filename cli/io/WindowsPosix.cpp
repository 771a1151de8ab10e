#include "cli/io/WindowsPosix.h"

#include <atomic>
#include <cerrno>
#include <windows.h>

// Wildcards in arguments are expanded by the program on Windows, not by the shell: the C
// runtime does it before main when asked to, as Windows' own command-line tools do.
extern "C" int _dowildcard;
int _dowildcard = -1;

namespace
{
std::wstring wide (const char* utf8)
{
    const int n = MultiByteToWideChar (CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text ((size_t) (n > 0 ? n : 1), L'\0');
    if (n > 0)
        MultiByteToWideChar (CP_UTF8, 0, utf8, -1, text.data(), n);
    text.resize (text.size() - 1);
    return text;
}

// Before main: files open in binary mode (a sample must not have its bytes 0x0d 0x0a turned
// into 0x0a), and a console shows the UTF-8 the tool prints (file names) as UTF-8.
struct WindowsStart
{
    WindowsStart()
    {
        _fmode = _O_BINARY;
        SetConsoleOutputCP (CP_UTF8);
    }
} windowsStart;
} // namespace

long pread (int fd, void* buffer, size_t count, long long offset)
{
    if (_lseeki64 (fd, offset, SEEK_SET) < 0)
        return -1;
    return _read (fd, buffer, (unsigned) count);
}

long pwrite (int fd, const void* buffer, size_t count, long long offset)
{
    if (_lseeki64 (fd, offset, SEEK_SET) < 0)
        return -1;
    return _write (fd, buffer, (unsigned) count);
}

int renameReplacing (const char* from, const char* to)
{
    if (MoveFileExW (wide (from).c_str(), wide (to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return 0;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}

int renameNoReplace (const char* from, const char* to)
{
    if (MoveFileExW (wide (from).c_str(), wide (to).c_str(), MOVEFILE_COPY_ALLOWED))
        return 0;
    const auto error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : error == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}

std::pair<unsigned long long, unsigned long long> fileIdentity (const char* path)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; no access is asked for, only attributes.
    const HANDLE file = CreateFileW (wide (path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle (file, &info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle (file);
    if (! known)
    {
        // Unknown: an identity of its own, so that the file is neither merged nor excluded.
        static std::atomic<unsigned long long> unknown { 0 };
        return { ~0ull - 1, unknown++ };
    }
    return { info.dwVolumeSerialNumber, ((unsigned long long) info.nFileIndexHigh << 32) | info.nFileIndexLow };
}
