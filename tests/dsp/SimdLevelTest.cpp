/*
 * Checks that the baseline level and the level reported as fastest are both supported.
 */
#include "dsp/SimdLevel.h"

#include <gtest/gtest.h>

namespace tvo::dsp
{
namespace
{
TEST(SimdLevel, BaselineIsAlwaysSupported)
{
    EXPECT_TRUE(isSupported(SimdLevel::baseline));
    EXPECT_TRUE(isSupported(fastestSupportedSimdLevel()));
}
} // namespace
} // namespace tvo::dsp
