# Warnings are errors in our own sources only: JUCE's module sources are compiled inside
# our targets too, so the flags go on our files rather than on the targets.
set(TARVIK_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wunused -Werror)

function(tarvik_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${TARVIK_WARNING_FLAGS}")
endfunction()

# JUCE's headers are not ours: include them as system headers so their warnings
# (GCC 12 reports many -Wdangling-pointer in ListenerList) stay out of -Werror.
function(tarvik_juce_as_system target)
    target_include_directories(${target} SYSTEM PRIVATE "${TARVIK_JUCE_MODULES_DIR}")
endfunction()
