// The node type's attribute set as the host reports it, checked row by row against the table,
// and the stored values kept through a save and reopen in both scene formats.
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>
#include <reze/MFnAttribute.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MObjectArray.h>
#include "nodes/sculpt/MorvekNode2Attr.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"

using namespace MorvekAttr;
using namespace sculpttest;

namespace {

bool isNumeric(Type t) {
    return t == Type::Int || t == Type::Float || t == Type::Double || t == Type::Bool || t == Type::Int2 ||
           t == Type::Float2 || t == Type::Float3;
}
int parts(Type t) { return t == Type::Float3 ? 3 : (t == Type::Int2 || t == Type::Float2) ? 2 : 1; }

MFnNumericData::Type numericType(Type t) {
    switch (t) {
    case Type::Int: return MFnNumericData::kInt;
    case Type::Float: return MFnNumericData::kFloat;
    case Type::Double: return MFnNumericData::kDouble;
    case Type::Bool: return MFnNumericData::kBoolean;
    case Type::Int2: return MFnNumericData::k2Int;
    case Type::Float2: return MFnNumericData::k2Float;
    default: return MFnNumericData::k3Float;
    }
}

// The type of an attribute as the host's queries describe it.
void expectType(const MObject& a, const Row& r) {
    switch (r.type) {
    case Type::Mesh: EXPECT_EQ(MFnTypedAttribute(a).attrType(), MFnData::kMesh); break;
    case Type::String: EXPECT_EQ(MFnTypedAttribute(a).attrType(), MFnData::kString); break;
    case Type::FloatMatrix: EXPECT_EQ(a.apiType(), MFn::kFloatMatrixAttribute); break;
    case Type::Time: EXPECT_EQ(a.apiType(), MFn::kTimeAttribute); break;
    case Type::CurveRamp: EXPECT_EQ(a.apiType(), MFn::kCompoundAttribute); break;
    case Type::Generic: EXPECT_EQ(a.apiType(), MFn::kGenericAttribute); break;
    case Type::BlindData: EXPECT_EQ(MFnTypedAttribute(a).pluginDataType().id(), 0x1029BEu); break;
    case Type::SurfaceCallback: EXPECT_EQ(MFnTypedAttribute(a).pluginDataType().id(), 0x1029C2u); break;
    case Type::StencilCallback: EXPECT_EQ(MFnTypedAttribute(a).pluginDataType().id(), 0x1029C3u); break;
    case Type::RefImageCallback: EXPECT_EQ(MFnTypedAttribute(a).pluginDataType().id(), 0x1029C4u); break;
    default: EXPECT_EQ(MFnNumericAttribute(a).unitType(), numericType(r.type));
    }
}

std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    std::string word;
    while (in >> word) v.push_back(word == "true" ? 1.0 : word == "false" ? 0.0 : std::stod(word));
    return v;
}

// What getAttr answers, every part of a compound value.
std::vector<double> getAttr(reze::testing::HostSession& s, const std::string& plug) {
    std::vector<std::string> words;
    EXPECT_TRUE(s.melArray("getAttr " + plug, words)) << plug << "\n" << s.lastError();
    std::string all;
    for (const std::string& w : words) all += w + " ";
    return numbers(all);
}

// The plug of a row that holds its value: element 0 of an array.
std::string valuePlug(const Row& r, const std::string& node = "n") {
    return node + "." + r.longName + ((r.flags & kArray) ? "[0]" : "");
}

// A value other than the row's default, as setAttr arguments.
std::string changedValue(const Row& r) {
    const double v = r.type == Type::Bool ? (r.deflt == 0.0 ? 1.0 : 0.0)
                     : (r.type == Type::Int || r.type == Type::Int2) ? r.deflt + 3.0
                                                                     : r.deflt + 0.25;
    std::string one;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    for (int i = 0; i < parts(r.type); ++i) one += std::string(i ? " " : "") + buf;
    return one;
}

}  // namespace

// Every attribute in the table's order with its names, type, flags and default, and every
// declared dependency, as the host's attribute queries and getAttr answer them.
TEST_F(LoadedNode, EveryAttributeMatchesItsRow) {
    MFnDependencyNode fn(obj("n"));
    std::vector<std::string> order;
    for (unsigned int i = 0; i < fn.attributeCount(); ++i) {
        MObject a = fn.attribute(i);
        if (MFnAttribute(a).parent().isNull()) order.push_back(MFnAttribute(a).name().asChar());
    }
    ASSERT_GE(order.size(), static_cast<size_t>(kAttrCount));
    const size_t first = order.size() - kAttrCount;   // the host's own attributes come first
    for (const Row& r : kRows) EXPECT_EQ(order[first + r.id], r.longName);
    EXPECT_EQ(order[first], "inputGeom");
    EXPECT_EQ(order.back(), "dynMaskAzm");

    int dependencies = 0;
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.longName);
        MObject a = fn.attribute(r.longName);
        ASSERT_FALSE(a.isNull());
        MFnAttribute fa(a);
        EXPECT_EQ(fa.shortName(), r.shortName);
        EXPECT_EQ(fa.isStorable(), r.stored);
        EXPECT_EQ(fa.isKeyable(), (r.flags & kKeyable) != 0);
        EXPECT_EQ(fa.isArray(), (r.flags & kArray) != 0 || r.type == Type::CurveRamp);   // a ramp is a list of entries
        EXPECT_EQ(fa.disconnectBehavior() == MFnAttribute::kDelete, (r.flags & kDeleteOnDisconnect) != 0);
        expectType(a, r);
        if (r.type == Type::CurveRamp) {
            // The ramp shows; its children do not.
            EXPECT_FALSE(fa.isHidden());
            MFnCompoundAttribute ramp(a);
            ASSERT_GT(ramp.numChildren(), 0u);
            for (unsigned int c = 0; c < ramp.numChildren(); ++c) EXPECT_TRUE(MFnAttribute(ramp.child(c)).isHidden());
        } else {
            EXPECT_TRUE(fa.isHidden());
        }
        if (isNumeric(r.type)) {
            const std::vector<double> got = getAttr(s, valuePlug(r));
            ASSERT_EQ(got.size(), static_cast<size_t>(parts(r.type)));
            for (double v : got) EXPECT_NEAR(v, r.deflt, 1e-6);
        }
        MObjectArray affected;
        fn.getAffectedAttributes(a, affected);
        std::set<std::string> got, expected;
        for (unsigned int i = 0; i < affected.length(); ++i) got.insert(MFnAttribute(affected[i]).name().asChar());
        for (size_t i = 0; i < kAffectsCount; ++i)
            if (kAffects[i].when == r.id) expected.insert(kRows[kAffects[i].affected].longName);
        EXPECT_EQ(got, expected);
        dependencies += static_cast<int>(got.size());
    }
    EXPECT_EQ(dependencies, 49);
    EXPECT_EQ(run("getAttr n.inTime"), "0");
}

// "param2" takes a mesh, a string, a point array and a pair of floats.
TEST_F(LoadedNode, Param2AcceptsItsFourDataTypes) {
    MFnAttribute fa(MFnDependencyNode(obj("n")).attribute("param2"));
    EXPECT_TRUE(fa.accepts(MFnData::kMesh));
    EXPECT_TRUE(fa.accepts(MFnData::kString));
    EXPECT_TRUE(fa.accepts(MFnData::kPointArray));
    EXPECT_TRUE(fa.accepts(MFnData::kNumeric));
    EXPECT_FALSE(fa.accepts(MFnData::kIntArray));
    run("setAttr n.param2 -type \"string\" \"joint1\"");
    EXPECT_EQ(run("getAttr n.param2"), "joint1");
    run("setAttr n.param2 -type float2 0.25 0.5");
    EXPECT_EQ(getAttr(s, "n.param2"), (std::vector<double>{0.25, 0.5}));
}

// Each stored value, changed from its default, comes back after a save and reopen in both scene
// formats; each value that is not stored comes back at its default.
TEST_F(LoadedNode, SaveAndReopenKeepEveryStoredValue) {
    for (const char* ext : {".rza", ".rzb"}) {
        SCOPED_TRACE(ext);
        run("file -f -new");
        run("createNode MorvekND -n n");
        for (const Row& r : kRows) {
            if (isNumeric(r.type)) run("setAttr " + valuePlug(r) + " " + changedValue(r));
            if (r.type == Type::String)
                run("setAttr n." + std::string(r.longName) + " -type \"string\" \"v_" + r.longName + "\"");
        }
        run("setAttr n.toolSize[3] 0.75");
        const std::string path = shelltest::tempDir() + "/sculpt_node_attrs" + ext;
        run("file -rename \"" + path + "\"");
        run("file -save");
        run("file -f -new");
        run("file -f -open \"" + path + "\"");
        for (const Row& r : kRows) {
            SCOPED_TRACE(r.longName);
            // The scene callbacks stamp the version at the save and send the restore after the open.
            const std::string name = r.longName;
            if (name == "versionInt" || name == "commnad" || name == "execute") {
                EXPECT_EQ(run("getAttr n." + name), name == "versionInt" ? "6527" : name == "commnad" ? "29" : "1");
                continue;
            }
            if (name == "versionStr") {
                EXPECT_EQ(run("getAttr n.versionStr"), "v 6.5.27");
                continue;
            }
            // The restore sets the render levels to 0 and gives an empty per-mode array its
            // defaults (0.1 for the first modes of the paint pressure).
            if (name == "numRenderSubdivLvls" || name == "paintPressMult") {
                const std::vector<double> got = getAttr(s, valuePlug(r));
                ASSERT_EQ(got.size(), 1u);
                EXPECT_NEAR(got[0], name == "numRenderSubdivLvls" ? 0.0 : 0.1, 1e-6);
                continue;
            }
            if (isNumeric(r.type)) {
                const std::vector<double> want = numbers(r.stored ? changedValue(r) : std::string());
                const std::vector<double> got = getAttr(s, valuePlug(r));
                ASSERT_EQ(got.size(), static_cast<size_t>(parts(r.type)));
                for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], r.stored ? want[i] : r.deflt, 1e-6);
            }
            if (r.type == Type::String) {
                EXPECT_EQ(run("getAttr n." + std::string(r.longName)), std::string("v_") + r.longName);
            }
        }
        EXPECT_EQ(run("getAttr n.toolSize[3]"), "0.75");
        std::remove(path.c_str());
    }
}

// The track arrays are keyed by element, and an element goes away with its broken connection.
TEST_F(LoadedNode, TrackElementsAreKeyedAndLeaveWithTheirConnection) {
    run("setKeyframe -t 1 -v 0.5 n.mixTracks[1]");
    run("setKeyframe -t 5 -v 1 n.mixTracks[1]");
    EXPECT_EQ(run("currentTime 5; getAttr n.mixTracks[1]"), "1");
    run("createNode transform -n driver");
    for (const char* a : {"subTracks", "groupTracks", "toolSize"}) {
        SCOPED_TRACE(a);
        const std::string element = std::string("n.") + a + "[4]";
        run("connectAttr driver.translateX " + element);
        EXPECT_EQ(run("getAttr -size n." + std::string(a)), "1");
        run("disconnectAttr driver.translateX " + element);
        EXPECT_EQ(run("getAttr -size n." + std::string(a)), "0");
    }
}
