// The engine's settings getters of the legacy node. The node answers the engine's interface with
// the sculpt node's rules: its getter table is the sculpt node's, each attribute taken by its long
// name from this node's set, except for the settings this node has no attribute for (answered as
// constants) and "useColorAsStencil", which only this node reads. The getters themselves are the
// ones both nodes share (nodes/common/MorvekNodeGetters.inc) and the few below.
#include <array>
#include <cstring>
#include "core/engine/KMeshObject.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "reze/gl/GLFunctions.h"
#include "nodes/common/MorvekGetterTable.h"
#include "nodes/common/MorvekPoseSteps.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/MKPreferences.h"

using namespace MorvekLegacyAttr;
using S = MorvekSetting;

namespace {

int legacyAttribute(int sculptAttribute) {
    if (sculptAttribute == kNoAttribute) return kNoAttribute;
    const char* name = MorvekAttr::kRows[sculptAttribute].longName;
    for (const Row& r : kRows)
        if (std::strcmp(r.longName, name) == 0) return r.id;
    return kNoAttribute;
}

// The settings the sculpt node reads from attributes this node does not have. The mix-target
// space is read from "mixTargSpace", as the sculpt node reads it: the mix targets are made in that
// space, and their evaluation turns through frames only the targets of the space it answers (at 0
// their weight tracks played nothing and every evaluation emptied a loaded mix target).
const S kConstantZero[] = {S::underNorm,    S::underTangs, S::underSkin,      S::underSkinSolid, S::underVect,
                           S::poseUseCache, S::objSmIt,    S::groupsJointsOn, S::mixJointsOn};

std::array<MorvekGetterRow, kMorvekSettingCount> buildRows() {
    std::array<MorvekGetterRow, kMorvekSettingCount> rows;
    const MorvekGetterRow* sculpt = MorvekNode2::getterRows();
    for (int i = 0; i < kMorvekSettingCount; ++i) {
        rows[i] = sculpt[i];
        rows[i].attribute = legacyAttribute(sculpt[i].attribute);
    }
    for (S s : kConstantZero) rows[static_cast<int>(s)] = {s, kNoAttribute, 0.0, MorvekGetterRule::kConstant, 1.0f, nullptr};
    rows[static_cast<int>(S::useColorAsStencil)] = {S::useColorAsStencil, aUseColorAsStencil, 0.0,
                                                     MorvekGetterRule::kPlain, 1.0f, nullptr};
    return rows;
}

const std::array<MorvekGetterRow, kMorvekSettingCount>& getterTable() {
    static const std::array<MorvekGetterRow, kMorvekSettingCount> rows = buildRows();
    return rows;
}

// The tool size is the node's own setting, read by the sculpt tool.
const MorvekGetterRow kToolSizeRow = {S::sculptMode, aToolSize, 1.0, MorvekGetterRule::kModeElement, 1.0f, "toolSize"};

}  // namespace

const MorvekGetterRow* MorvekNode::getterRows() { return getterTable().data(); }

MorvekGetterReader MorvekNode::settings() const {
    return MorvekGetterReader(thisMObject(), s_attrs, getterRows(), "MorvekNode: ");
}

#define MORVEK_GETTER_NODE MorvekNode
#include "nodes/common/MorvekNodeGetters.inc"
#undef MORVEK_GETTER_NODE

float MorvekNode::getToolSize() { return settings().toolSize(kToolSizeRow, getSculptMode(false)); }
void MorvekNode::setToolSize(float value, int index) {
    settings().writeModeElement(kToolSizeRow, index == -1 ? getSculptMode(false) : index, value);
}

float MorvekNode::getMixTracks(int index) {
    return settings().mixTrack(S::mixTracks, index, mixWeightMemory, kMixWeights, kNoMixWeight);
}

bool MorvekNode::getUseColorAsStencil() { return settings().readBool(S::useColorAsStencil); }
bool MorvekNode::getProjectiveTilingFit2() { return settings().readBool(S::projectiveTilingFit2); }
float MorvekNode::getObjectOpacity() { return settings().readFloat(S::objectOpacity); }
bool MorvekNode::getUseShaders() { return settings().readBool(S::useShaders) && GLFunctionsReady(); }
int MorvekNode::getShadowFilter() { return settings().readInt(S::shadowFilter); }
bool MorvekNode::getReservedFlag() { return false; }

// The falloff constants stay those of the host engine base.
bool MorvekNode::getUseFalloffCurve() { return MKNode::getUseFalloffCurve(); }
float MorvekNode::getFalloffRimValue() { return MKNode::getFalloffRimValue(); }
float MorvekNode::getFalloffCenterValue() { return MKNode::getFalloffCenterValue(); }
float MorvekNode::getFalloffExtra1() { return MKNode::getFalloffExtra1(); }
float MorvekNode::getFalloffExtra2() { return MKNode::getFalloffExtra2(); }
bool MorvekNode::getUseFalloff2Curve() { return MKNode::getUseFalloff2Curve(); }
float MorvekNode::getFalloff2RimValue() { return MKNode::getFalloff2RimValue(); }
float MorvekNode::getFalloff2CenterValue() { return MKNode::getFalloff2CenterValue(); }
float MorvekNode::getFalloff2Extra1() { return MKNode::getFalloff2Extra1(); }
float MorvekNode::getFalloff2Extra2() { return MKNode::getFalloff2Extra2(); }
