#include "analysis/KWeighting.h"

#include <gtest/gtest.h>

namespace tvo::analysis
{
namespace
{
// The published 48 kHz coefficients of the two K-weighting stages; the
// high-pass there is written with b = (1, -2, 1), so only its poles compare.
TEST(KWeighting, MatchesThePublishedCoefficientsAt48kHz)
{
    const auto shelf = kWeightingShelf(48000.0);
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-10);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-10);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-10);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-10);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-10);

    const auto highPass = kWeightingHighPass(48000.0);
    EXPECT_NEAR(highPass.a1, -1.99004745483398, 1e-10);
    EXPECT_NEAR(highPass.a2, 0.99007225036621, 1e-10);
    EXPECT_DOUBLE_EQ(highPass.b1, -2.0 * highPass.b0);
    EXPECT_DOUBLE_EQ(highPass.b2, highPass.b0);
}
} // namespace
} // namespace tvo::analysis
