#include "dsp/Ramp.h"

#include <gtest/gtest.h>

namespace tvo::dsp
{
namespace
{
TEST(Ramp, LandsExactlyOnItsTargetAndStaysThere)
{
    struct Case
    {
        double from, to;
        std::size_t steps;
    };
    // Steps that do not add up exactly in binary: only the landing rule makes
    // the last value equal the target.
    for (const Case& c : { Case { 0.1, 0.7, 3 }, Case { -18.0, -17.3, 882 }, Case { 1.0, 0.0, 64 },
                           Case { 0.0, 1.0 / 3.0, 7 } })
    {
        Ramp ramp;
        ramp.snap(c.from);
        ramp.retarget(c.to, c.steps);
        double value = c.from;
        for (std::size_t i = 1; i < c.steps; ++i)
        {
            value = ramp.next();
            EXPECT_FALSE(ramp.settledAt(c.to));
        }
        EXPECT_NEAR(value, c.to - (c.to - c.from) / static_cast<double>(c.steps), 1e-9);
        EXPECT_EQ(ramp.next(), c.to);
        EXPECT_TRUE(ramp.settledAt(c.to));
        EXPECT_EQ(ramp.next(), c.to);
    }
}

TEST(Ramp, RetargetRestartsFromWhereItStandsAndIgnoresTheSameTarget)
{
    Ramp ramp;
    ramp.snap(0.0);
    ramp.retarget(8.0, 8);
    ramp.next();
    ramp.next(); // at 2

    ramp.retarget(8.0, 100); // unchanged target: the ramp keeps its pace
    EXPECT_EQ(ramp.next(), 3.0);

    ramp.retarget(-1.0, 4); // from 3 down to -1 in four steps
    EXPECT_EQ(ramp.next(), 2.0);
    EXPECT_EQ(ramp.next(), 1.0);
    EXPECT_EQ(ramp.next(), 0.0);
    EXPECT_EQ(ramp.next(), -1.0);
    EXPECT_TRUE(ramp.settledAt(-1.0));
    EXPECT_FALSE(ramp.settledAt(0.0));
}
} // namespace
} // namespace tvo::dsp
