// The abstract base node types every other type builds on: their attributes are the static
// attribute handles of MPxNode, MPxDeformerNode, MPxLocatorNode and MPxSurfaceShape.
#include "dg/BaseTypes.h"

#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnMessageAttribute.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MPxLocatorNode.h>
#include <reze/MPxSurfaceShape.h>
#include "dg/Graph.h"

namespace reze {

// Registers six base types, parents before the types derived from them, and tells which of them a
// plugin node of a given kind builds on. registerBaseTypes() passes along an initializer for four
// of the types; each creates its attributes with local function sets, keeps the handles in static
// members and then adds the top-level attributes with MPxNode::addAttribute(). Flags have to be
// set right after the create call they belong to, because a function set acts on the attribute it
// made last.
static MStatus initNode() {
    MFnMessageAttribute m;
    MFnNumericAttribute n;
    MPxNode::message = m.create("message", "msg");
    MPxNode::caching = n.create("caching", "cch", MFnNumericData::kBoolean, 0);
    MPxNode::state = n.create("nodeState", "nds", MFnNumericData::kShort, 0);
    MPxNode::isHistoricallyInteresting = n.create("isHistoricallyInteresting", "ihi", MFnNumericData::kByte, 2);
    for (MObject* a : {&MPxNode::message, &MPxNode::caching, &MPxNode::state, &MPxNode::isHistoricallyInteresting})
        MPxNode::addAttribute(*a);
    return MStatus::kSuccess;
}

static MStatus initGeometryFilter() {
    MFnTypedAttribute t;
    MFnNumericAttribute n;
    MFnCompoundAttribute c;
    MPxDeformerNode::inputGeom = t.create("inputGeometry", "ig", MFnData::kAny);
    // Applies to inputGeometry; from the next t.create() on, the same object edits outputGeometry
    // instead.
    t.setStorable(false);
    MPxDeformerNode::groupId = n.create("groupId", "gi", MFnNumericData::kLong, 0);
    MPxDeformerNode::input = c.create("input", "ip");
    // The children join before the compound is added to the type, as addChild() refuses attributes
    // that have an owner. Only the compound is then passed to addAttribute().
    c.addChild(MPxDeformerNode::inputGeom);
    c.addChild(MPxDeformerNode::groupId);
    c.setArray(true);
    c.setStorable(false);
    MPxDeformerNode::outputGeom = t.create("outputGeometry", "og", MFnData::kAny);
    t.setArray(true);
    t.setStorable(false);
    t.setWritable(false);
    MPxDeformerNode::envelope = n.create("envelope", "en", MFnNumericData::kFloat, 1.0);
    n.setKeyable(true);
    MPxDeformerNode::weights = n.create("weights", "w", MFnNumericData::kFloat, 1.0);
    // With weightList an array too, weights are addressed by two indices: an outer list element
    // and an entry within it.
    n.setArray(true);
    MPxDeformerNode::weightList = c.create("weightList", "wl");
    c.addChild(MPxDeformerNode::weights);
    c.setArray(true);
    for (MObject* a : {&MPxDeformerNode::input, &MPxDeformerNode::outputGeom, &MPxDeformerNode::envelope,
                       &MPxDeformerNode::weightList})
        MPxNode::addAttribute(*a);
    // Makes outputGeometry depend on the compounds and on their children, each named explicitly.
    // An input added to the deformer base needs a place in this list as well.
    for (MObject* a : {&MPxDeformerNode::input, &MPxDeformerNode::inputGeom, &MPxDeformerNode::groupId,
                       &MPxDeformerNode::envelope, &MPxDeformerNode::weightList, &MPxDeformerNode::weights})
        MPxNode::attributeAffects(*a, MPxDeformerNode::outputGeom);
    return MStatus::kSuccess;
}

static MStatus initDagNode() {
    MFnNumericAttribute n;
    MFnMessageAttribute m;
    MPxSurfaceShape::visibility = n.create("visibility", "v", MFnNumericData::kBoolean, 1);
    n.setKeyable(true);
    MPxSurfaceShape::intermediateObject = n.create("intermediateObject", "io", MFnNumericData::kBoolean, 0);
    MPxSurfaceShape::isTemplated = n.create("template", "tmp", MFnNumericData::kBoolean, 0);
    MPxSurfaceShape::instObjGroups = m.create("instObjGroups", "iog");
    m.setArray(true);
    // Both classes share one handle, so locators and surface shapes refer to the same attribute
    // rather than to two with equal names.
    MPxLocatorNode::visibility = MPxSurfaceShape::visibility;
    for (MObject* a : {&MPxSurfaceShape::visibility, &MPxSurfaceShape::intermediateObject,
                       &MPxSurfaceShape::isTemplated, &MPxSurfaceShape::instObjGroups})
        MPxNode::addAttribute(*a);
    return MStatus::kSuccess;
}

static MStatus initLocator() {
    MFnNumericAttribute n;
    MFnCompoundAttribute c;
    MPxLocatorNode::localPositionX = n.create("localPositionX", "lpx", MFnNumericData::kDouble, 0);
    MPxLocatorNode::localPositionY = n.create("localPositionY", "lpy", MFnNumericData::kDouble, 0);
    MPxLocatorNode::localPositionZ = n.create("localPositionZ", "lpz", MFnNumericData::kDouble, 0);
    // Built from three named doubles, which gives a k3Double with children localPositionX to
    // localPositionZ; the other triples here get numbered children such as localScale0.
    MPxLocatorNode::localPosition = n.create("localPosition", "lp", MPxLocatorNode::localPositionX,
                                             MPxLocatorNode::localPositionY, MPxLocatorNode::localPositionZ);
    MPxLocatorNode::worldPosition = n.create("worldPosition", "wp", MFnNumericData::k3Double, 0);
    n.setArray(true);
    n.setWritable(false);
    // The single 1.0 is given to all three components, so the default is a uniform scale of one.
    MPxLocatorNode::localScale = n.create("localScale", "los", MFnNumericData::k3Double, 1.0);
    MPxLocatorNode::underWorldObject = n.create("underWorldObject", "uwo", MFnNumericData::kBoolean, 0);
    for (MObject* a : {&MPxLocatorNode::localPosition, &MPxLocatorNode::worldPosition, &MPxLocatorNode::localScale,
                       &MPxLocatorNode::underWorldObject})
        MPxNode::addAttribute(*a);
    return MStatus::kSuccess;
}

// The order matters to whoever adds a type: each entry names its parent by a string registered
// further up. The shape and surfaceShape entries have no initializer and so add no attributes of
// their own.
void registerBaseTypes(Graph& g) {
    g.registerNodeType("node", 0, nullptr, initNode, MPxNode::kDependNode, MFn::kDependencyNode, "", nullptr);
    g.registerNodeType("geometryFilter", 0, nullptr, initGeometryFilter, MPxNode::kDeformerNode, MFn::kGeometryFilt,
                       "node", nullptr);
    g.registerNodeType("dagNode", 0, nullptr, initDagNode, MPxNode::kDependNode, MFn::kDagNode, "node", nullptr);
    g.nodeType("dagNode")->isDag = true;
    g.registerNodeType("shape", 0, nullptr, nullptr, MPxNode::kDependNode, MFn::kShape, "dagNode", nullptr);
    g.registerNodeType("locator", 0, nullptr, initLocator, MPxNode::kLocatorNode, MFn::kLocator, "shape", nullptr);
    g.registerNodeType("surfaceShape", 0, nullptr, nullptr, MPxNode::kSurfaceShape, MFn::kSurfaceShape, "shape", nullptr);
}

// Returns the base's name as registered above and writes the matching plugin API type. apiType is
// written on every path, so it must not be null.
const char* baseTypeFor(MPxNode::Type kind, MFn::Type* apiType) {
    switch (kind) {
    case MPxNode::kDeformerNode: *apiType = MFn::kPluginDeformerNode; return "geometryFilter";
    case MPxNode::kLocatorNode: *apiType = MFn::kPluginLocatorNode; return "locator";
    case MPxNode::kSurfaceShape: *apiType = MFn::kPluginShape; return "surfaceShape";
    // Kinds without a case of their own, kDependNode among them, build on the plain "node" type.
    default: *apiType = MFn::kPluginDependNode; return "node";
    }
}

}  // namespace reze
