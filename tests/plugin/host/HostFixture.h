#pragma once

#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

namespace tvo::host::test
{

// The bundle built by this tree, loaded through JUCE's VST3 hosting: what a
// real host sees.
inline juce::File builtBundle()
{
    return juce::File(TVO_VST3_BUNDLE_PATH);
}

inline std::unique_ptr<PluginHost> loadBuiltBundle()
{
    juce::String error;
    auto host = PluginHost::load(builtBundle(), error);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

} // namespace tvo::host::test
