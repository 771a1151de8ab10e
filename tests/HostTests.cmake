# Loads the built VST3 and LV2 through JUCE's own plug-in hosting, as a host would. A separate
# program: it compiles JUCE with hosting enabled and must not link the plug-in's own copy.
juce_add_console_app(tarvik_host_tests PRODUCT_NAME "tarvik_host_tests")
target_sources(tarvik_host_tests PRIVATE HostTests.cpp)
set_source_files_properties(HostTests.cpp PROPERTIES COMPILE_OPTIONS "${TARVIK_WARNING_FLAGS}")
tarvik_juce_as_system(tarvik_host_tests)
target_compile_definitions(tarvik_host_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    # The editor check runs the message loop for a moment with the window up.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0)
target_link_libraries(tarvik_host_tests PRIVATE
    juce::juce_audio_processors
    PkgConfig::TARVIK_SYSTEM_CODECS
    GTest::gtest)
# The host only loads the plug-in and drives a few blocks, so its own copy of JUCE goes
# unoptimised: that compiles in half the time, and the plug-in under test is built as shipped.
target_compile_options(tarvik_host_tests PRIVATE -O0)

if(WIN32)
    # The cross-built host runs under Wine (scripts/test-windows.sh), where this machine's files
    # are on drive Z:; JUCE hosts a Windows VST3 by the module inside its bundle.
    target_compile_definitions(tarvik_host_tests PRIVATE
        TARVIK_VST3_BUNDLE="Z:${CMAKE_BINARY_DIR}/TarvikTuner_artefacts/$<CONFIG>/VST3/TarvikTuner.vst3/Contents/x86_64-win/TarvikTuner.vst3")
    add_dependencies(tarvik_host_tests TarvikTuner_VST3)
    return()
endif()

target_compile_definitions(tarvik_host_tests PRIVATE
    JUCE_PLUGINHOST_LV2=1
    TARVIK_VST3_BUNDLE="${CMAKE_BINARY_DIR}/TarvikTuner_artefacts/$<CONFIG>/VST3/TarvikTuner.vst3"
    TARVIK_LV2_BUNDLE="${CMAKE_BINARY_DIR}/TarvikTuner_artefacts/$<CONFIG>/LV2/TarvikTuner.lv2"
    TARVIK_LV2_URI="${TARVIK_LV2_URI}")
add_dependencies(tarvik_host_tests TarvikTuner_VST3 TarvikTuner_LV2)
gtest_discover_tests(tarvik_host_tests DISCOVERY_TIMEOUT 120 TEST_PREFIX "Host.")

# Debian's LV2 tools read the bundle and find the plug-in's ten parameters.
add_test(NAME Host.Lv2BundleReadsWithLilv
    COMMAND ${CMAKE_COMMAND} -E env "LV2_PATH=${CMAKE_BINARY_DIR}/TarvikTuner_artefacts/$<CONFIG>/LV2"
            sh "${CMAKE_CURRENT_SOURCE_DIR}/check_lv2_bundle.sh" "${TARVIK_LV2_URI}"
            "${CMAKE_BINARY_DIR}/TarvikTuner_artefacts/$<CONFIG>/LV2/TarvikTuner.lv2")

# The Standalone opens its window on a private Xvfb display with no audio device, takes files
# dragged in and hands the tuned sample dragged out (where xdotool and GTK's Python bindings
# are installed), and quits cleanly; skipped where Xvfb is not installed.
add_dependencies(tarvik_host_tests TarvikTuner_Standalone)
add_test(NAME StandaloneOpensAndQuitsUnderXvfb
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/standalone_smoke.sh" "$<TARGET_FILE:TarvikTuner_Standalone>")
set_tests_properties(StandaloneOpensAndQuitsUnderXvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
