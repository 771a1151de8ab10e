# Headless window tests: sources added to the main test binary.
set(TARVIK_GUI_TEST_SOURCES
)
if(TARVIK_GUI_TEST_SOURCES)
    target_sources(tarvik_tests PRIVATE ${TARVIK_GUI_TEST_SOURCES})
endif()
