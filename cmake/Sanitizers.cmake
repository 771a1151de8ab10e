# Sanitizer builds, one at a time: TARVIK_SANITIZER is address (with undefined behaviour),
# thread or realtime. TARVIK_BUILD_FUZZERS adds libFuzzer targets (clang only).
set(TARVIK_SANITIZER "" CACHE STRING "Sanitizer build: address, thread, realtime or empty")
option(TARVIK_BUILD_FUZZERS "Build the libFuzzer targets (clang)" OFF)

if(TARVIK_SANITIZER STREQUAL "address")
    # JUCE calls some callbacks through converted function pointers; clang's function check
    # reports those in JUCE's own code, so that one check stays off.
    # Undefined behaviour stays recoverable so that the suppressions file applies; the test
    # run sets halt_on_error, so any other report still fails it.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(TARVIK_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(TARVIK_SANITIZER STREQUAL "realtime")
    add_compile_options(-fsanitize=realtime -fno-omit-frame-pointer)
    add_link_options(-fsanitize=realtime)
elseif(NOT TARVIK_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TARVIK_SANITIZER '${TARVIK_SANITIZER}'")
endif()

if(NOT TARVIK_SANITIZER STREQUAL "")
    # The sanitizers' own advice, and a quarter less compile time for each of the three builds:
    # -O1 keeps reports true to the source, and line tables are all their stack traces use.
    string(REPLACE "-O2" "-O1" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
    string(REPLACE "-O2" "-O1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        string(REPLACE "-g" "-gline-tables-only" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
        string(REPLACE "-g" "-gline-tables-only" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
    endif()
endif()

if(TARVIK_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzzers need clang")
    endif()
    # Coverage feedback for all code the fuzzers reach; the fuzzer's main links per target.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
