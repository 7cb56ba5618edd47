// The auto-key mode: off in a new session, switched by autoKeyframe and MAnimControl alike, and
// refused for a value that is no switch.
#include <gtest/gtest.h>

#include <string>
#include <reze/MAnimControl.h>
#include "testing/HostSession.h"

TEST(AutoKey, SwitchedByCommandAndApi) {
    reze::testing::HostSession s;
    std::string r;
    EXPECT_FALSE(MAnimControl::autoKeyMode());
    ASSERT_TRUE(s.mel("autoKeyframe -q -state", &r));
    EXPECT_EQ(r, "0");
    const struct {
        const char* value;
        bool on;
    } rows[] = {{"on", true}, {"off", false}, {"1", true}, {"false", false}, {"true", true}, {"0", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        ASSERT_TRUE(s.mel(std::string("autoKeyframe -state ") + row.value));
        EXPECT_EQ(MAnimControl::autoKeyMode(), row.on);
    }
    MAnimControl::setAutoKeyMode(true);
    ASSERT_TRUE(s.mel("autoKeyframe -q -state", &r));
    EXPECT_EQ(r, "1");
    EXPECT_FALSE(s.mel("autoKeyframe -state maybe"));
    EXPECT_TRUE(MAnimControl::autoKeyMode());
}

TEST(AutoKey, EachSessionStartsWithItOff) {
    {
        reze::testing::HostSession s;
        MAnimControl::setAutoKeyMode(true);
    }
    reze::testing::HostSession s;
    EXPECT_FALSE(MAnimControl::autoKeyMode());
}
