// The legacy node type's attribute set as the host reports it, row by row against the table, with
// its dependencies; the texts of failed additions; the stored values kept through a save; and the
// table itself against the documented attribute set.
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>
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
    // The key that numeric() searches by. A type may appear in one entry only, because the first
    // match is the one returned.
    Type type;
    // How many numbers getAttr must answer for one plug of this type, such as 2 for an Int2 like
    // bakeTexSize. The row's single default is compared with every one of them.
    int parts;
    // What the host must report as the attribute's unit type. It is a separate field because the
    // table's own Type values and the host's enumeration are unrelated and have to be matched by
    // hand.
    MFnNumericData::Type host;
};
// Only types listed here have their unit type and default checked against the host. A new numeric
// Type needs an entry, or its rows pass through the host test without either check. Times,
// matrices, strings, ramps and data plugs are left out on purpose, since they have no plain number
// to compare.
const NumericKind kNumeric[] = {
    {Type::Int, 1, MFnNumericData::kInt},       {Type::Float, 1, MFnNumericData::kFloat},
    {Type::Double, 1, MFnNumericData::kDouble}, {Type::Bool, 1, MFnNumericData::kBoolean},
    {Type::Int2, 2, MFnNumericData::k2Int},     {Type::Float2, 2, MFnNumericData::k2Float},
    {Type::Float3, 3, MFnNumericData::k3Float},
};
// The null answer is not an error: it tells the caller that the row is not numeric and that the
// value checks do not apply. The pointer refers to the static array, so it stays valid for the
// whole run.
const NumericKind* numeric(Type t) {
    for (const NumericKind& k : kNumeric)
        if (k.type == t) return &k;
    return nullptr;
}

// Reads a plug through the script layer, so it sees the value as a user would and not through the
// attribute's own default. Booleans come back as 1 or 0, which lets a Bool row with default 1 be
// compared like any other number. A word that is neither a boolean nor a number makes std::stod
// throw, which fails the test.
std::vector<double> values(reze::testing::HostSession& s, const std::string& plug) {
    std::vector<std::string> words;
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so only
    // compile in functions returning void. After a failed read, the caller's check on the number
    // of values is what stops the test.
    EXPECT_TRUE(s.melArray("getAttr " + plug, words)) << plug << "\n" << s.lastError();
    std::vector<double> v;
    // Splitting each word again at white space gives the same result whether the host answers a
    // pair as two words or as one. Both "512", "512" and "512 512" end as two values of 512.
    for (const std::string& w : words) {
        std::istringstream in(w);
        std::string part;
        while (in >> part) v.push_back(part == "true" ? 1.0 : part == "false" ? 0.0 : std::stod(part));
    }
    return v;
}

// An array plug has no single value of its own, so element 0 stands for the default: the toolSize
// row gives "n.toolSize[0]", expected to read 0.1. The inner parentheses are needed because +
// binds tighter than the conditional operator.
std::string valuePlug(const Row& r) { return std::string("n.") + r.longName + ((r.flags & kArray) ? "[0]" : ""); }

// Gathers long names into a set, so comparisons do not depend on the order in which the host lists
// the attributes, and an attribute listed twice counts once.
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
    // Only top-level attributes are kept. The children of compounds, such as those of the falloff
    // ramps, are attributes of the node too, and counting them would shift every position after
    // them away from the row ids.
    for (unsigned int i = 0; i < fn.attributeCount(); ++i) {
        MObject a = fn.attribute(i);
        if (MFnAttribute(a).parent().isNull()) order.push_back(MFnAttribute(a).name().asChar());
    }
    // Fatal, because the subtraction that follows is unsigned: with fewer attributes than rows it
    // would wrap round to a huge number and the lookups would read outside the vector.
    ASSERT_GE(order.size(), static_cast<size_t>(kAttrCount));
    // The deformer's inherited attributes come first, so the node's own are the last kAttrCount
    // entries. With 170 rows and, say, 180 top-level attributes, first is 10 and the row with id 0
    // is expected at position 10.
    const size_t first = order.size() - kAttrCount;
    // A row's id doubles as its position in the order of addition, which is why it can be added to
    // first directly. Moving a row therefore means moving its id as well.
    for (const Row& r : kRows) EXPECT_EQ(order[first + r.id], r.longName);
    // param2 before param3, disconnectedGeom after textureOpac, numRenderSubdivLvls last but one of its run.
    EXPECT_EQ(order[first + aParam3 - 1], "param2");
    // Position and creation number part here. The attribute disconnectedGeom has number 41 but is
    // added after number 57, so its id is 56 and textureOpac holds 55. The names are written out
    // so that these places are pinned without going through the table.
    EXPECT_EQ(order[first + aDisconnectedGeom - 1], "textureOpac");
    // Since first is counted from the end, a further attribute added after the table's rows would
    // push every lookup along by one. This check names the expected last one outright.
    EXPECT_EQ(order.back(), "dynMaskAzm");

    // Summed over all rows, to compare the total with a fixed number once the loop is done.
    size_t dependencies = 0;
    for (const Row& r : kRows) {
        // The same statements run for every row, so the trace adds the attribute's long name to a
        // failure message; without it the message would not tell which row is wrong.
        SCOPED_TRACE(r.longName);
        MObject a = fn.attribute(r.longName);
        // Fatal, since every function set below is attached to this object and could say nothing
        // useful about a null one. The rows after it are then not checked either.
        ASSERT_FALSE(a.isNull());
        MFnAttribute fa(a);
        EXPECT_EQ(fa.shortName(), r.shortName);
        EXPECT_EQ(fa.isStorable(), r.stored);
        EXPECT_EQ(fa.isKeyable(), (r.flags & kKeyable) != 0);
        // A curve ramp is an array in the host although its row carries no kArray flag: being an
        // array belongs to the ramp kind itself. The row's flag describes only the attributes that
        // the table asks to be arrays.
        EXPECT_EQ(fa.isArray(), (r.flags & kArray) != 0 || r.type == Type::CurveRamp);
        // Compared as a yes or no. A row with the flag must delete its element on disconnection,
        // and a row without it may have whatever other behaviour the host gives it.
        EXPECT_EQ(fa.disconnectBehavior() == MFnAttribute::kDelete, (r.flags & kDeleteOnDisconnect) != 0);
        // Ramps are the exception to the rule that the node's attributes are hidden. The ramp
        // itself stays visible and its children are hidden instead, so a change to how rows are
        // hidden has to treat the two cases apart.
        if (r.type == Type::CurveRamp) {
            EXPECT_FALSE(fa.isHidden());
            MFnCompoundAttribute ramp(a);
            // Without this a ramp with no children would pass, because the loop over them would
            // run zero times.
            ASSERT_GT(ramp.numChildren(), 0u);
            for (unsigned int c = 0; c < ramp.numChildren(); ++c) EXPECT_TRUE(MFnAttribute(ramp.child(c)).isHidden());
        } else {
            EXPECT_TRUE(fa.isHidden());
        }
        // The pointer is null for the kinds that are not in kNumeric, and the whole block is then
        // skipped, including the read of the plug.
        if (const NumericKind* k = numeric(r.type)) {
            EXPECT_EQ(MFnNumericAttribute(a).unitType(), k->host);
            // This is the value the node holds now, not the default recorded in the attribute. It
            // equals the default only while nothing has set these plugs, so the fixture must leave
            // the numeric attributes alone.
            const std::vector<double> got = values(s, valuePlug(r));
            // Fatal, so that an empty or short answer cannot pass by leaving the loop below with
            // nothing, or too little, to compare.
            ASSERT_EQ(got.size(), static_cast<size_t>(k->parts));
            // The tolerance leaves room for single precision: 4.7 kept as a float is about
            // 4.6999998, which is 1.9e-7 away from the double in the table. For a pair or triple
            // each part must equal the one default, so bakeTexSize has to read 512 twice.
            for (double v : got) EXPECT_NEAR(v, r.deflt, 1e-6);
        }
        // Kinds without a number are checked by the host's attribute class or data type. Time,
        // generic and plug-in data rows match neither branch; several of them are looked up by
        // name after the loop.
        if (r.type == Type::DoubleMatrix) {
            EXPECT_EQ(a.apiType(), MFn::kMatrixAttribute);
        } else if (r.type == Type::String || r.type == Type::Mesh) {
            EXPECT_EQ(MFnTypedAttribute(a).attrType(), r.type == Type::String ? MFnData::kString : MFnData::kMesh);
        }

        MObjectArray affected;
        // Asks for the attributes that this one affects, meaning those made dirty when it changes,
        // and not for those it depends on.
        fn.getAffectedAttributes(a, affected);
        // The expected names come from the entries of kAffects whose source is this row.
        // kOutputGeom needs its own case because the output array belongs to the deformer base and
        // so has no row to take a name from; the host knows it as "outputGeometry".
        std::set<std::string> expected;
        for (size_t i = 0; i < kAffectsCount; ++i)
            if (kAffects[i].when == r.id)
                expected.insert(kAffects[i].affected == kOutputGeom ? "outputGeometry"
                                                                    : kRows[kAffects[i].affected].longName);
        // Equality of sets works both ways: a declared dependency that the host does not report
        // fails, and so does one the host reports but the table does not declare. For most rows
        // both sides are empty.
        EXPECT_EQ(names(affected), expected);
        // Counts the distinct targets of a row, so a pair entered twice in kAffects adds only one
        // and the total comes out short of the number of entries.
        dependencies += expected.size();
    }
    // Guards against the table and the host shrinking together. The comparison in the loop would
    // still agree if an entry were dropped from kAffects and hence from the host, but this number
    // would not.
    EXPECT_EQ(dependencies, 25u);
    // The time input, the brush matrices and the data plugs are of their own kinds.
    EXPECT_EQ(fn.attribute("inTime").apiType(), MFn::kTimeAttribute);
    EXPECT_EQ(fn.attribute("param2").apiType(), MFn::kGenericAttribute);
    // The ids are written as numbers and not taken from the data classes, so changing a class's id
    // shows up here. The host uses such an id to find the data type again, for instance when a
    // saved scene is opened.
    EXPECT_EQ(MFnTypedAttribute(fn.attribute("blindData")).pluginDataType().id(), 0x1029BEu);
    EXPECT_EQ(MFnTypedAttribute(fn.attribute("displayCbk")).pluginDataType().id(), 0x1029C2u);
}

// The dependencies as a user meets them: execute dirties outputGeom and displayCbk, execute0
// nothing; brush dirties its four outputs.
TEST_F(LoadedNode, DependenciesOfTheProtocolAndStrokePlugs) {
    MFnDependencyNode fn(obj("n"));
    // Looks the attribute up by name and leaves kAffects out of it, so the expectations below are
    // independent of the table that the other test builds its own from.
    auto affected = [&](const char* name) {
        MObjectArray a;
        fn.getAffectedAttributes(fn.attribute(name), a);
        return names(a);
    };
    // Being a set comparison, this also proves that execute affects nothing beyond the two names
    // given.
    EXPECT_EQ(affected("execute"), (std::set<std::string>{"outputGeometry", "displayCbk"}));
    EXPECT_TRUE(affected("execute0").empty());
    EXPECT_EQ(affected("brush"), (std::set<std::string>{"outputGeometry", "displayCbk", "showTextures", "textureOpac"}));
    EXPECT_EQ(affected("mixTracks"), (std::set<std::string>{"outputGeometry", "displayCbk"}));
    // Keyable like mixTracks, yet with no declared dependency: a change to a subTracks element
    // does not by itself dirty the outputs through the attribute declarations.
    EXPECT_TRUE(affected("subTracks").empty());
}

// param2 takes a mesh, a string, a point array or a pair of floats, nothing else.
TEST_F(LoadedNode, Param2AcceptsItsFourKinds) {
    MFnAttribute fa(MFnDependencyNode(obj("n")).attribute("param2"));
    EXPECT_TRUE(fa.accepts(MFnData::kMesh));
    EXPECT_TRUE(fa.accepts(MFnData::kString));
    EXPECT_TRUE(fa.accepts(MFnData::kPointArray));
    // This asks about numeric data as a kind. It does not show that a pair of floats in particular
    // is the form taken.
    EXPECT_TRUE(fa.accepts(MFnData::kNumeric));
    // One refusal is needed to give the acceptances meaning, since an attribute that took anything
    // would pass all of them.
    EXPECT_FALSE(fa.accepts(MFnData::kIntArray));
}

// Outside a registration every addition fails: the initialiser goes on to the end, shows each
// row's own text in the order of addition, and answers the status of the last one.
TEST_F(Registered, EveryFailedAdditionShowsItsText) {
    // Registering the type may already have written to the journal. It has to be empty here
    // because the errors are later indexed by row id, and one earlier error would shift them all.
    s.clearJournal();
    EXPECT_FALSE(MorvekNode::initialize());
    const std::vector<std::string> errors = s.lines(Line::kError);
    // Exactly one error for each row and none besides, so the declarations of dependencies must
    // stay silent even though their attributes were not added. Fatal, because it also keeps
    // errors[r.id] within the vector.
    ASSERT_EQ(errors.size(), static_cast<size_t>(kAttrCount));
    // Searched for and not compared whole, so the journal may put something round the text. The
    // text's own ending still counts: where a row's text closes with a line feed, the line feed
    // must be found too.
    for (const Row& r : kRows) EXPECT_NE(errors[r.id].find(r.addFailure), std::string::npos) << errors[r.id];
    // The texts end as they were written: a line feed, a full stop, or nothing.
    struct Case {
        // Used as an index into kRows, which works because the rows stand in id order.
        Id id;
        const char* text;
    };
    // Chosen for their endings and for wordings that do not follow the attribute's name, such as
    // the one for disconnectedGeom, which speaks of disconnectedCbk. They are compared exactly, so
    // tidying a text in the table fails here.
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
    // The attribute dynMaskAzm is the last one added, so finding it on a new node shows that the
    // registered list still reaches its end.
    EXPECT_FALSE(MFnDependencyNode(obj("after")).attribute("dynMaskAzm").isNull());
}

// A saved scene holds the stored values and never the protocol, link and data plugs.
TEST_F(LoadedNode, ASavedSceneKeepsStoredValuesOnly) {
    // Every value differs from its default, or reading it back would prove nothing:
    // symmetrySnapRadius goes from 10 to 3.5 and poseWeightsBlurIter from 100 to 12. Stored and
    // unstored plugs are mixed, with one array of each sort.
    run("setAttr n.symmetrySnapRadius 3.5; setAttr n.blendTarg 4; setAttr n.param0 9; setAttr n.commnad 7;"
        "setAttr n.porjEditMush 1; setAttr n.poseWeightsBlurIter 12; setAttr n.toolSize[2] 0.75;"
        "setAttr n.paintPressMult[2] 0.75; setAttr -type \"string\" n.bakeNormalFile \"normals.png\"");
    const std::string path = shelltest::tempDir() + "/legacy_attrs.rza";
    // The new scene in between discards the node, so what is read afterwards can only come from
    // the file. Any object handle taken before this is stale, which is why the checks go by name.
    run("file -rename \"" + path + "\"; file -save; file -f -new; file -f -open \"" + path + "\"");
    EXPECT_EQ(run("getAttr n.symmetrySnapRadius"), "3.5");
    EXPECT_EQ(run("getAttr n.blendTarg"), "4");
    EXPECT_EQ(run("getAttr n.bakeNormalFile"), "normals.png");
    // Only element 2 was ever set, so this also shows that an array element comes back under its
    // own index and is not packed down to 0.
    EXPECT_EQ(run("getAttr n.toolSize[2]"), "0.75");
    // The size is asked for and not the element's value: zero shows that no element at all was
    // written for an array that is not stored.
    EXPECT_EQ(run("getAttr -size n.paintPressMult"), "0");
    EXPECT_EQ(run("getAttr n.param0"), "0");
    EXPECT_EQ(run("getAttr n.porjEditMush"), "0");
    EXPECT_EQ(run("getAttr n.poseWeightsBlurIter"), "12");
    // The checks above do not stop the test when they fail, so a wrong value still lets the
    // temporary scene be removed.
    std::remove(path.c_str());
}

namespace {

// The attribute set as documented, in the order of creation: number, names, kind, default (each
// part of a pair or triple), stored, the row flags, and the text shown when adding it fails.
struct Documented {
    // Counts from 1 without gaps, so the entry with number n stands at index n - 1. The comparison
    // with kRows relies on this to find an entry from its place in kAdditionOrder.
    int number;
    const char* longName;
    const char* shortName;
    Type type;
    // Kinds that have no number as their default, such as strings, matrices, ramps and data plugs,
    // carry 0. The table must say 0 for them as well, because the comparison covers every row
    // whatever its type.
    double deflt;
    bool stored;
    // Only kArray, kKeyable and kDeleteOnDisconnect are used here; the comparison masks the
    // table's flags down to these three.
    unsigned flags;
    // Kept to the letter, including spelling and ending, since it is compared as a whole string
    // with the table's text.
    const char* addFailure;
};
using T = Type;
// Written out by hand apart from kRows, so an attribute cannot change without both being edited. A
// new one needs an entry here under the next number, that number at its place in kAdditionOrder,
// and the matching row in kRows. Names keep their spelling, as in "commnad" or "dynMaksGamma":
// scripts set plugs by these names, and saved scenes hold the stored ones under them.
const Documented kDocumented[] = {
    {1, "inTime", "it", T::Time, 0, false, 0, "MorvekNode: can not add time attribute\n"},
    {2, "brush", "br", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add brush attribute\n"},
    {3, "worldToObj", "w2o", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add worldToObj attribute\n"},
    {4, "brushadj", "brj", T::DoubleMatrix, 0, false, 0, "MorvekNode: can not add brush adjustment attribute\n"},
    {5, "sculptMode", "sm", T::Int, 0, false, 0, "MorvekNode: can not add sculptMode attribute\n"},
    {6, "lastSculptMode1", "lm1", T::Int, -1, true, 0, "MorvekNode: can not add lastSculptMode1 attribute\n"},
    {7, "lastSculptMode2", "lm2", T::Int, -1, true, 0, "MorvekNode: can not add lastSculptMode2 attribute\n"},
    {8, "pushPullMode", "ppm", T::Int, 2, false, 0, "MorvekNode: can not add pushPullMode attribute\n"},
    {9, "paintPressMult", "pmu", T::Float, 1.0, false, kArray, "MorvekNode: can not add paintPressMult attribute\n"},
    {10, "toolSize", "tsz", T::Float, 0.1, true, kArray|kDeleteOnDisconnect, "MorvekNode: can not add ToolSize attribute\n"},
    {11, "accumulate", "acc", T::Bool, 0, false, 0, "MorvekNode: can not add accumulate attribute\n"},
    {12, "symmetry", "sym", T::Int, 4, false, 0, "MorvekNode: can not add symmetry attribute\n"},
    {13, "fullRecEval", "fre", T::Bool, 1, true, 0, "MorvekNode: can not add fullRecEval attribute\n"},
    {14, "useFalloff", "useFl", T::Bool, 1, false, 0, "MorvekNode: can not add useFalloff attribute\n"},
    {15, "falloff", "fl", T::CurveRamp, 0, true, 0, "MorvekNode: can not add Falloff attribute\n"},
    {16, "useFalloff2", "uF2", T::Bool, 1, false, 0, "MorvekNode: can not add useFalloff2 attribute\n"},
    {17, "falloff2", "fl2", T::CurveRamp, 0, true, 0, "MorvekNode: can not add falloff2 attribute\n"},
    {18, "startX", "stX", T::Float, 0.0, false, 0, "MorvekNode: can not add startX attribute\n"},
    {19, "startY", "stY", T::Float, 0.0, false, 0, "MorvekNode: can not add startY attribute\n"},
    {20, "startZ", "stZ", T::Float, 0.0, false, 0, "MorvekNode: can not add startZ attribute\n"},
    {21, "screenx", "scx", T::Float, 0.0, false, 0, "MorvekNode: can not add screenX attribute\n"},
    {22, "screeny", "scy", T::Float, 0.0, false, 0, "MorvekNode: can not add screenY attribute\n"},
    {23, "blendTarg", "bt", T::Int, 0, true, 0, "MorvekNode: can not add blend target attribute\n"},
    {24, "blendSpace", "bs", T::Int, 2, true, 0, "MorvekNode: can not add BlendSpace attribute\n"},
    {25, "csSpace", "cs", T::Int, 1, true, 0, "MorvekNode: can not add CS Space attribute\n"},
    {26, "psdSpace", "pss", T::Int, 1, true, 0, "MorvekNode: can not add PSD Space attribute\n"},
    {27, "commnad", "cm", T::Int, 0, false, 0, "MorvekNode: can not add command attribute\n"},
    {28, "param0", "p0", T::Int, 0, false, 0, "MorvekNode: can not add param0 attribute\n"},
    {29, "param1", "p1", T::Float, 0.0, false, 0, "MorvekNode: can not add param1 attribute\n"},
    {30, "param3", "p3", T::Float, 0.0, false, 0, "MorvekNode: can not add param3 attribute."},
    {31, "param2", "p2", T::Generic, 0, false, 0, "MorvekNode: can not add param2 attribute\n"},
    {32, "execute", "ex", T::Int, 0, false, 0, "MorvekNode: can not add execute attribute."},
    {33, "execute0", "ex0", T::Int, 0, false, 0, "MorvekNode: can not add execute0 attribute."},
    {34, "lead", "le", T::Int, 0, false, 0, "MorvekNode: can not add lead attribute."},
    {35, "followers", "fo", T::Int, 0, false, 0, "MorvekNode: can not add followers attribute."},
    {36, "multiSculpt", "ms", T::Bool, 0, true, 0, "MorvekNode: can not add multi-sculpt attribute."},
    {37, "blindData", "bd", T::BlindData, 0, true, 0, "MorvekNode: can not add blind data attribute\n"},
    {38, "displayCbk", "dcb", T::SurfaceCallback, 0, false, 0, "MorvekNode: can not add displayCbk attribute\n"},
    {39, "stencilCbk", "scb", T::StencilCallback, 0, false, 0, "MorvekNode: can not add sctencilCbk attribute\n"},
    {40, "refimageCbk", "rcb", T::RefImageCallback, 0, false, 0, "MorvekNode: can not add refimageCbk attribute\n"},
    {41, "disconnectedGeom", "disg", T::Mesh, 0, false, 0, "MorvekNode: can not add disconnectedCbk attribute\n"},
    {42, "displayMode", "dimo", T::Int, 3, true, 0, "MorvekNode: can not add displayMode attribute\n"},
    {43, "useShaders", "glsl", T::Bool, 1, true, 0, "MorvekNode: can not add useShader attribute."},
    {44, "useShadow", "shdw", T::Bool, 0, true, kArray, "MorvekNode: can not add useShadow attribute\n"},
    {45, "shadowFilter", "shfl", T::Int, 7, true, 0, "MorvekNode: can not add shadowFilter attribute\n"},
    {46, "shadowAzm", "shaz", T::Int, 27, true, 0, "MorvekNode: can not add shadowAzm attribute\n"},
    {47, "shadowAlt", "shal", T::Int, -142, true, 0, "MorvekNode: can not add shadowAlt attribute\n"},
    {48, "useSpecular", "spec", T::Bool, 1, true, 0, "MorvekNode: can not add useSpeculars attribute\n"},
    {49, "specularStren", "spst", T::Float, 0.45, true, 0, "MorvekNode: can not add specularStren attribute\n"},
    {50, "useDiffuse", "diff", T::Bool, 1, true, 0, "MorvekNode: can not add useDiffuse attribute\n"},
    {51, "cullBackface", "cull", T::Bool, 1, true, 0, "MorvekNode: can not add cullBackface attribute\n"},
    {52, "objectOpacity", "oo", T::Float, 1.0, true, 0, "MorvekNode: can not add objOpacity attribute\n"},
    {53, "useSSAO", "ssao", T::Bool, 1, true, kArray, "MorvekNode: can not add useSSAO attribute."},
    {54, "SSAOradius", "ssar", T::Float, 0.007, true, 0, "MorvekNode: can not add SSAOradius attribute."},
    {55, "SSAOsamples", "sssa", T::Int, 20, true, 0, "MorvekNode: can not add SSAOsamples attribute."},
    {56, "showTextures", "shtx", T::Bool, 0, true, 0, "MorvekNode: can not add ShowTextures attribute."},
    {57, "textureOpac", "txop", T::Float, 1.0, true, 0, "MorvekNode: can not add TextureOpac attribute."},
    {58, "subTracks", "st", T::Int, 2, true, kArray|kKeyable|kDeleteOnDisconnect, "MorvekNode: can not add sub tracks attribute\n"},
    {59, "poseJointsOn", "pjo", T::Bool, 1, true, 0, "MorvekNode: can not add PoseJointsOn attribute."},
    {60, "hiActiveParts", "hiap", T::Bool, 1, true, 0, "MorvekNode: can not add HiActiveParts attribute."},
    {61, "rbfExponent", "exp", T::Float, 4.7, true, 0, "MorvekNode: can not add PoseRbfExp attribute."},
    {62, "rbfScale", "scl", T::Float, 1.0, true, 0, "MorvekNode: can not add PoseRbfScale attribute."},
    {63, "flexorJointsOn", "fjo", T::Bool, 1, true, 0, "MorvekNode: can not add FlexorJointsOn attribute."},
    {64, "liveRbfUpdate", "live", T::Int, 0, true, 0, "MorvekNode: can not add liveRbfMode attribute."},
    {65, "poseWeightsBlurIter", "pwbi", T::Int, 100, true, 0, "MorvekNode: can not add PoseWeightsBlurIterations attribute."},
    {66, "poseAnimMethod", "poam", T::Int, 1, true, 0, "MorvekNode: can not add poseAnimMethod attribute."},
    {67, "poseAnimOn", "poao", T::Int, 1, true, 0, "MorvekNode: can not add poseAnimOn attribute."},
    {68, "groupAnimOn", "grao", T::Int, 1, true, 0, "MorvekNode: can not add groupAnimOn attribute."},
    {69, "posesActive", "poac", T::Int, 0, true, 0, "MorvekNode: can not add posesActive attribute."},
    {70, "groupsActive", "grac", T::Int, 0, true, 0, "MorvekNode: can not add groupsActive attribute."},
    {71, "mixActive", "miac", T::Int, 0, true, 0, "MorvekNode: can not add mixActive attribute."},
    {72, "rezeActive", "maac", T::Int, 0, true, 0, "MorvekNode: can not add rezeActive attribute."},
    {73, "groupTracks", "gt", T::Double, 0.001, true, kArray|kKeyable|kDeleteOnDisconnect, "MorvekNode: can not add group tracks attribute."},
    {74, "mixTracks", "mt", T::Float, 1.0, true, kArray|kKeyable|kDeleteOnDisconnect, "MorvekNode: can not add blend tracks attribute."},
    {75, "mixTargSpace", "mts", T::Int, 2, true, 0, "MorvekNode: can not blend targets space attribute."},
    {76, "mixTargComp", "mtc", T::Bool, 1, true, 0, "MorvekNode: can not blend targets compensation attribute."},
    {77, "mixTracksOn", "mto", T::Bool, 1, true, 0, "MorvekNode: can not add blend shapes On/Off attribute."},
    {78, "mixAutokey", "mak", T::Bool, 0, true, 0, "MorvekNode: can not addcblend shapes autokey attribute."},
    {79, "csAutokey", "cak", T::Bool, 0, true, 0, "MorvekNode: can not add CS autokey attribute."},
    {80, "neutralize", "neu", T::Bool, 0, true, 0, "MorvekNode: can not add Neutralize attribute."},
    {81, "wrapUVs", "wuv", T::Bool, 0, true, 0, "MorvekNode: can not add wrapUVs attribute"},
    {82, "UVchannel", "uv", T::Int, 0, true, 0, "MorvekNode: can not add UVchannel attribute"},
    {83, "versionInt", "vi", T::Int, 0, true, 0, "MorvekNode: can not add version integer attribute\n"},
    {84, "versionStr", "vs", T::String, 0, true, 0, "MorvekNode: can not add version string attribute\n"},
    {85, "rayPosX", "rpx", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosX attribute\n"},
    {86, "rayPosY", "rpy", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosY attribute\n"},
    {87, "rayPosZ", "rpz", T::Float, 0.0, true, 0, "MorvekNode: can not add rayPosZ attribute\n"},
    {88, "rayDirX", "rdx", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirX attribute\n"},
    {89, "rayDirY", "rdy", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirY attribute\n"},
    {90, "rayDirZ", "rdz", T::Float, 0.0, true, 0, "MorvekNode: can not add rayDirZ attribute\n"},
    {91, "usePatterns", "upt", T::Bool, 0, false, 0, "MorvekNode: can not add usePatterns attribute\n"},
    {92, "quickFlatten", "qfn", T::Bool, 0, false, 0, "MorvekNode: can not add quickFlatten attribute\n"},
    {93, "brushSmoothIterations", "bsmi", T::Int, 1, true, 0, "MorvekNode: can not add numBrushSmoothIterations attribute\n"},
    {94, "brushSharpenIterations", "bshi", T::Int, 1, true, 0, "MorvekNode: can not add numBrushSharpenIterations attribute\n"},
    {95, "sculptSmoothIterations", "ssmi", T::Int, 1, true, 0, "MorvekNode: can not add numSculptSmoothIterations attribute\n"},
    {96, "sculptSharpenIterations", "sshi", T::Int, 1, true, 0, "MorvekNode: can not add numSculptSharpenIterations attribute\n"},
    {97, "brushNorm", "brnm", T::Float3, 0.0, false, 0, "MorvekNode: can not add brushNormal attribute\n"},
    {98, "alignToMotion", "aptm", T::Bool, 1, true, 0, "MorvekNode: can not add alingToMotion attribute\n"},
    {99, "colorAsAlpha", "csa", T::Bool, 0, true, 0, "MorvekNode: can not add colorAsAlpha attribute."},
    {100, "patternMode", "pmod", T::Int, 0, true, 0, "MorvekNode: can not add patternMode attribute."},
    {101, "projectiveTiling", "pptg", T::Int2, 1, true, 0, "MorvekNode: can not add projectiveTiling attribute\n"},
    {102, "projectiveTilingFit", "pptf", T::Bool, 1, true, 0, "MorvekNode: can not add projectiveTilingFit attribute\n"},
    {103, "projectiveSize", "ppsz", T::Float2, 1.0, true, 0, "MorvekNode: can not add projectiveSize attribute\n"},
    {104, "projectiveConstrain", "ppcn", T::Bool, 1, true, 0, "MorvekNode: can not add rojectiveConsrtain attribute\n"},
    {105, "projectiveRot", "ppro", T::Float, 0.0, true, 0, "MorvekNode: can not add projectiveRot attribute\n"},
    {106, "projectiveOpac", "ppop", T::Float, 0.2, true, 0, "MorvekNode: can not add projectiveOpac attribute\n"},
    {107, "porjEditMush", "prem", T::Bool, 0, false, 0, "MorvekNode: can not add ProjEditMush attribute\n"},
    {108, "uvsetpatternOpac", "usop", T::Float, 0.2, true, 0, "MorvekNode: can not add UVsetpattrnOpac attribute\n"},
    {109, "showProjBackground", "shpb", T::Bool, 0, true, 0, "MorvekNode: can not add showProjBackground attribute\n"},
    {110, "screenOffset", "sofs", T::Float2, 0.0, true, 0, "MorvekNode: can not add screenUVOffset attribute\n"},
    {111, "randPatternRotation", "rndr", T::Bool, 0, true, 0, "MorvekNode: can not add RandRotPattern attribute\n"},
    {112, "randPatternOffset", "rndo", T::Bool, 0, true, 0, "MorvekNode: can not add RandOffsPattern attribute\n"},
    {113, "randPatternScale", "rnds", T::Bool, 0, true, 0, "MorvekNode: can not add RandScalePattern attribute\n"},
    {114, "maxPatternRotation", "mapr", T::Int, 90, true, 0, "MorvekNode: can not add MaxRandRotPattern attribute\n"},
    {115, "maxPatternOffset", "mapo", T::Float, 1.0, true, 0, "MorvekNode: can not add MaxRandOffsPattern attribute\n"},
    {116, "minPatternScale", "mips", T::Float, 0.0, true, 0, "MorvekNode: can not add MinRandScalePattern attribute\n"},
    {117, "maxPatternScale", "maps", T::Float, 1.0, true, 0, "MorvekNode: can not add MaxRandScalePattern attribute\n"},
    {118, "patternUVchannel", "puv", T::Int, 0, true, 0, "MorvekNode: can not add PatternUVchannel attribute\n"},
    {119, "texChannel", "tch", T::Int, 1, true, 0, "MorvekNode: can not add TexChannel attribute."},
    {120, "affectGeometry", "affg", T::Bool, 1, true, 0, "MorvekNode: can not add affectGeometry attribute\n"},
    {121, "affectVertColor", "affc", T::Bool, 0, true, 0, "MorvekNode: can not add affectVertColor attribute\n"},
    {122, "affectStencil", "affs", T::Bool, 0, true, 0, "MorvekNode: can not add affectStencil attribute\n"},
    {123, "affectTexture", "afft", T::Bool, 0, true, 0, "MorvekNode: can not add affectTexture attribute."},
    {124, "affectTexStencil", "aftc", T::Bool, 0, true, 0, "MorvekNode: can not add affectTexStencil attribute."},
    {125, "vertColorStrength", "cols", T::Float, 1.0, true, kArray, "MorvekNode: can not add vertColorStrength attribute\n"},
    {126, "textureStrength", "texs", T::Float, 1.0, true, kArray, "MorvekNode: can not add textureStrength attribute."},
    {127, "vertexPaintColor", "vcol", T::Float3, 1.0, true, 0, "MorvekNode: can not add vertexPaintColor attribute\n"},
    {128, "useColorAsStencil", "ustn", T::Bool, 0, true, 0, "MorvekNode: can not add useColorAsStencil attribute\n"},
    {129, "useStencil", "sten", T::Bool, 0, true, 0, "MorvekNode: can not add useStencil attribute\n"},
    {130, "invertStencil", "istn", T::Bool, 0, true, 0, "MorvekNode: can not add doInvertStencil attribute\n"},
    {131, "useChainPatterns", "chpt", T::Bool, 0, true, 0, "MorvekNode: can not add useChaninPatterns attribute\n"},
    {132, "doSmoothGeomSubdivs", "smgs", T::Bool, 1, true, 0, "MorvekNode: can not add doSmoothGeomSubdivs attribute\n"},
    {133, "doSmoothColorSubdivs", "smcs", T::Bool, 0, true, 0, "MorvekNode: can not add doSmoothColorSubdivs attribute\n"},
    {134, "doSmoothUVSubdivs", "smuv", T::Bool, 0, true, 0, "MorvekNode: can not add doSmoothUVSubdivs attribute\n"},
    {135, "numViewSubdivLvls", "nvsl", T::Int, 1, true, 0, "MorvekNode: can not add numViewSubdivLvls attribute\n"},
    {136, "numRenderSubdivLvls", "nrsl", T::Int, 0, true, 0, "MorvekNode: can not add numRenderSubdivLvls attribute\n"},
    {137, "forceRenderTopLevel", "frtl", T::Bool, 1, true, 0, "MorvekNode: can not add ForceRenderTopLevel attribute\n"},
    {138, "doKeepSmGroups", "ksmg", T::Bool, 0, true, 0, "MorvekNode: can not add doKeepSmGroups attribute\n"},
    {139, "doSmoothProtectOpenEdges", "spoe", T::Bool, 1, true, 0, "MorvekNode: can not add doSmoothProtectOpenEdges attribute\n"},
    {140, "doSymmetrySnapping", "syms", T::Bool, 0, true, 0, "MorvekNode: can not add doSymmetrySnapping attribute\n"},
    {141, "symmetrySnapRadius", "snar", T::Float, 10.0, true, 0, "MorvekNode: can not add symmetrySnapRadius attribute\n"},
    {142, "bakeTexSize", "btxs", T::Int2, 512, true, 0, "MorvekNode: can not add BakeTexSize attribute\n"},
    {143, "bakeTexUVChannel", "buvc", T::Int, 0, true, 0, "MorvekNode: can not add BakeChannel attribute\n"},
    {144, "bakeNormalSpace", "bnsp", T::Int, 1, true, 0, "MorvekNode: can not add BakeNormSpace attribute\n"},
    {145, "bakeNormalLevel", "bnrl", T::Int, 0, true, 0, "MorvekNode: can not add BakeNormLevel attribute\n"},
    {146, "bakeNormalFile", "bnfl", T::String, 0, true, 0, "MorvekNode: can not add BakeNormFile attribute."},
    {147, "bakeDispDoStren", "bdds", T::Bool, 1, true, 0, "MorvekNode: can not add BakeDispDoStren attribute."},
    {148, "bakeDispStrenRange", "bdsr", T::Int, 2, true, 0, "MorvekNode: can not add BakeDispStrenRange attribute."},
    {149, "bakeDispStrenFile", "bsdf", T::String, 0, true, 0, "MorvekNode: can not add BakeDispStrenFile attribute."},
    {150, "bakeDispDoDirs", "bddd", T::Bool, 0, true, 0, "MorvekNode: can not add BakeDispDoDirs attribute."},
    {151, "bakeDispDirSpace", "bdde", T::Int, 1, true, 0, "MorvekNode: can not add BakeDispDirsSpace attribute."},
    {152, "bakeDispDirsFile", "bddf", T::String, 0, true, 0, "MorvekNode: can not add BakeDispDirsFile attribute."},
    {153, "bakeVertColorFile", "bvcf", T::String, 0, true, 0, "MorvekNode: can not add BakeVertColorFile attribute."},
    {154, "dimpDispFile", "didf", T::String, 0, true, 0, "MorvekNode: can not add DispImpDispFile attribute."},
    {155, "dimpDirFile", "dinf", T::String, 0, true, 0, "MorvekNode: can not add DispImpNormFile attribute."},
    {156, "dipImpDirKind", "didk", T::Int, 1, true, 0, "MorvekNode: can not add DispImpNormKind attribute."},
    {157, "dispImpDirSpace", "dids", T::Int, 1, true, 0, "MorvekNode: can not add DispImpNormSpace attribute."},
    {158, "dispImpUVChan", "diuv", T::Int, 0, true, 0, "MorvekNode: can not add DispImpUVChan attribute."},
    {159, "dispImpStrength", "disr", T::Float, 1.0, true, 0, "MorvekNode: can not add DispImpStrength attribute."},
    {160, "dispImpCenter", "dice", T::Int, 1, true, 0, "MorvekNode: can not add DispImpCenter attribute."},
    {161, "refimageSize", "ris", T::Float2, 0.05, true, 0, "MorvekNode: can not add refImageSize attribute\n"},
    {162, "refimageConstrain", "ric", T::Bool, 0, true, 0, "MorvekNode: can not add refImageConsrain attribute\n"},
    {163, "refimageRot", "rir", T::Int, 0, true, 0, "MorvekNode: can not add refImageRot attribute\n"},
    {164, "refimageOpac", "rio", T::Float, 0.2, true, 0, "MorvekNode: can not add refImageOpac attribute\n"},
    {165, "dynMasksOn", "dmo", T::Int, 0, true, 0, "MorvekNode: can not add dynMasksOn attribute."},
    {166, "dynMaskActive", "dma", T::Int, 0, true, 0, "MorvekNode: can not add dynMaskActive attribute."},
    {167, "dynMaksGamma", "dmg", T::Float, 0.0, true, 0, "MorvekNode: can not add dynMaskGamma attribute."},
    {168, "dynMaksCeiling", "dmc", T::Float, 0.3, true, 0, "MorvekNode: can not add dynMaskCeiling attribute."},
    {169, "dynMaskAlt", "dml", T::Int, 0, true, 0, "MorvekNode: can not add dynMaskAlt attribute."},
    {170, "dynMaskAzm", "dmz", T::Int, -85, true, 0, "MorvekNode: can not add dynMaskAzm attribute."},
};

// The order of addition, in creation numbers.
const int kAdditionOrder[] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,
    21,  22,  23,  24,  25,  26,  27,  28,  29,  31,  30,  32,  33,  34,  35,  36,  37,  38,  39,  40,
    42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  41,  58,  59,  63,
    60,  61,  62,  66,  67,  68,  69,  70,  71,  72,  64,  65,  73,  74,  75,  76,  77,  78,  79,  81,
    82,  80,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100,
    101, 102, 103, 104, 105, 106, 107, 108, 109, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
    122, 123, 124, 125, 126, 127, 110, 128, 129, 130, 131, 132, 133, 134, 135, 137, 136, 138, 139, 140,
    141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160,
    161, 162, 163, 164, 165, 166, 167, 168, 169, 170,
};

// The declared dependencies, in order ("outputGeom" is the deformer's output array).
const std::pair<const char*, const char*> kDocumentedAffects[] = {
    {"brush", "outputGeom"},        {"execute", "outputGeom"},     {"inTime", "outputGeom"},
    {"param3", "outputGeom"},       {"numRenderSubdivLvls", "outputGeom"},
    {"forceRenderTopLevel", "outputGeom"},                         {"poseAnimOn", "outputGeom"},
    {"groupAnimOn", "outputGeom"},  {"liveRbfUpdate", "outputGeom"}, {"brush", "displayCbk"},
    {"execute", "displayCbk"},      {"displayMode", "displayCbk"}, {"porjEditMush", "displayCbk"},
    {"brush", "showTextures"},      {"brush", "textureOpac"},      {"neutralize", "outputGeom"},
    {"wrapUVs", "outputGeom"},      {"wrapUVs", "displayCbk"},     {"hiActiveParts", "outputGeom"},
    {"rbfExponent", "outputGeom"},  {"rbfScale", "outputGeom"},    {"csSpace", "outputGeom"},
    {"psdSpace", "outputGeom"},     {"mixTracks", "outputGeom"},   {"mixTracks", "displayCbk"},
};

}  // namespace

// The node's own table, which the host is checked against above, is the documented one: every row
// with its names, kind, default, flags and failure text, the rows in the order of addition, and
// the dependencies in the order of declaration.
TEST(LegacyAttributeTable, IsTheDocumentedSet) {
    // The flags compared below. Any other bit that a row carries in the table is masked out and
    // does not count as a difference.
    const unsigned rowFlags = kArray | kKeyable | kDeleteOnDisconnect;
    // Both sizes are checked before the loop, and fatally, because the loop runs to kAttrCount and
    // would read past the end of a shorter list.
    ASSERT_EQ(sizeof kDocumented / sizeof kDocumented[0], static_cast<size_t>(kAttrCount));
    // Equal length does not prove that each number occurs once. A number entered twice in place of
    // another is caught by the names instead, since two different rows would then have to match
    // the same entry.
    ASSERT_EQ(sizeof kAdditionOrder / sizeof kAdditionOrder[0], static_cast<size_t>(kAttrCount));
    for (int i = 0; i < kAttrCount; ++i) {
        // Goes from position to creation number to entry. At i = 29 the order gives 31, so the
        // entry at index 30, param2, is compared with kRows[29]; the next step gives 30 and so
        // param3.
        const Documented& d = kDocumented[kAdditionOrder[i] - 1];
        // Stops at once if an entry was inserted or removed without renumbering. Otherwise every
        // row after that point would be compared with its neighbour and the real cause would be
        // buried in failures.
        ASSERT_EQ(d.number, kAdditionOrder[i]);
        const Row& r = kRows[i];
        SCOPED_TRACE(d.longName);
        EXPECT_STREQ(r.longName, d.longName);
        EXPECT_STREQ(r.shortName, d.shortName);
        EXPECT_EQ(r.type, d.type);
        // Much tighter than the check against the host, so the table has to keep its defaults in
        // double precision. Stored as a float, 0.1 would already be off by about 1.5e-9 and fail.
        EXPECT_NEAR(r.deflt, d.deflt, 1e-9);
        EXPECT_EQ(r.stored, d.stored);
        EXPECT_EQ(r.flags & rowFlags, d.flags);
        EXPECT_STREQ(r.addFailure, d.addFailure);
    }
    // Fatal for the same reason as the sizes above: the loop indexes both lists with the table's
    // count.
    ASSERT_EQ(kAffectsCount, sizeof kDocumentedAffects / sizeof kDocumentedAffects[0]);
    for (size_t i = 0; i < kAffectsCount; ++i) {
        // The order of declaration counts here, unlike in the host test, which compares sets. The
        // index is added to the message because several entries share a source, so the name alone
        // would not tell which one failed.
        EXPECT_STREQ(kRows[kAffects[i].when].longName, kDocumentedAffects[i].first) << i;
        // The marker is tested before anything is looked up, because kOutputGeom is not a row id
        // and must not be used to index kRows. The name it maps to is the one in the documented
        // list, "outputGeom", and not the host's "outputGeometry".
        EXPECT_STREQ(kAffects[i].affected == kOutputGeom ? "outputGeom" : kRows[kAffects[i].affected].longName,
                     kDocumentedAffects[i].second)
            << i;
    }
}
