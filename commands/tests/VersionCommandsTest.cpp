// "MorvekVersion" answers the version; "MorvekSetVer" stamps it into sculpt nodes.
#include "commands/tests/NodeCommandFixture.h"

namespace {

using namespace nodecmdtest;

struct VersionCommandsTest : Loaded {
    std::string stamp(const std::string& node) {
        return std::to_string(plug(node, "versionInt").asInt()) + "/" + plug(node, "versionStr").asString().str();
    }
};

TEST_F(VersionCommandsTest, VersionAnswersOnlyQueries) {
    EXPECT_EQ("v 6.5.27", run("MorvekVersion -q -version"));
    EXPECT_EQ("6527", run("MorvekVersion -q -vi"));
    EXPECT_EQ("v 6.5.27", run("MorvekVersion -q -v -vi"));
    EXPECT_FALSE(s.mel("MorvekVersion -v"));
    EXPECT_FALSE(s.mel("MorvekVersion -q"));
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekVersion -q -bogus"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kError, "MorvekVersionCmd: can not parse arguments\n"));
}

TEST_F(VersionCommandsTest, SetVerStampsTheNamedTheDrivingOrTheCurrentNodes) {
    run("polyPlane -n flat");
    std::string driving = run("Morvek -create -node flat");
    run("createNode MorvekND -n lone; createNode MorvekND -n named; select -cl");
    const std::string none = "0/";
    run("setAttr " + driving + ".versionInt 0; setAttr -type \"string\" " + driving + ".versionStr \"\"");

    // -all stamps the nodes that drive a mesh, and acts as -morvek alone beside it.
    run("MorvekSetVer -all");
    EXPECT_EQ("6527/v 6.5.27", stamp(driving));
    EXPECT_EQ(none, stamp("lone"));
    run("MorvekSetVer -all -morvek named");
    EXPECT_EQ("6527/v 6.5.27", stamp("named"));
    EXPECT_EQ(none, stamp("lone"));

    // Without flags: the selected node, even though it drives no mesh.
    run("select -r lone; MorvekSetVer");
    EXPECT_EQ("6527/v 6.5.27", stamp("lone"));

    // A name that is missing, or a node without the plugs, changes nothing and is no failure.
    std::vector<std::string> before = nodes();
    run("MorvekSetVer -morvek nothing; MorvekSetVer -morvek time1");
    EXPECT_EQ(before, nodes());
    // Undo leaves the stamps.
    run("undo");
    EXPECT_EQ("6527/v 6.5.27", stamp("lone"));
}

TEST_F(VersionCommandsTest, MainCommandAnswersVersionAndBuildDate) {
    EXPECT_EQ("v 6.5.27", run("Morvek -q -version"));
    EXPECT_EQ("6527", run("Morvek -q -versionInt"));
    EXPECT_EQ("Tue 06/11/2013", run("Morvek -q -buildDate"));
    s.clearJournal();
    EXPECT_FALSE(s.mel("Morvek -version"));
    // Only the host's own line about the failed command.
    EXPECT_EQ(std::vector<std::string>{"Command \"Morvek\" failed."}, s.lines(reze::testing::Line::kError));
}

}  // namespace
