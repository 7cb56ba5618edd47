// The legacy node type's attribute set as the host reports it, row by row against the table, with
// its dependencies; the texts of failed additions; and the stored values kept through a save.
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>
#include <reze/MFnAttribute.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MObjectArray.h>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace MorvekLegacyAttr;
using namespace legacytest;
using reze::testing::Line;

namespace {

// Values of a numeric row: how many parts, and the host's numeric type.
struct NumericKind {
    Type type;
    int parts;
    MFnNumericData::Type host;
};
const NumericKind kNumeric[] = {
    {Type::Int, 1, MFnNumericData::kInt},       {Type::Float, 1, MFnNumericData::kFloat},
    {Type::Double, 1, MFnNumericData::kDouble}, {Type::Bool, 1, MFnNumericData::kBoolean},
    {Type::Int2, 2, MFnNumericData::k2Int},     {Type::Float2, 2, MFnNumericData::k2Float},
    {Type::Float3, 3, MFnNumericData::k3Float},
};
const NumericKind* numeric(Type t) {
    for (const NumericKind& k : kNumeric)
        if (k.type == t) return &k;
    return nullptr;
}

std::vector<double> values(reze::testing::HostSession& s, const std::string& plug) {
    std::vector<std::string> words;
    EXPECT_TRUE(s.melArray("getAttr " + plug, words)) << plug << "\n" << s.lastError();
    std::vector<double> v;
    for (const std::string& w : words) {
        std::istringstream in(w);
        std::string part;
        while (in >> part) v.push_back(part == "true" ? 1.0 : part == "false" ? 0.0 : std::stod(part));
    }
    return v;
}

std::string valuePlug(const Row& r) { return std::string("n.") + r.longName + ((r.flags & kArray) ? "[0]" : ""); }

std::set<std::string> names(const MObjectArray& attributes) {
    std::set<std::string> out;
    for (unsigned int i = 0; i < attributes.length(); ++i) out.insert(MFnAttribute(attributes[i]).name().asChar());
    return out;
}

}  // namespace

// Every attribute in the order of addition after the deformer's own, with its names, kind, flags
// and default, and the 25 declared dependencies.
TEST_F(LoadedNode, EveryAttributeMatchesItsRow) {
    MFnDependencyNode fn(obj("n"));
    std::vector<std::string> order;
    for (unsigned int i = 0; i < fn.attributeCount(); ++i) {
        MObject a = fn.attribute(i);
        if (MFnAttribute(a).parent().isNull()) order.push_back(MFnAttribute(a).name().asChar());
    }
    ASSERT_GE(order.size(), static_cast<size_t>(kAttrCount));
    const size_t first = order.size() - kAttrCount;
    for (const Row& r : kRows) EXPECT_EQ(order[first + r.id], r.longName);
    // param2 before param3, disconnectedGeom after textureOpac, numRenderSubdivLvls last but one of its run.
    EXPECT_EQ(order[first + aParam3 - 1], "param2");
    EXPECT_EQ(order[first + aDisconnectedGeom - 1], "textureOpac");
    EXPECT_EQ(order.back(), "dynMaskAzm");

    size_t dependencies = 0;
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.longName);
        MObject a = fn.attribute(r.longName);
        ASSERT_FALSE(a.isNull());
        MFnAttribute fa(a);
        EXPECT_EQ(fa.shortName(), r.shortName);
        EXPECT_EQ(fa.isStorable(), r.stored);
        EXPECT_EQ(fa.isKeyable(), (r.flags & kKeyable) != 0);
        EXPECT_EQ(fa.isArray(), (r.flags & kArray) != 0 || r.type == Type::CurveRamp);
        EXPECT_EQ(fa.disconnectBehavior() == MFnAttribute::kDelete, (r.flags & kDeleteOnDisconnect) != 0);
        if (r.type == Type::CurveRamp) {
            EXPECT_FALSE(fa.isHidden());
            MFnCompoundAttribute ramp(a);
            ASSERT_GT(ramp.numChildren(), 0u);
            for (unsigned int c = 0; c < ramp.numChildren(); ++c) EXPECT_TRUE(MFnAttribute(ramp.child(c)).isHidden());
        } else {
            EXPECT_TRUE(fa.isHidden());
        }
        if (const NumericKind* k = numeric(r.type)) {
            EXPECT_EQ(MFnNumericAttribute(a).unitType(), k->host);
            const std::vector<double> got = values(s, valuePlug(r));
            ASSERT_EQ(got.size(), static_cast<size_t>(k->parts));
            for (double v : got) EXPECT_NEAR(v, r.deflt, 1e-6);
        }
        if (r.type == Type::DoubleMatrix) {
            EXPECT_EQ(a.apiType(), MFn::kMatrixAttribute);
        } else if (r.type == Type::String || r.type == Type::Mesh) {
            EXPECT_EQ(MFnTypedAttribute(a).attrType(), r.type == Type::String ? MFnData::kString : MFnData::kMesh);
        }

        MObjectArray affected;
        fn.getAffectedAttributes(a, affected);
        std::set<std::string> expected;
        for (size_t i = 0; i < kAffectsCount; ++i)
            if (kAffects[i].when == r.id)
                expected.insert(kAffects[i].affected == kOutputGeom ? "outputGeometry"
                                                                    : kRows[kAffects[i].affected].longName);
        EXPECT_EQ(names(affected), expected);
        dependencies += expected.size();
    }
    EXPECT_EQ(dependencies, 25u);
    // The time input, the brush matrices and the data plugs are of their own kinds.
    EXPECT_EQ(fn.attribute("inTime").apiType(), MFn::kTimeAttribute);
    EXPECT_EQ(fn.attribute("param2").apiType(), MFn::kGenericAttribute);
    EXPECT_EQ(MFnTypedAttribute(fn.attribute("blindData")).pluginDataType().id(), 0x1029BEu);
    EXPECT_EQ(MFnTypedAttribute(fn.attribute("displayCbk")).pluginDataType().id(), 0x1029C2u);
}

// The dependencies as a user meets them: execute dirties outputGeom and displayCbk, execute0
// nothing; brush dirties its four outputs.
TEST_F(LoadedNode, DependenciesOfTheProtocolAndStrokePlugs) {
    MFnDependencyNode fn(obj("n"));
    auto affected = [&](const char* name) {
        MObjectArray a;
        fn.getAffectedAttributes(fn.attribute(name), a);
        return names(a);
    };
    EXPECT_EQ(affected("execute"), (std::set<std::string>{"outputGeometry", "displayCbk"}));
    EXPECT_TRUE(affected("execute0").empty());
    EXPECT_EQ(affected("brush"), (std::set<std::string>{"outputGeometry", "displayCbk", "showTextures", "textureOpac"}));
    EXPECT_EQ(affected("mixTracks"), (std::set<std::string>{"outputGeometry", "displayCbk"}));
    EXPECT_TRUE(affected("subTracks").empty());
}

// param2 takes a mesh, a string, a point array or a pair of floats, nothing else.
TEST_F(LoadedNode, Param2AcceptsItsFourKinds) {
    MFnAttribute fa(MFnDependencyNode(obj("n")).attribute("param2"));
    EXPECT_TRUE(fa.accepts(MFnData::kMesh));
    EXPECT_TRUE(fa.accepts(MFnData::kString));
    EXPECT_TRUE(fa.accepts(MFnData::kPointArray));
    EXPECT_TRUE(fa.accepts(MFnData::kNumeric));
    EXPECT_FALSE(fa.accepts(MFnData::kIntArray));
}

// Outside a registration every addition fails: the initialiser goes on to the end, shows each
// row's own text in the order of addition, and answers the status of the last one.
TEST_F(Registered, EveryFailedAdditionShowsItsText) {
    s.clearJournal();
    EXPECT_FALSE(MorvekNode::initialize());
    const std::vector<std::string> errors = s.lines(Line::kError);
    ASSERT_EQ(errors.size(), static_cast<size_t>(kAttrCount));
    for (const Row& r : kRows) EXPECT_NE(errors[r.id].find(r.addFailure), std::string::npos) << errors[r.id];
    // The texts end as they were written: a line feed, a full stop, or nothing.
    struct Case {
        Id id;
        const char* text;
    };
    const Case cases[] = {
        {aInTime, "MorvekNode: can not add time attribute\n"},
        {aParam3, "MorvekNode: can not add param3 attribute."},
        {aWrapUVs, "MorvekNode: can not add wrapUVs attribute"},
        {aUVchannel, "MorvekNode: can not add UVchannel attribute"},
        {aMixTargSpace, "MorvekNode: can not blend targets space attribute."},
        {aDisconnectedGeom, "MorvekNode: can not add disconnectedCbk attribute\n"},
        {aProjectiveConstrain, "MorvekNode: can not add rojectiveConsrtain attribute\n"},
        {aDynMaskAzm, "MorvekNode: can not add dynMaskAzm attribute."},
    };
    for (const Case& c : cases) EXPECT_STREQ(kRows[c.id].addFailure, c.text);
    // The node type registered before is untouched: a new node still has every attribute.
    run("createNode Morvek -n after");
    EXPECT_FALSE(MFnDependencyNode(obj("after")).attribute("dynMaskAzm").isNull());
}

// A saved scene holds the stored values and never the protocol, link and data plugs.
TEST_F(LoadedNode, ASavedSceneKeepsStoredValuesOnly) {
    run("setAttr n.symmetrySnapRadius 3.5; setAttr n.blendTarg 4; setAttr n.param0 9; setAttr n.commnad 7;"
        "setAttr n.porjEditMush 1; setAttr n.poseWeightsBlurIter 12; setAttr n.toolSize[2] 0.75;"
        "setAttr n.paintPressMult[2] 0.75; setAttr -type \"string\" n.bakeNormalFile \"normals.png\"");
    const std::string path = shelltest::tempDir() + "/legacy_attrs.rza";
    run("file -rename \"" + path + "\"; file -save; file -f -new; file -f -open \"" + path + "\"");
    EXPECT_EQ(run("getAttr n.symmetrySnapRadius"), "3.5");
    EXPECT_EQ(run("getAttr n.blendTarg"), "4");
    EXPECT_EQ(run("getAttr n.bakeNormalFile"), "normals.png");
    EXPECT_EQ(run("getAttr n.toolSize[2]"), "0.75");
    EXPECT_EQ(run("getAttr -size n.paintPressMult"), "0");
    EXPECT_EQ(run("getAttr n.param0"), "0");
    EXPECT_EQ(run("getAttr n.porjEditMush"), "0");
    EXPECT_EQ(run("getAttr n.poseWeightsBlurIter"), "100");
    std::remove(path.c_str());
}
