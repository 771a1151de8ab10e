#!/usr/bin/env bash
# Installs what the Windows cross build and its checks under Wine need, and cross-builds, once
# per version, the static FLAC, Ogg, Vorbis, PNG and soxr libraries that Debian does not ship
# for mingw-w64. Prints the folder that holds those libraries. Safe to run any number of times:
# apt-get runs only when a package is missing, and the libraries are built only when the cache
# has no build for these versions yet.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2

packages=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev googletest
    wine wine64 xvfb xauth x11-utils imagemagick
    dpkg-dev zip unzip
)
bash scripts/install-packages.sh "${packages[@]}" >&2

# The Windows build decodes with the same codec versions as the Linux build: the sources are
# those of the installed native -dev packages.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
declare -A versions=(
    [libogg]=$(source_version libogg-dev)
    [libvorbis]=$(source_version libvorbis-dev)
    [flac]=$(source_version libflac-dev)
    [libpng1.6]=$(source_version libpng-dev)
    [libsoxr]=$(source_version libsoxr-dev)
)
compiler=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion)
recipe=4 # raised whenever the way they are built below changes
key="r$recipe-gcc-$compiler"
for name in libogg libvorbis flac libpng1.6 libsoxr; do key+="_${name}-${versions[$name]}"; done
key=${key//[^A-Za-z0-9._-]/_}
prefix="${TARVIK_WINDOWS_DEPS_CACHE:-$HOME/.cache/tarvik-windows-deps}/$key"
if [[ -f "$prefix/.complete" ]]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Cross-building FLAC, Ogg, Vorbis, PNG and soxr for Windows into $prefix" >&2

# A private apt configuration that adds deb-src entries for the archives the machine already
# uses, so that the machine's own configuration stays as it is.
apt_dir="$work/apt"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
touch "$apt_dir/sources.list"
if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$apt_dir/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >> "$apt_dir/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && sed 's/^Types: deb$/Types: deb-src/' "$f" > "$apt_dir/parts/$(basename "$f")"
done
apt_private=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/parts"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
)
apt-get "${apt_private[@]}" update -q >&2
mkdir -p "$work/src"
fetched=()
for name in libogg libvorbis flac libpng1.6 libsoxr; do
    # The installed version's source when the archive still has it; otherwise (a security
    # update since) the newest source of the same package that can be fetched, noted below.
    candidates=("${versions[$name]}")
    while read -r v; do candidates+=("$v"); done < <(apt-cache "${apt_private[@]}" showsrc "$name" \
        | sed -n 's/^Version: //p' | sort -Vr)
    version=
    for v in "${candidates[@]}"; do
        if (cd "$work/src" && apt-get "${apt_private[@]}" source -q --only-source "$name=$v" >&2); then
            version=$v
            break
        fi
    done
    [[ -n "$version" ]] || { echo "no source of $name could be fetched" >&2; exit 1; }
    fetched+=("$name $version")
done

toolchain="$PWD/cmake/MingwW64Toolchain.cmake"
cross_build() {
    local name="$1"; shift
    local dir
    dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "${name}-*" | head -n1)
    TARVIK_WINDOWS_DEPS="$prefix" cmake -S "$dir" -B "$work/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >&2
    cmake --build "$work/build/$name" >&2
    cmake --install "$work/build/$name" >&2
}
rm -rf "$prefix"
cross_build libogg -DINSTALL_DOCS=OFF
# Debian builds libvorbis with the flags of its configure script, and the decoded samples
# depend on them: the same flags here make Windows decode Ogg Vorbis to the same floats.
cross_build libvorbis -DCMAKE_C_FLAGS_RELEASE="-O2 -ffast-math -fsigned-char -D_REENTRANT"
cross_build flac -DWITH_OGG=ON -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF
cross_build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_BUILD_ZLIB=OFF
# The tool's band-limited render: the library alone, single-threaded (the tool runs a file per
# core), without the libsamplerate bindings.
cross_build libsoxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
# soxr installs its pkg-config file only for a shared build; the tool's build finds it by one.
if [[ ! -f "$prefix/lib/pkgconfig/soxr.pc" ]]; then
    cat > "$prefix/lib/pkgconfig/soxr.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: ${versions[libsoxr]%%-*}
Libs: -L\${libdir} -lsoxr
Libs.private: -lm
Cflags: -I\${includedir}
PC
fi
printf '%s\n' "${fetched[@]}" > "$prefix/SOURCES"
touch "$prefix/.complete"
echo "$prefix"
