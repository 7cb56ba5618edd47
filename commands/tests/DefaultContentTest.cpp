// A new sculpt node's default content as a user queries it: the seventeen phoneme targets by their
// names, no extra target, and six poses named by their index; the first added extra target and
// corrective sculpt take the names their counts give.
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

TEST_F(Commands, ANewNodeHoldsThePhonemesAndSixNumberedPoses) {
    const char* const phonemes[] = {"AH", "BIG_AH", "A",     "EH_A", "OO_W", "OH", "EE_YY", "TT", "TH",
                                    "SS", "KK_JJ",  "LL",    "PP_BB", "V_FF", "NN", "MM",   "RR"};
    EXPECT_EQ(run("MorvekTarget -q -sn"), "17");
    EXPECT_EQ(run("MorvekTarget -q -en"), "0");
    for (int i = 0; i < 17; ++i) EXPECT_EQ(run("MorvekTarget -q -n " + std::to_string(i)), phonemes[i]) << i;

    EXPECT_EQ(run("MorvekPose -q -tn"), "6");
    for (int k = 0; k < 6; ++k) EXPECT_EQ(run("MorvekPose -q -n " + std::to_string(k)), "Pose 0" + std::to_string(k));

    run("MorvekTarget -nt");
    EXPECT_EQ(run("MorvekTarget -q -n 17"), "ext 0");
}
