/*
 * Gives a file the pair of numbers that tells it from others: stat's device and inode, or on
 * Windows what fileIdentity reads through the path.
 */
#include "cli/scan/FileIdentity.h"

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

FileIdentity identifyFile ([[maybe_unused]] const std::string& path, [[maybe_unused]] const struct stat& st)
{
#ifdef _WIN32
    return fileIdentity (path.c_str());
#else
    return { (unsigned long long) st.st_dev, (unsigned long long) st.st_ino };
#endif
}

std::optional<FileIdentity> identifyFile (const std::string& path)
{
    struct stat st
    {
    };
    if (::stat (path.c_str(), &st) != 0)
        return std::nullopt;
    return identifyFile (path, st);
}
