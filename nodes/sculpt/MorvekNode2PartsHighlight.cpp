// The pose-parts highlight of the sculpt node: each vertex's part weight painted into the vertex
// colours under the host's coloured shaded display, taken away again; and the skin joints given to
// a target once no two of them share a name (the user may let the node rename one of a pair).
#include <functional>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "core/foundation/KLog.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekPosePartSteps.h"
#include "nodes/common/MorvekJointNames.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKJointRBFdelta.h"

using namespace DorvantaSDK;

namespace {

// Frames both reports below, the rename notice and the refusal error, so each shows up as one
// block in the script output.
const char* const kRule = "=================================================";

}  // namespace

int MorvekNode2::updatePartsHiglight() {
    LogStepIfOpen("MorvekNode2::updatePartsHiglight");
    // The result is 0 whatever the painting step did, so a caller learns nothing from it.
    MorvekPaintPartsHighlight(*this, thisMObject(), "MorvekNode2: ", true);
    return 0;
}

void MorvekNode2::hidePartsHighlight() { MorvekHidePartsHighlight(*this); }

// Compares every ordered pair, so a clash left in place at (0,1) is met again at (1,0) and the
// user is asked a second time. Returns true only if no clash was refused; an empty or
// duplicate-free list gives true without a dialog.
bool ResolveDuplicateJointNames(std::vector<std::string>& names,
                                const std::function<std::string(int, const std::string&)>& rename) {
    const char* const dialog =
        "confirmDialog -title \"Dorvanta\" -message \"Morvek: found joints with duplicated names. You need to rename "
        "one of these joint to continue. Raname automatically?\" -button \"Yes\" -button \"No\" -defaultButton "
        "\"Yes\" -cancelButton \"No\" -dismissString \"No\"";
    // Once set it stays set: later renames of other pairs do not turn the answer back to true.
    bool refused = false;
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            // The names are read afresh on each step, so a rename made earlier in the loops
            // already counts for the pairs that follow.
            if (i == j || names[i] != names[j]) continue;
            MString answer;
            MGlobal::executeCommand(dialog, answer);
            if (answer == "Yes") {
                // The second of the pair is renamed and the list takes the name that rename
                // returns, which may differ from the one asked for. With "arm" at 0 and 3 the
                // request is "arm_0to3"; names[0] keeps "arm", which is why the notice below can
                // still print the old name from it.
                names[j] = rename(j, names[i] + "_" + std::to_string(i) + "to" + std::to_string(j));
                MGlobal::displayInfo(kRule);
                MGlobal::displayInfo("Morvek: found joints with duplicated names:");
                MGlobal::displayInfo(("One of " + names[i] + " was renamed to " + names[j]).c_str());
                MGlobal::displayInfo("You need to rename one of these joint to continue.");
                MGlobal::displayInfo(kRule);
            } else {
                refused = true;
                MGlobal::displayError(kRule);
                MGlobal::displayError("Morvek: found joints with duplicated names:");
                MGlobal::displayError(
                    ("#" + std::to_string(i) + " and #" + std::to_string(j) + " name: " + names[j]).c_str());
                MGlobal::displayError("You need to rename one of these joint to continue.");
                MGlobal::displayError(kRule);
            }
        }
    return !refused;
}

// CheckJointNames stops on false before it relinks the pose blend, while CreatePose stores its
// pose whatever the answer.
bool MorvekNode2::checkJointNames(KMorphTarget* target) { return MorvekRecordSkinJoints(thisMObject(), target); }
