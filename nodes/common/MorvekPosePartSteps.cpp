// Pose-part steps shared by both node classes: the RBF delta and part weights, the parts and joint
// highlights in the vertex colours, and the part selected in the user interface.
#include "nodes/common/MorvekPosePartSteps.h"

#include <algorithm>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MObjectArray.h>
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/foundation/KSubdivMeshI.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeQueries.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKJointRBF.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

namespace {

void showError(const char* prefix, const char* text) { MGlobal::displayError(MString(prefix) + text); }

// Makes `level` the colour delta's current level, then level 0, as the highlight paints from the
// base up; nothing for a level below 1.
void startAtBaseLevel(KColorDelta& colors, int level) {
    if (level < 1) return;
    const KSubdivCollection* levels = colors.GetSubdivCollection();
    // SetLevel is skipped when the level is already current; without a subdivision collection
    // there is no telling, so it is called.
    if (!levels || levels->GetCurrentLevel() != level) colors.SetLevel(level);
    colors.SetLevel(0);
}

// A highlight is a display over the user's painted colours: the first one shown keeps a copy of
// them, which the node's content stores while it shows.
void coverPaint(KNode& node, KColorDelta& colors) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    // The test for an existing copy matters: a second highlight shown over the first would
    // otherwise store highlight colours as the user's paint. A node that is not an MKNode has no
    // place for a copy and gets none.
    if (engine && !engine->PaintUnderHighlightRef()) engine->PaintUnderHighlightRef().reset(new KColorDelta(&node, colors));
}

int currentColorLevel(const KColorDelta& colors) {
    const KSubdivCollection* levels = colors.GetSubdivCollection();
    return levels ? levels->GetCurrentLevel() : 0;
}

}  // namespace

MStringArray MorvekListItems(const MString& text) {
    MStringArray items;
    text.split(',', items);
    // Callers compare items with whole node names, so in "hip, knee" the blank before "knee" would
    // keep it from matching.
    for (unsigned int i = 0; i < items.length(); ++i) TrimLeadingSpaces(items[i]);
    return items;
}

// Builds the delta on first need and puts it into the node's own slot, so later calls find it
// there and need no skin cluster lookup.
KJointRBFdelta* MorvekPoseRbfDelta(KNode& node, const MObject& self, const char* prefix) {
    if (!node.GetRbfDelta()) {
        MObject skin;
        if (!FindSkinCluster(self, skin)) {
            showError(prefix, "skin cluster is not connected.");
            return nullptr;
        }
        *node.RbfDeltaRef() = new MKJointRBFdelta(skin, &node);
    }
    if (!node.GetRbfDelta()) showError(prefix, "can not compute mask, null PSD.");
    return node.GetRbfDelta();
}

// True does not promise a weight mesh: a missing part and a node without a delta mesh also answer
// true. Callers therefore test GetWeightMesh afterwards. Weights that are already there are kept,
// not computed again.
bool MorvekFillPartWeights(KNode& node, const MObject& self, int index, const char* prefix) {
    KPosePartsCollection* parts = node.GetPoseParts();
    KPoseParts* part = parts ? parts->GetPart(index) : nullptr;
    if (!part || part->GetWeightMesh()) return true;
    KJointRBFdelta* rbf = MorvekPoseRbfDelta(node, self, prefix);
    if (!rbf) return false;
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    if (!deltaMesh) return true;
    // The part needs its mesh before FillWeights, which writes into it.
    part->SetWeightMesh(deltaMesh);
    std::vector<KJointRBF*> joints;
    for (int k = 0; k < rbf->GetJointCount(); ++k) joints.push_back(rbf->GetJoint(k));
    // Levels count from 0, so with three levels the finest one is 2.
    part->FillWeights(joints, deltaMesh->GetLevelCount() - 1);
    return true;
}

bool MorvekSubtractPartFromOthers(KNode& node, const MObject& self, int s, const char* prefix) {
    KPosePartsCollection* parts = node.GetPoseParts();
    if (!parts || !parts->GetPart(s) || !MorvekFillPartWeights(node, self, s, prefix)) return false;
    const KSubdivMesh* selected = parts->GetPart(s)->GetWeightMesh();
    for (int j = 0; j < parts->GetCount() && selected; ++j) {
        // Missing weights are filled before they are scaled; a part filled later would hold its
        // full weights and miss the subtraction. A part whose weights can not be had is left out
        // and the others still go on.
        if (j == s || !parts->GetPart(j) || !MorvekFillPartWeights(node, self, j, prefix)) continue;
        KSubdivMesh* other = parts->GetPart(j)->GetWeightMesh();
        if (!other) continue;
        const int top = selected->GetLevelCount() - 1;
        // The smaller count bounds the loop, so a vertex that one of the two meshes lacks is not
        // touched.
        const int n = std::min(selected->GetLevelVertCount(top), other->GetLevelVertCount(top));
        for (int k = 0; k < n; ++k) {
            const KPoint3* ws = selected->GetLevelVert(k, top);
            KPoint3* wj = other->GetLevelVert(k, top);
            // The weight sits in x; y and z are set to 0. With 0.8 here and 0.25 in the selected
            // part the result is 0.8 * 0.75 = 0.6, and where the selected part has 1 it is 0. Each
            // call scales again: a second one would turn 0.6 into 0.45.
            if (ws && wj) *wj = KPoint3(wj->x * (1.0f - ws->x), 0.0f, 0.0f);
        }
    }
    return true;
}

void MorvekPaintPartsHighlight(KNode& node, const MObject& self, const char* prefix, bool opaque) {
    KColorDelta* colors = node.GetColorDelta();
    if (!colors) return;
    // A node without pose parts has no highlight to show: the artist's colours show.
    KPosePartsCollection* parts = node.GetPoseParts();
    if (!parts || parts->GetCount() == 0) {
        MorvekUncoverPaint(node);
        return;
    }
    // The copy must be taken before ClearColors, or it would hold the cleared colours instead of
    // the user's.
    coverPaint(node, *colors);
    colors->ClearColors();
    if (KTextFile* log = GetLogFile()) {
        const std::string line = "num parts " + std::to_string(parts->GetCount());
        TimeLogStep(line.c_str(), log);
    }

    MObject skin;
    MObjectArray joints;
    if (!FindSkinCluster(self, skin)) {
        MGlobal::displayError("MorvekNode: can not show Joint hightlight - no SkinCluster found");
    } else {
        MGlobal::executeCommand("polyOptions -global -colorShadedDisplay 1;");
        if (EnumJoints(skin, joints) < 1) {
            MGlobal::displayError("MorvekNode: can not show Joint hightlight - no Joints found");
        } else {
            // The level setup comes before the loop, since the colours below are written by
            // explicit level and vertex.
            startAtBaseLevel(*colors, node.getNumRenderSubdivLvls());
            for (int i = 0; i < parts->GetCount(); ++i) {
                KPoseParts* part = parts->GetPart(i);
                if (!part || !part->IsEnabled()) continue;
                // Ends the loop instead of skipping one part, because the failure comes from the
                // node's RBF delta and not from this part; going on would repeat the error for
                // each unfilled one.
                if (!MorvekFillPartWeights(node, self, i, prefix)) break;
                KSubdivMesh* weights = part->GetWeightMesh();
                if (!weights) {
                    showError(prefix, "null mask.");
                    continue;
                }
                const int n = weights->GetLevelCount() - 1;
                const int count = weights->GetLevelVertCount(n);
                for (int v = 0; v < count; ++v) {
                    const KPoint3* p = weights->GetLevelVert(v, n);
                    const float w = p ? p->x : 0.0f;
                    // Goes by the place in the list, not by the first enabled part: with part 0
                    // disabled the others add onto the store cleared above. Weights 0.25 and 0.5
                    // on a vertex show as grey 0.75; the sum is not limited here, so 0.7 and 0.6
                    // give 1.3.
                    if (i == 0) {
                        colors->SetColorAt(v, n, KPoint3(w, w, w));
                        colors->SetBaseColorAt(v, n, KPoint3(0.0f, 0.0f, 0.0f));
                        if (opaque) colors->SetAlphaAt(v, n, 1.0f);
                    } else {
                        colors->SetColorAt(v, n, colors->GetColorAt(v, n) + KPoint3(1.0f, 1.0f, 1.0f) * w);
                    }
                }
            }
        }
    }
    if (auto* hostColors = dynamic_cast<MKColorDelta*>(colors)) hostColors->SetSwitch(0);
}

bool MorvekUncoverPaint(KNode& node) {
    auto* engine = dynamic_cast<MKNode*>(&node);
    if (!engine || !engine->PaintUnderHighlightRef()) return false;
    // Moving the copy out empties the node's slot, which marks the highlight as ended and lets the
    // next one take a new copy. The old copy goes when this function returns, also when the
    // colours could not be taken back.
    std::unique_ptr<KColorDelta> painted = std::move(engine->PaintUnderHighlightRef());
    KColorDelta* colors = node.GetColorDelta();
    if (colors && !colors->TakePaintOf(*painted))
        MGlobal::displayWarning(
            "Morvek: the painted colours under the highlight can not come back: the node's levels changed while it "
            "showed.");
    return true;
}

void MorvekHidePartsHighlight(KNode& node) {
    // The answer is ignored on purpose of order: the display is switched off below whether or not
    // a highlight was showing.
    MorvekUncoverPaint(node);
    MGlobal::executeCommand("polyOptions -global -colorShadedDisplay 0;");
}

bool MorvekShowJointHighlight(KNode& node, const MObject& self, const MString& list, bool refuseCountMismatch) {
    const MStringArray names = MorvekListItems(list);
    // An empty list leaves before anything changes, neither the colours nor the display setting.
    if (names.length() == 0) return false;
    KColorDelta* colors = node.GetColorDelta();
    if (!colors) {
        MGlobal::displayError("MorvekNode: can not show Joint hightlight - ColoDelta is NULL");
        return false;
    }
    MObject skin;
    if (!FindSkinCluster(self, skin)) {
        MGlobal::displayError("MorvekNode: can not show Joint hightlight - no SkinCluster found");
        return false;
    }
    MGlobal::executeCommand("polyOptions -global -colorShadedDisplay 1;");
    MObjectArray joints;
    const int jointCount = EnumJoints(skin, joints);
    if (jointCount < 1) {
        MGlobal::displayError("MorvekNode: can not show Joint hightlight - no Joints found");
        return false;
    }
    // Comes after the checks for skin cluster and joints, so an early return above leaves the
    // painted colours in place and no copy behind.
    coverPaint(node, *colors);
    const int render = node.getNumRenderSubdivLvls();
    startAtBaseLevel(*colors, render);
    const KPoint3 black(0.0f, 0.0f, 0.0f);
    for (unsigned int k = 0; k < names.length(); ++k)
        for (unsigned int j = 0; j < joints.length(); ++j) {
            // Names are compared whole, and a name that no joint carries is passed over without a
            // message.
            if (MFnDependencyNode(joints[j]).name() != names[k]) continue;
            // A temporary built just to read the joint's weights; it is not stored in the node's
            // RBF delta.
            MKJointRBF rbf(&node, joints[j], skin, jointCount);
            int n = colors->GetVertCount(0);
            const int weights = static_cast<int>(rbf.baseWeights.size());
            // With 100 base vertices and 90 weights, the strict caller gets the error and the next
            // joint is tried; the other caller paints the first 90 vertices.
            if (weights != n) {
                if (refuseCountMismatch) {
                    MGlobal::displayError("MorvekNode: can not show Joint hightlight - vertex count mismatch");
                    continue;
                }
                n = std::min(n, weights);
            }
            // Base colours are set over the whole current level, whose vertex count may differ
            // from n, so vertices without a weight are blackened too.
            const int current = colors->GetVertCount(currentColorLevel(*colors));
            for (int i = 0; i < current; ++i) colors->SetBaseColor(i, black);
            for (int i = 0; i < n; ++i) {
                const float w = rbf.baseWeights[static_cast<size_t>(i)];
                // The first name replaces the colour and later names add to it: for "hip, knee"
                // with weights 0.5 and 0.25 a vertex ends at 0.75 in all three channels.
                const KPoint3 c = k == 0 ? KPoint3(w, w, w) : colors->GetColor(i) + KPoint3(w, w, w);
                colors->SetColor(i, c);
            }
        }
    // The weights were painted at the base level, so they are propagated before the render level
    // becomes current. The base colours are blackened again because the loop above covered just
    // the level current then. A render level the colour store does not have is left out.
    if (render >= 1 && render < colors->GetLevelCount()) {
        colors->Propagate();
        colors->SetLevel(render);
        for (int i = 0; i < colors->GetVertCount(render); ++i) colors->SetBaseColor(i, black);
    }
    return true;
}

// Asks the cheap questions about the node first and the user interface last, so the script command
// runs only when there are parts to choose from.
int MorvekSelectedPosePart(KNode& node, const char* prefix) {
    KMorphDelta* delta = node.GetMorphDelta();
    KSubdivMeshI* mesh = delta ? delta->GetMesh() : nullptr;
    if (mesh && mesh->IsComposite()) {
        MGlobal::displayWarning(MString(prefix) + "this operation is not supported yet for mesh compositions,");
        MGlobal::displayWarning("            exit sculpt mode and try again.");
        return -1;
    }
    KPosePartsCollection* parts = node.GetPoseParts();
    if (!parts) {
        showError(prefix, "no pose parts collection.");
        return -1;
    }
    if (parts->GetCount() == 0) {
        MGlobal::displayWarning(MString(prefix) + "no pose parts present.");
        return -1;
    }
    int s = -1;
    MIntArray answer;
    // s stays -1 when the command fails or answers with an empty list, and both end in the same
    // warning. Of several selected parts the first is used.
    if (MGlobal::executeCommand("MorvekGetSelectedPoseParts", answer, false, false) && answer.length() > 0)
        s = answer[0];
    if (s < 0) {
        MGlobal::displayWarning(MString(prefix) + "none of parts are selected.");
        return -1;
    }
    // The index comes from the user interface, which may not match the node's list, so it is
    // looked up before callers rely on it.
    if (!parts->GetPart(s)) {
        showError(prefix, "null pose parts.");
        return -1;
    }
    return s;
}
