#include "tests/plugin/host/HostFixture.h"
#include "tools/host/EditorSession.h"

#include <set>

namespace tvo::host::test
{
namespace
{
// The plug-in's editor, opened by a host under a display while audio plays:
// it comes up at its default size, and what it shows comes from the audio
// (the input meter lights at -12 dBFS).
TEST(EditorSession, EditorOpensThroughTheVst3BoundaryWhileAudioRuns)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->prepare({}));
    ASSERT_TRUE(host->instance().hasEditor());

    const auto session = runEditorSession(*host, { 1.5, { TestSignal::Kind::sine, 1000.0, -12.0 } });
    ASSERT_TRUE(session.opened) << session.error;
    EXPECT_EQ(session.width, 1504);
    EXPECT_EQ(session.height, 847);
    EXPECT_GT(session.blocksProcessed, 50);
    ASSERT_TRUE(session.screenshot.isValid()) << session.error;
    ASSERT_EQ(session.screenshot.getWidth(), 1504);
    ASSERT_EQ(session.screenshot.getHeight(), 847);

    // A picture, not an empty window.
    std::set<juce::uint32> colours;
    for (int y = 0; y < session.screenshot.getHeight(); y += 7)
        for (int x = 0; x < session.screenshot.getWidth(); x += 7)
            colours.insert(session.screenshot.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 1000u);

    // The first segment of the input meter (artwork 306, 121, 394, 17 at a
    // scale of 1504 / 1672) is lit cyan; unlit it is nearly black.
    const auto segment = session.screenshot.getPixelAt(281, 116);
    EXPECT_GT(segment.getGreen(), 150) << segment.toDisplayString(false);
    EXPECT_GT(segment.getBlue(), 150) << segment.toDisplayString(false);
    EXPECT_LT(segment.getRed(), 120) << segment.toDisplayString(false);

    host->instance().releaseResources();
}
} // namespace
} // namespace tvo::host::test
