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
#include "nodes/sculpt/MorvekJointNames.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "plugin/GraphWalks.h"
#include "plugin/SkinJoints.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKJointRBFdelta.h"

using namespace DorvantaSDK;

namespace {

const char* const kRule = "=================================================";

}  // namespace

int MorvekNode2::updatePartsHiglight() {
    LogStepIfOpen("MorvekNode2::updatePartsHiglight");
    KColorDelta* colors = GetColorDelta();
    if (!colors) return 0;
    colors->ClearColors();
    KPosePartsCollection* parts = GetPoseParts();
    if (!parts || parts->GetCount() == 0) return 0;
    if (KTextFile* log = GetLogFile()) {
        const std::string line = "num parts " + std::to_string(parts->GetCount());
        TimeLogStep(line.c_str(), log);
    }

    MObject skin;
    MObjectArray joints;
    if (!FindSkinCluster(thisMObject(), skin)) {
        MGlobal::displayError("MorvekNode: can not show Joint hightlight - no SkinCluster found");
    } else {
        MGlobal::executeCommand("polyOptions -global -colorShadedDisplay 1;");
        if (EnumJoints(skin, joints) < 1) {
            MGlobal::displayError("MorvekNode: can not show Joint hightlight - no Joints found");
        } else {
            const int render = getNumRenderSubdivLvls();
            if (render > 0) {
                const KSubdivCollection* levels = colors->GetSubdivCollection();
                const int current = levels ? levels->GetCurrentLevel() : 0;
                if (current != render) colors->SetLevel(render);
                colors->SetLevel(0);
            }
            for (int i = 0; i < parts->GetCount(); ++i) {
                KPoseParts* part = parts->GetPart(i);
                if (!part || !part->IsEnabled()) continue;
                if (!fillPartWeights(i)) break;
                KSubdivMesh* weights = part->GetWeightMesh();
                if (!weights) {
                    MGlobal::displayError("MorvekNode2: null mask.");
                    continue;
                }
                const int n = weights->GetLevelCount() - 1;
                const int count = weights->GetLevelVertCount(n);
                for (int v = 0; v < count; ++v) {
                    const KPoint3* p = weights->GetLevelVert(v, n);
                    const float w = p ? p->x : 0.0f;
                    if (i == 0) {
                        colors->SetColorAt(v, n, KPoint3(w, w, w));
                        colors->SetBaseColorAt(v, n, KPoint3(0.0f, 0.0f, 0.0f));
                        colors->SetAlphaAt(v, n, 1.0f);
                    } else {
                        colors->SetColorAt(v, n, colors->GetColorAt(v, n) + KPoint3(1.0f, 1.0f, 1.0f) * w);
                    }
                }
            }
        }
    }
    if (auto* hostColors = dynamic_cast<MKColorDelta*>(colors)) hostColors->SetSwitch(0);
    return 0;
}

void MorvekNode2::hidePartsHighlight() {
    if (KColorDelta* colors = GetColorDelta()) colors->ClearColors();
    MGlobal::executeCommand("polyOptions -global -colorShadedDisplay 0;");
}

bool ResolveDuplicateJointNames(std::vector<std::string>& names,
                                const std::function<std::string(int, const std::string&)>& rename) {
    const char* const dialog =
        "confirmDialog -title \"Dorvanta\" -message \"Morvek: found joints with duplicated names. You need to rename "
        "one of these joint to continue. Raname automatically?\" -button \"Yes\" -button \"No\" -defaultButton "
        "\"Yes\" -cancelButton \"No\" -dismissString \"No\"";
    bool refused = false;
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            if (i == j || names[i] != names[j]) continue;
            MString answer;
            MGlobal::executeCommand(dialog, answer);
            if (answer == "Yes") {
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

bool MorvekNode2::checkJointNames(KMorphTarget* target) { return MorvekRecordSkinJoints(thisMObject(), target); }
