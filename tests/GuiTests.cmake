# Headless window tests: sources added to the main test binary.
set(TARVIK_GUI_TEST_SOURCES
    LookAndFeelTests.cpp
    ResourcesTests.cpp
    TarvikKnobTests.cpp
    KeyStripTests.cpp
    WaveDisplayTests.cpp
    EditorTests.cpp
    KeepKeyTests.cpp
    TunedDragFileTests.cpp
)
if(TARVIK_GUI_TEST_SOURCES)
    target_sources(tarvik_tests PRIVATE ${TARVIK_GUI_TEST_SOURCES})
    target_compile_definitions(tarvik_tests PRIVATE
        TARVIK_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
endif()

# Renders the window headless to PNG in the states the README shows (writes to docs/).
add_executable(tarvik_screenshots Screenshots.cpp)
target_compile_options(tarvik_screenshots PRIVATE ${TARVIK_WARNING_FLAGS})
target_link_libraries(tarvik_screenshots PRIVATE tarvik_shared)
target_compile_definitions(tarvik_screenshots PRIVATE TARVIK_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")
