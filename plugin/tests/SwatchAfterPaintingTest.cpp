// A texture painting session on a mesh with a material, then the sculpt tool taken up on another
// node: starting the tool draws the new node's swatches, which must not find the GL objects of
// the ended painting session in their context. Run as a user runs it, in a process of its own,
// in batch and interactive sessions and across a new scene.
#include <gtest/gtest.h>

#include <string>
#include "plugin/tests/ShellFixture.h"

using namespace shelltest;

namespace {

const char* kPaintThenSculpt =
    "polySphere -n head; Morvek -create -node head; createAndAssignShader lambert head; select -r head; "
    "MorvekSculpt -mode 2; setToolTo selectSuperContext; %NEW%polySphere -n head2; Morvek -create -node head2; "
    "select -r head2; MorvekSculpt -mode 4; print (\"@tool \" + `currentCtx` + \"\\n\");";

TEST(SwatchAfterPainting, SculptToolStartsOnAnotherNodeAfterATextureSession) {
    struct Case {
        const char* name;
        const char* flags;
        const char* between;
    };
    const Case cases[] = {
        {"batch", "", ""},
        {"interactive", "-interactive ", ""},
        {"new scene between", "", "file -f -new; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string mel = kPaintThenSculpt;
        mel.replace(mel.find("%NEW%"), 5, c.between);
        const std::string out = rezebatchOutput(std::string(c.flags) + "-plugin " + MORVEK_MODULE + " -command '" + mel +
                                                "'; echo \"exit $?\"");
        EXPECT_NE(out.find("\nexit 0\n"), std::string::npos) << out;
        EXPECT_EQ(taggedReports(out)["tool"], " MorvekToolContext1") << out;
    }
}

}  // namespace
