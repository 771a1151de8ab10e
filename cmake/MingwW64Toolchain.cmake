# Cross-compiles for Windows x86-64 with Debian's mingw-w64 GCC, posix thread variant: the
# win32 variant has no std::mutex or std::condition_variable, which JUCE 7 uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVIK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TARVIK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARVIK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers of the target come from the mingw-w64 sysroot and, for the codecs and
# PNG that Debian does not build for Windows, from our cross-built cache (TARVIK_WINDOWS_DEPS).
# Programs (juceaide, pkg-config) and CMake package configs run or are read from the build
# machine: Debian's JUCE config describes modules as sources, not binaries.
set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW_TRIPLE})
if(DEFINED ENV{TARVIK_WINDOWS_DEPS})
    list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{TARVIK_WINDOWS_DEPS}")
    set(ENV{PKG_CONFIG_LIBDIR} "$ENV{TARVIK_WINDOWS_DEPS}/lib/pkgconfig:/usr/${TARVIK_MINGW_TRIPLE}/lib/pkgconfig")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The GCC runtime and winpthread go into each binary, so that nothing beyond Windows' own DLLs
# is needed. These must stay *_INIT: a project that sets CMAKE_EXE_LINKER_FLAGS itself replaces
# them silently, and the binaries then ask for libstdc++-6.dll and libwinpthread-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
