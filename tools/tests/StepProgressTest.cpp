// The progress a user sees for each long step (the subdivisions, the tool's start, storing a
// target and saving the sculpt state, with the engine's own progress nested in them): one window per step, every status the step's name with
// its share, the share never going back.
#include <string>
#include <vector>
#include "reze/binding/MKProgressStep.h"
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;

namespace {

struct StepProgress : RealNode {
    void TearDown() override {
        MKProgressStep::SetDelay(1.0);
        RealNode::TearDown();
    }
    // Runs a user step with every step shown at once and checks the progress window's commands.
    void expectOneNamedForwardProgress(const std::string& mel, const std::string& name) {
        SCOPED_TRACE(mel);
        MKProgressStep::SetDelay(0.0);
        s.clearJournal();
        run(mel);
        std::vector<std::string> window;
        for (const std::string& m : melRun())
            if (m.compare(0, 14, "progressWindow") == 0) window.push_back(m);
        ASSERT_GE(window.size(), 3u);
        EXPECT_EQ(window.front().find("progressWindow\t\t -title \"Dorvanta\""), 0u) << window.front();
        EXPECT_EQ(window.back(), "progressWindow -endProgress;");
        int last = -1;
        for (size_t i = 1; i + 1 < window.size(); ++i) {
            const std::string& edit = window[i];
            const std::string head = "progressWindow -edit -progress ";
            ASSERT_EQ(edit.compare(0, head.size(), head), 0) << edit;
            const int percent = std::stoi(edit.substr(head.size()));
            EXPECT_GE(percent, last) << edit;
            last = percent;
            EXPECT_NE(edit.find("-status \"" + name + " (Progress " + std::to_string(percent) + "%)\""),
                      std::string::npos)
                << edit;
        }
        EXPECT_EQ(last, 100);
    }
};

TEST_F(StepProgress, EachStepShowsOneNamedProgressThatOnlyGoesForward) {
    for (int level = 1; level <= 3; ++level)
        expectOneNamedForwardProgress("setAttr n.commnad 97; setAttr n.execute 1", "Subdividing");
    expectOneNamedForwardProgress("setToolTo MorvekToolContext1", "Starting the sculpt tool");
    expectOneNamedForwardProgress("setAttr n.param0 0; setAttr n.commnad 9; setAttr n.execute 1", "Storing the target");
    run("setToolTo selectSuperContext");
    expectOneNamedForwardProgress("setAttr n.commnad 28; setAttr n.execute 1", "Saving the sculpt state");
}

}  // namespace
