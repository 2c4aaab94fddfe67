/*
 * Checks that LinearRamp moves in equal steps and lands exactly on its target. It also checks that
 * a repeated target keeps its course, that zero steps are raised to one, and that a NaN target
 * always counts as new.
 */
#include "dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <limits>

namespace tvo::dsp
{
namespace
{
TEST(LinearRamp, MovesInEqualStepsAndLandsExactlyOnTheTarget)
{
    LinearRamp ramp;
    ramp.reset(0.1);
    ramp.setTarget(0.7, 3);
    // From 0.1 to 0.7 in three steps moves 0.2 a step.
    EXPECT_NEAR(ramp.next(), 0.3, 1e-15);
    EXPECT_NEAR(ramp.next(), 0.5, 1e-15);
    EXPECT_EQ(ramp.next(), 0.7);
    EXPECT_TRUE(ramp.isSettledAt(0.7));
    EXPECT_EQ(ramp.next(), 0.7);
}

TEST(LinearRamp, RepeatedTargetKeepsItsCourseAndNewTargetStartsFromWhereItIs)
{
    LinearRamp ramp;
    ramp.setTarget(1.0, 4);
    ramp.next();
    ramp.setTarget(1.0, 4); // same target: not restarted
    EXPECT_EQ(ramp.remaining, 3u);

    ramp.next(); // at 0.5
    ramp.setTarget(-0.5, 2);
    EXPECT_NEAR(ramp.next(), 0.0, 1e-15);
    EXPECT_EQ(ramp.next(), -0.5);
}

TEST(LinearRamp, ZeroStepsStillTakeOneStepAndNanCountsAsNew)
{
    LinearRamp ramp;
    ramp.setTarget(2.0, 0);
    EXPECT_EQ(ramp.remaining, 1u);
    EXPECT_EQ(ramp.next(), 2.0);

    ramp.reset(std::numeric_limits<double>::quiet_NaN());
    // NaN never equals the stored NaN, so the full five steps are loaded.
    ramp.setTarget(std::numeric_limits<double>::quiet_NaN(), 5);
    EXPECT_EQ(ramp.remaining, 5u);
    EXPECT_FALSE(ramp.isSettledAt(2.0));
}
} // namespace
} // namespace tvo::dsp
