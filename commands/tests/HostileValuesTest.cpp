// Values a careless or hostile user gives the commands and the node: huge, negative, non-finite
// and out-of-range numbers are refused or bounded with a message, the session stays sound and
// exits cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

namespace {

// Runs rezebatch with the module and the script; the exit status and what it printed.
int batchExit(const std::string& script, std::string* out) {
    shelltest::Environment env;
    const std::string cmd = std::string(REZEBATCH) + " -plugin " + MORVEK_MODULE + " -command '" + uiStubs() +
                            script + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (size_t k = fread(buf, 1, sizeof buf, p)) out->append(buf, k);
    return pclose(p);
}

// Whatever a session was left holding when it ends, it exits with status 0: no host state
// (such as the objects component selection hilites) may outlive the scene or the module.
TEST(HostileSession, EndsCleanlyWhateverItHeld) {
    const std::string node =
        "polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
        "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh; select n; ";
    const char* const endings[] = {
        "selectMode -component; MorvekSel;",
        "selectMode -component; file -f -new;",
        "selectMode -component; select -cl; delete n;",
        "selectMode -component; selectMode -object;",
    };
    for (const char* ending : endings) {
        std::string out;
        EXPECT_EQ(batchExit(node + ending, &out), 0) << ending << "\n" << out;
    }
}

}  // namespace
