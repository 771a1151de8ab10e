# Sourced by the build scripts: one compiler cache shared by every build and every clone.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarvik-ccache}"
# Every CI run builds in a fresh clone: paths relative to it, and no build folder in the hash
# (debug info would otherwise tie each cached object to one clone), let runs share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# JUCE's core module reads __DATE__ and __TIME__ for Time::getCompilationDate, which nothing
# here uses; without this ccache would never cache it and each of the seven builds would
# compile it again on every run.
export CCACHE_SLOPPINESS=time_macros
