// The command protocol over the whole code index: for every code from -1 to 257 and both
// triggers, whether an operation ran and which outputs the write left dirty.
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include "core/morph/KMixTargetSet.h"
#include "dg/Records.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"

using namespace sculpttest;
using namespace MorvekAttr;

namespace {

struct Protocol : Registered {
    MorvekNode2* n = nullptr;
    std::string startFolder;
    void SetUp() override {
        Registered::SetUp();
        n = &node("n");
        // Codes that fail leave "error" in param2 and the file codes after them take it as a
        // file name: they run in a folder of the test's own, not wherever the test was started.
        char here[4096];
        if (getcwd(here, sizeof here)) startFolder = here;
        const std::string own = shelltest::tempDir() + "/protocol" + std::to_string(getpid());
        mkdir(own.c_str(), 0700);
        ASSERT_EQ(chdir(own.c_str()), 0);
    }
    void TearDown() override {
        if (!startFolder.empty()) {
            EXPECT_EQ(chdir(startFolder.c_str()), 0);
        }
        Registered::TearDown();
    }
    reze::PlugRef ref(Id a) {
        reze::PlugRef r;
        reze::Graph::toRef(n->plug(a), r);
        return r;
    }
    bool dirty(Id a) { return s.host().graph().isDirty(ref(a)); }
    void cleanOutputs() {
        for (Id a : {aOutputGeom, aOutputProxy, aDisplayCbk}) s.host().graph().setClean(ref(a));
    }
};

// The code index: every code 0..256 has an operation but the listed unused ones.
bool indexed(int code) {
    static const std::set<int> unused(MorvekCode::kEmptyCodes, MorvekCode::kEmptyCodes + MorvekCode::kEmptyCodeCount);
    return code >= 0 && code < MorvekCode::kCodeCount && !unused.count(code);
}

// The codes of this table whose operation marks "outputGeom" itself (seen after "execute0").
bool marksOutput(int code) { return code == MorvekCode::eStartSculpt || code == MorvekCode::eFinishSculpt; }

}  // namespace

// Codes -1, 257 and the 18 unused codes run nothing; every indexed code that the table holds runs.
// "execute" always leaves outputGeom, outputProxy and displayCbk dirty; "execute0" leaves
// outputProxy and displayCbk alone and outputGeom to the operation. The session codes 0-6 are in
// the table; the other indexed codes are checked once their groups enter them.
TEST_F(Protocol, EveryCodeWithEitherTrigger) {
    for (int c : {0, 1, 2, 3, 4, 5, 6}) EXPECT_TRUE(MorvekNode2::hasOperation(c)) << c;
    int held = 0;
    for (int code = -1; code <= MorvekCode::kCodeCount; ++code) {
        for (Id trigger : {aExecute, aExecute0}) {
            SCOPED_TRACE("code " + std::to_string(code) + (trigger == aExecute ? " execute" : " execute0"));
            cleanOutputs();
            // Without mix targets (a state read back by an earlier code may bring a set), so that
            // the mix-track codes meet tracks without curves.
            if (code == MorvekCode::eCreateMixTarget) {
                delete *n->MixTargetsRef();
                *n->MixTargetsRef() = nullptr;
            }
            ASSERT_TRUE(n->plug(aCommnad).setValue(code));
            // The mix-track codes fail the write for a track without a curve (the fresh node's), the
            // node file import for a file that is not there (param2 holds "error" by then), the
            // blend-shape import for a node that is not there and the displacement import without
            // a picture.
            const bool failsWrite = (code >= MorvekCode::eAddMixKey && code <= MorvekCode::eClearMixKeys) ||
                                    code == MorvekCode::eImportNodeFile || code == MorvekCode::eImportMixTargets ||
                                    code == MorvekCode::eImportDisplacement;
            const bool written = static_cast<bool>(n->plug(trigger).setValue(trigger == aExecute ? 88888 : 898));
            EXPECT_EQ(written, !failsWrite);
            if (failsWrite) continue;
            // These operations mark the display hand-off themselves (229 also through the switch it
            // writes, which the outputs depend on).
            const bool marksDisplay = code == MorvekCode::eCreateFlexorDelta || code == MorvekCode::eToggleMixTarget ||
                                      code == MorvekCode::eToggleMixTracks;
            if (trigger == aExecute) {
                EXPECT_TRUE(dirty(aOutputGeom) && dirty(aOutputProxy) && dirty(aDisplayCbk));
            } else {
                if (!marksDisplay) {
                    EXPECT_FALSE(dirty(aOutputProxy) || dirty(aDisplayCbk));
                }
                if (code >= 0 && code <= MorvekCode::eUndo) {
                    EXPECT_EQ(dirty(aOutputGeom), marksOutput(code));
                }
            }
        }
        MPlugArray affected;
        MorvekCodeCall call(affected);
        if (!indexed(code)) {
            EXPECT_FALSE(MorvekNode2::hasOperation(code)) << code;
            EXPECT_FALSE(n->runCode(code, call)) << code;
        } else if (MorvekNode2::hasOperation(code)) {
            ++held;
            EXPECT_TRUE(n->runCode(code, call)) << code;
        }
    }
    EXPECT_GE(held, 7);
}

// Writing any other plug never runs an operation, whatever "commnad" holds; a trigger without a
// new code repeats the last one.
TEST_F(Protocol, OnlyTriggersRunAndTheLastCodeRepeats) {
    n->plug(aCommnad).setValue(int(MorvekCode::eFinishSculptAndMark));
    n->plug(aParam0).setValue(5);
    n->plug(aParam1).setValue(2.0f);
    EXPECT_FALSE(n->IsMarked());
    n->plug(aExecute0).setValue(1);
    EXPECT_TRUE(n->IsMarked());
    n->ClearMark();
    n->plug(aExecute).setValue(1);
    EXPECT_TRUE(n->IsMarked());
    n->plug(aCommnad).setValue(int(MorvekCode::eClearMark));
    EXPECT_TRUE(n->IsMarked());
    n->plug(aExecute).setValue(7777);
    EXPECT_FALSE(n->IsMarked());
}
