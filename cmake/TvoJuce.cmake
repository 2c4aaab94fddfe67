# JUCE settings shared by the plug-in and by the JUCE-based tools.
#
# Debian's JUCE ships without its bundled codecs: audio codecs stay off and
# the image codecs and zlib come from the system.

find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

set(TVO_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set(TVO_JUCE_SYSTEM_LIBRARIES PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# One JUCE build for everything that hosts plug-ins or draws offline: the host
# tool, the artwork generator and the benchmarks (which need juce_dsp).
add_library(tvo_juce_host STATIC)
target_link_libraries(tvo_juce_host
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        ${TVO_JUCE_SYSTEM_LIBRARIES})
target_compile_definitions(tvo_juce_host
    PUBLIC
        ${TVO_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1)
# Consumers see the modules' include paths and definitions without compiling
# the modules again.
target_compile_definitions(tvo_juce_host INTERFACE
    $<TARGET_PROPERTY:tvo_juce_host,COMPILE_DEFINITIONS>)
target_include_directories(tvo_juce_host INTERFACE
    $<TARGET_PROPERTY:tvo_juce_host,INCLUDE_DIRECTORIES>)
set_target_properties(tvo_juce_host PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
