// The command protocol as a user's MEL drives it, code by code: with the module loaded, each row
// writes its operands, the code and the trigger through setAttr, then reads the answer plug back
// with getAttr and looks at what the host printed and which MEL the code ran. The answers and the
// texts are the ones the node's users rely on (the editor's procedures parse them), so the rows
// hold them as written, not as the code computes them.
#include <cstdio>
#include <string>
#include <vector>
#include "nodes/sculpt/tests/SculptNodeFixture.h"

namespace sculpttest {
namespace {

using reze::testing::Line;

// One code sent once: operands (MEL run before the trigger), the answer expected in a plug (empty
// plug: no answer checked), and the one message expected (empty: neither an error nor a warning
// may be printed).
struct Row {
    int code;
    std::string operands;
    const char* plug;
    std::string answer;
    Line::Kind kind;
    std::string message;
    const char* ranMel = "";   // MEL the code must have run (empty: not checked)
    bool refused = false;      // the trigger write itself fails
};

constexpr Line::Kind kErr = Line::kError;
constexpr Line::Kind kWarn = Line::kWarning;
constexpr Line::Kind kInfo = Line::kInfo;

const char* const kNoSkin = "MorvekNode: can not show Joint hightlight - no SkinCluster found";

const char* const kNeutralFirst = "MorvekNode2: you need to create NEUTRAL first.";

// A level added or dropped by a script during a sculpt session has no undo, and says so.
const char* const kNoUndoInSession = " written during a sculpt session can not be undone; undo leaves what it did in place.";

std::string plusOne(const std::string& n) { return std::to_string(std::stoi(n) + 1); }

// The editor's procedures that codes run by name, each printing its own name, so that a row can
// see that its code ran it.
const char* const kEditorProcs =
    "global proc MorvekUpdateSwatches() { print \"MorvekUpdateSwatches\\n\"; }"
    "global proc MorvekUpdateTrackList() { print \"MorvekUpdateTrackList\\n\"; }"
    "global proc MorvekUpdateGrpSwatches() { print \"MorvekUpdateGrpSwatches\\n\"; }"
    "global proc MorvekUpdateSubdivLevelsList() { print \"MorvekUpdateSubdivLevelsList\\n\"; }"
    "global proc MorvekUpdatePoseSwatches() { print \"MorvekUpdatePoseSwatches\\n\"; }"
    "global proc MorvekUpdateFlexorSwatches() { print \"MorvekUpdateFlexorSwatches\\n\"; }"
    "global proc MorvekUpdateNeutral() { print \"MorvekUpdateNeutral\\n\"; }"
    "global proc MorvekUpdatePartsList() { print \"MorvekUpdatePartsList\\n\"; }"
    "global proc MorvekMixKeysUpdate() { print \"MorvekMixKeysUpdate\\n\"; }"
    "global proc MorvekInvalidateSwatchFiles() { print \"MorvekInvalidateSwatchFiles\\n\"; }"
    "global proc int MorvekGetSelectedPoseParts() { return 0; }"
    "global proc updateAE(string $n) {}";

struct Codes : OwnUserDir, shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run(kEditorProcs);
        run("createNode MorvekND -n n");
    }
    // A cube feeding the node and the node feeding a shape, evaluated once: the node's engine is
    // bound to the cube as a user's first look at the output binds it.
    void bindToCube() {
        run("polyCube -n box; createNode transform -n out; createNode mesh -n outShape -p out;"
            "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
            "connectAttr time1.outTime n.inTime;");
        run("getAttr outShape.outMesh");
    }
    void send(int code, const std::string& operands = "", bool refused = false) {
        if (!operands.empty()) run(operands);
        run("setAttr n.commnad " + std::to_string(code));
        s.clearJournal();
        if (refused) {
            EXPECT_FALSE(s.mel("setAttr n.execute 1"));
        } else {
            run("setAttr n.execute 1");
        }
    }
    std::string get(const std::string& plug) { return run("getAttr n." + plug); }
    bool printedAny(Line::Kind kind) { return !s.lines(kind).empty(); }
    void check(const Row& r) {
        SCOPED_TRACE("code " + std::to_string(r.code) + " after \"" + r.operands + "\"");
        send(r.code, r.operands, r.refused);
        if (!r.message.empty()) {
            EXPECT_TRUE(s.saw(r.kind, r.message)) << r.message;
        } else {
            EXPECT_FALSE(printedAny(Line::kError)) << s.lastError();
            EXPECT_FALSE(printedAny(Line::kWarning));
        }
        if (*r.ranMel) {
            EXPECT_TRUE(s.saw(Line::kPrint, r.ranMel) || s.saw(Line::kMel, r.ranMel)) << r.ranMel;
        }
        if (*r.plug) {
            EXPECT_EQ(get(r.plug), r.answer) << r.plug;
        }
    }
    void check(const std::vector<Row>& rows) {
        for (const Row& r : rows) check(r);
    }
};

// Codes that have no operation, negative codes and codes above 256 run nothing and print nothing;
// the operand plugs keep what the caller wrote.
TEST_F(Codes, CodesWithoutAnOperationRunNothing) {
    std::vector<int> none = {-1, 257, 100000, 101, 102, 103, 133};
    for (int c = 152; c <= 156; ++c) none.push_back(c);
    for (int c = 158; c <= 166; ++c) none.push_back(c);
    run("setAttr n.param0 77; setAttr n.param1 0.5; setAttr n.param2 -type \"string\" \"kept\"");
    for (int c : none) {
        SCOPED_TRACE(c);
        send(c);
        EXPECT_FALSE(printedAny(Line::kError) || printedAny(Line::kWarning) || printedAny(Line::kInfo));
        EXPECT_EQ(get("param0"), "77");
        EXPECT_EQ(get("param1"), "0.5");
        EXPECT_EQ(get("param2"), "kept");
    }
}

// A node that has never evaluated: no sculpt object, no delta, no track collection, no NEUTRAL,
// no pattern, reference-image or pose-parts collection. Every code answers its failure value and
// prints its own text.
TEST_F(Codes, ANodeThatNeverEvaluated) {
    check({
        // tracks
        {35, "", "param0", "-1", kErr, "MorvekNode2: null animation controller collection."},
        {36, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: null animation controller collection."},
        {37, "", "", "", kErr, "MorvekNode2: null animation controller collection."},
        {38, "", "", "", kErr, "MorvekNode2: null animation controller collection."},
        {39, "setAttr n.param0 1", "", "", kErr, "MorvekNode2: null animation controller collection."},
        {41, "setAttr n.param0 999", "", "", kErr, "MorvekNode2: null animation controller collection."},
        {42, "", "", "", kErr, "MorvekNode2: null animation controller collection."},
        {43, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: null animation controller collection."},
        {44, "", "", "", kErr, "MorvekNode2: null animation controller collection."},
        // target flags of the active track: none
        {25, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {27, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {26, "setAttr n.param0 1", "", "", kErr, ""},
        // levels
        {90, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {91, "setAttr n.param0 5", "param0", "0", kErr,
         "MorvekNode2: can not retrieve active subdivision level index - null object"},
        {92, "setAttr n.param0 0", "param0", "0", kErr,
         "MorvekNode2: can not set active subdivision level - null object"},
        {93, "setAttr n.param0 1", "param0", "0", kErr,
         "MorvekNode2: can not retrieve number of subdivision levels - null object"},
        {94, "setAttr n.param0 1", "param0", "0", kErr, ""},
        {95, "setAttr n.param0 1", "param0", "0", kErr,
         "MorvekNode2: can not retrieve number of subdivision levels - null object"},
        {96, "setAttr n.param0 1", "param0", "0", kErr,
         "MorvekNode2: can not retrieve number of subdivision levels - null object"},
        {97, "setAttr n.param0 5", "param0", "0", kErr, "MorvekNode2: can not subdivide - null object"},
        {98, "setAttr n.param0 5", "param0", "0", kErr,
         "MorvekNode2: can not delete top subdivion level - null object"},
        {99, "setAttr n.param0 5", "param0", "0", kErr, "MorvekNode2: can not subdivide - null object"},
        {100, "setAttr n.param0 5", "param0", "0", kErr, "MorvekNode2: can not subdivide - null object"},
        // UV sets
        {122, "setAttr n.param0 5", "param0", "0", kErr,
         "MorvekNode2: can not retrive number of UV sets - null object"},
        {123, "setAttr n.param0 0", "param2", "none", kErr,
         "MorvekNode2: can not retrieve UV set name - null object"},
        // poses
        {145, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {135, "setAttr n.param0 0", "param2", "error", kErr, "MorvekNode2: there is no pose with this index."},
        {136, "setAttr n.param2 -type \"string\" \"p\"", "param2", "error", kErr,
         "MorvekNode2: there is no pose target with this index."},
        {151, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {151, "setAttr n.param0 -1", "param0", "1", kErr, ""},
        {148, "setAttr n.param0 -100", "", "", kErr, ""},
        {150, "", "", "", kErr, "MorvekNode2: nothing to update."},
        {252, "setAttr n.param0 5", "param0", "0", kErr, ""},
        // reference images
        {167, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {168, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: can not write ref image swatch - null collection."},
        {169, "setAttr n.param0 -1", "", "", kErr, "MorvekNode2: can not write ref image swatch - null collection."},
        {170, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: can not write ref image swatch - null collection."},
        {171, "setAttr n.param2 -type \"string\" \"x.png\"", "", "", kErr,
         "MorvekNode2: can not load ref image - null collection."},
        {172, "", "", "", kErr, "MorvekNode2: can not write ref image swatch - null collection."},
        {173, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: can not write ref image swatch - null collection."},
        // flexors
        {175, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {176, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {176, "setAttr n.param0 -3", "param0", "1", kErr, ""},
        {178, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: there is no flexor target with such index."},
        {180, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: there is no flexor target with such index."},
        // the NEUTRAL
        {189, "", "", "", kErr, "MorvekNode2: null neutral."},
        {192, "", "", "", kErr, "MorvekNode2: null neutral."},
        {195, "", "", "", kErr, "MorvekNode2: null neutral."},
        {193, "", "", "", kErr, "MorvekNode2: null neutral."},
        {194, "setAttr n.param2 -type \"string\" \"none.obj\"", "", "", kErr, "MorvekNode2: null netural."},
        {196, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {188, "setAttr n.param1 3", "", "", kErr, ""},
        {190, "setAttr n.param0 0", "", "", kErr, ""},
        {181, "setAttr n.param0 1", "", "", kWarn, "Morvek: can't neutralize. Create NUTRAL first.",
         "checkBoxGrp -e -v1 false mvNeutralizeCbx"},
        // pose parts
        {202, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {204, "setAttr n.param0 0; setAttr n.param1 1", "param0", "0", kErr, ""},
        {206, "", "", "", kErr, "MorvekNode2: no pose parts collection."},
        {209, "setAttr n.param2 -type \"string\" \"hip\"", "", "", kErr,
         "MorvekNode: can not show Joint hightlight - ColoDelta is NULL"},
        {210, "", "", "", kErr, "", "polyOptions -global -colorShadedDisplay 0;"},
        // patterns: the codes that do not load the lists find no collection
        {78, "", "", "", kErr, "MorvekNode2: can not add pattern - null pattern collection"},
        {79, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: can not delete pattern - null pattern collection"},
        {80, "setAttr n.param0 0; setAttr n.param2 -type \"string\" \"p.png\"", "", "", kErr,
         "MorvekNode2: can not load pattern - null pattern collection"},
        {82, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: can not select pattern - null pattern collection"},
        {85, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: can not set pattern name - null pattern collection"},
        // mesh data: nothing is connected to inputGeom
        {131, "", "", "", kErr, "Morvek: null mesh data object."},
        // the animation codes
        {248, "", "", "", kErr, "MorvekNode2: null animation controller collection."},
    });
    EXPECT_EQ(get("neutralize"), "0");
}


// A node bound to a cube by its first evaluation, outside a sculpt session: the queries answer
// from the cube, the index checks refuse the first index past the end, and the codes that add
// something can be seen in the counts and names read back.
TEST_F(Codes, ANodeOnACubeOutsideASession) {
    bindToCube();
    send(19);
    const std::string targets = get("param0");
    send(45);
    const std::string groups = get("param0");
    send(145);
    const std::string poses = get("param0");
    const std::string past = "setAttr n.param0 " + targets;
    check({
        // targets: the first index past the end is refused by every check
        {7, past, "param2", "error", kErr, "MorvekNode2: there is no target with this index"},
        {8, past + "; setAttr n.param2 -type \"string\" \"x\"", "param2", "error", kErr,
         "MorvekNode2: there is no target with this index"},
        {12, past, "", "", kErr, "MorvekNode2: there is no target with such index"},
        {13, past, "", "", kErr, "MorvekNode2: there is no target with such index"},
        {14, past, "", "", kErr, "MorvekNode2: there is no target with such index."},
        {15, past, "param0", "0", kErr, "MorvekNode2: there is no target with such index"},
        {18, past, "", "", kErr, "MorvekNode2: there is no target with such index"},
        {23, past, "", "", kErr, "MorvekNode2: there is no target with such index."},
        {24, past, "param0", "1", kErr, ""},
        {24, "setAttr n.param0 -1", "param0", "1", kErr, ""},
        {14, "setAttr n.param0 -100", "", "", kErr, ""},
        {16, "setAttr n.param0 -100", "", "", kErr, ""},
        // tracks
        {41, "setAttr n.param0 999", "", "", kErr, ""},
        {42, "setAttr n.param0 5", "param0", "999", kErr, ""},
        // groups
        {46, "setAttr n.param0 -1", "param2", "error", kErr, "MorvekNode2: there is no group with this index"},
        {46, "setAttr n.param0 " + groups, "param2", "error", kErr, "MorvekNode2: there is no group with this index"},
        {50, "setAttr n.param0 " + groups, "", "", kErr, "MorvekNode2: group with this index not found."},
        {68, "setAttr n.param0 1", "fullRecEval", "1", kErr, ""},
        {67, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {68, "setAttr n.param0 0", "fullRecEval", "0", kErr, ""},
        {76, "setAttr n.groupsActive 1; setAttr n.param0 5", "param0", "1", kErr, ""},
        // levels: the cube has its base level only
        {90, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {91, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {93, "setAttr n.param0 0", "param0", "-1", kInfo,
         "MorvekNode2: can not retrieve the subdivision level 0 type - it is original geometry"},
        {94, "setAttr n.param0 0", "param0", "8", kErr, ""},
        {93, "setAttr n.param0 1", "param0", "-1", kErr,
         "MorvekNode2: can not retrieve the subdivision level type - null level"},
        {94, "setAttr n.param0 -1", "param0", "0", kErr,
         "MorvekNode2: can not retrieve the number of level verts - null level"},
        {95, "setAttr n.param0 1", "param0", "0", kErr,
         "MorvekNode2: can not retrieve the number of level faces - null level"},
        {96, "setAttr n.param0 1", "param2", "none", kErr,
         "MorvekNode2: can not retrieve the subdiv level name - null level"},
        {92, "setAttr n.param0 1", "param0", "0", kErr,
         "MorvekNode2: can not set active subdivision level greater than number of levels present"},
        {98, "setAttr n.param0 5", "param0", "0", kErr, "MorvekNode2: can not delete 0 subdivion level"},
        // UV sets
        {122, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {123, "setAttr n.param0 0", "param2", "map1", kErr, ""},
        {123, "setAttr n.param0 -1", "param2", "error", kErr,
         "MorvekNode2: can not retrieve UV set name - index is out of range"},
        {123, "setAttr n.param0 1", "param2", "error", kErr,
         "MorvekNode2: can not retrieve UV set name - index is out of range"},
        {124, "setAttr n.param0 0", "UVchannel", "0", kErr, ""},
        {127, "setAttr n.bakeDispDoStren 0; setAttr n.bakeDispDoDirs 0", "", "", kWarn,
         "Morvek: you need to select some/both of 'Strength' or 'Direction' options."},
        {127, "setAttr n.bakeDispDoStren 1; setAttr n.bakeDispDoDirs 1; setAttr n.bakeDispStrenFile -type \"string\" \"\";"
              "setAttr n.bakeDispDirsFile -type \"string\" \"dirs.png\"",
         "", "", kWarn, "Morvek: you need to specify 'Strength' ouput file."},
        {128, "setAttr n.bakeTexUVChannel 5", "", "", kWarn, "Morvek Bake: specified mapping set does not exist"},
        // poses
        {147, "setAttr n.param0 " + poses, "", "", kErr, "MorvekNode2: there is no pose with such index."},
        {135, "setAttr n.param0 " + poses, "param2", "error", kErr, "MorvekNode2: there is no pose with this index."},
        {146, "", "", "", kErr, ""},
        {145, "setAttr n.param0 -5", "param0", plusOne(poses), kErr, ""},
        {136, "setAttr n.param0 " + poses + "; setAttr n.param2 -type \"string\" \"reach\"", "param2", "reach", kErr,
         ""},
        {135, "setAttr n.param0 " + poses, "param2", "reach", kErr, ""},
        {151, "setAttr n.param0 " + poses, "param0", "1", kErr, ""},
        {151, "setAttr n.param0 " + plusOne(poses), "param0", "1", kErr, ""},
        {138, "setAttr n.param0 " + plusOne(poses), "", "", kErr, "MorvekNode2: there is no pose with such index"},
        // a new node's NEUTRAL is empty: nothing can be stored before it is made
        {138, "setAttr n.param0 " + poses, "", "", kWarn, kNeutralFirst},
        {139, "setAttr n.param0 " + poses, "", "", kWarn, kNeutralFirst},
        {150, "", "", "", kErr, "MorvekNode2: nothing to update."},
        {147, "setAttr n.param0 " + poses, "", "", kErr, ""},
        {145, "setAttr n.param0 -5", "param0", poses, kErr, ""},
        // the NEUTRAL: missing or empty
        {196, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {9, "setAttr n.param0 0", "", "", kWarn, kNeutralFirst},
        {53, "setAttr n.param0 0; setAttr n.param1 0", "", "", kWarn, kNeutralFirst},
        {190, "setAttr n.param0 0", "", "", kInfo, "MorvekNode2: NEUTRAL is empty already."},
        {189, "", "", "", kErr, ""},
        {181, "setAttr n.param0 1", "neutralize", "0", kWarn, "Morvek: can't neutralize. Create NUTRAL first.",
         "checkBoxGrp -e -v1 false mvNeutralizeCbx"},
        {181, "setAttr n.param0 0", "neutralize", "0", kErr, ""},
        // pose parts
        // with hiActiveParts on, every part change repaints the highlight, which needs a skin
        {198, "setAttr n.param2 -type \"string\" \" arm, shoulder, elbow\"", "", "", kErr, kNoSkin,
         "MorvekUpdatePartsList"},
        {202, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {201, "setAttr n.param0 0", "param2", "arm", kErr, ""},
        {198, "setAttr n.param2 -type \"string\" \"arm, wrist\"", "", "", kErr,
         "MorvekNode2: parts with this name alredy exists."},
        {198, "setAttr n.param2 -type \"string\" \"lonely\"", "", "", kErr, kNoSkin},
        {202, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {201, "setAttr n.param0 1", "param2", "not found", kErr, ""},
        {204, "setAttr n.param0 0; setAttr n.param1 0", "", "", kErr, "", "MorvekUpdatePartsList"},
        {205, "setAttr n.param0 0", "param0", "0", kErr, ""},
        {204, "setAttr n.param0 0; setAttr n.param1 0.5", "", "", kErr, kNoSkin},
        {205, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {204, "setAttr n.param0 1; setAttr n.param1 1", "param0", "0", kErr,
         "MorvekNode2: there is no pose part with such index."},
        {205, "setAttr n.param0 1", "param0", "0", kErr, "MorvekNode2: there is no pose part with such index."},
        {199, "setAttr n.param0 0", "", "", kInfo, "del part 0", "MorvekUpdatePartsList"},
        {202, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {209, "setAttr n.param2 -type \"string\" \"hip\"", "", "", kErr,
         "MorvekNode: can not show Joint hightlight - no SkinCluster found"},
        // mix targets: none yet
        {219, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {223, "setAttr n.param0 0", "param2", "not found", kErr, ""},
        {230, "setAttr n.param0 0", "param0", "0", kErr, ""},
        {231, "setAttr n.param0 0", "param0", "0", kErr, ""},
        {224, "setAttr n.param0 0", "mixTargSpace", "0", kErr, ""},
        // materials and poses' caches
        {243, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {252, "setAttr n.param0 5", "param0", "0", kErr, ""},
    });
}


// Tracks, levels, targets, groups, patterns, reference images, the NEUTRAL and mix targets on a
// bound node: what each code adds or changes is read back through the codes that query it.
TEST_F(Codes, WhatTheCodesChangeOnACube) {
    bindToCube();
    send(35);
    const std::string tracks = get("param0");
    const std::string newTrack = "setAttr n.param0 " + tracks;
    check({
        {36, newTrack, "", "", kErr, "MorvekNode2: there is no track with such index."},
        {37, newTrack, "", "", kErr, "MorvekNode2: there is no track with such index."},
        {43, newTrack, "", "", kErr, "MorvekNode2: there is no track with such index."},
        {44, newTrack, "", "", kErr, "MorvekNode2: there is no track with such index."},
        {40, newTrack, "", "", kErr, "MorvekNode2: there is no track with such index."},
        {39, "setAttr n.param0 1", "", "", kErr, "", "MorvekUpdateTrackList"},
        {35, "", "param0", plusOne(tracks), kErr, ""},
        {37, newTrack, "param0", "1", kErr, ""},
        {38, newTrack + "; setAttr n.param2 -type \"string\" \"lips\"", "", "", kErr, "", "MorvekUpdateTrackList"},
        {36, newTrack, "param2", "lips", kErr, ""},
        {41, newTrack, "posesActive", "0", kErr, ""},
        {42, "setAttr n.param0 -7", "param0", tracks, kErr, ""},
        {41, "setAttr n.param0 999", "posesActive", "1", kErr, ""},
        {42, "setAttr n.param0 -7", "param0", "999", kErr, ""},
        {41, "setAttr n.param0 888", "rezeActive", "1", kErr, ""},
        {42, "setAttr n.param0 -7", "param0", "888", kErr, ""},
        // a bad index is refused before anything changes: the switch set last stays on
        {41, "setAttr n.param0 " + plusOne(tracks), "rezeActive", "1", kErr,
         "MorvekNode2: there is no track with such index."},
        {42, "setAttr n.param0 -7", "param0", "888", kErr, ""},
        {43, newTrack + "; setAttr n.param1 0.25", "", "", kErr, ""},
        {44, newTrack + "; setAttr n.param1 7", "param1", "1", kErr, ""},
        {43, newTrack + "; setAttr n.param1 0", "", "", kErr, ""},
        {44, newTrack + "; setAttr n.param1 7", "param1", "0", kErr, ""},
        {40, newTrack, "", "", kErr, "", "MorvekUpdateTrackList"},
        {35, "", "param0", tracks, kErr, ""},
        {34, "setAttr n.param1 0.5", "", "", kErr, ""},
    });
    EXPECT_EQ(get("posesActive") + get("groupsActive") + get("mixActive"), "000");

    // Levels: subdivided twice, stepped, and the top level dropped again.
    check({
        {97, "setAttr n.param0 5", "param0", "1", kInfo, "Subdivs done", "MorvekUpdateSubdivLevelsList"},
        {90, "", "param0", "2", kErr, ""},
        {93, "setAttr n.param0 1", "param0", "1", kErr, ""},
        {94, "setAttr n.param0 0", "param0", "8", kErr, ""},
        {92, "setAttr n.param0 0", "param0", "1", kInfo, "(set) num levels 2"},
        {91, "setAttr n.param0 5", "param0", "0", kErr, ""},
        {92, "setAttr n.param0 1", "param0", "1", kInfo, "(set) level 1"},
        {91, "setAttr n.param0 5", "param0", "1", kErr, ""},
        {97, "", "param0", "1", kErr, ""},
        {90, "", "param0", "3", kErr, ""},
        {98, "setAttr n.numRenderSubdivLvls 2", "numRenderSubdivLvls", "1", kErr, "", "MorvekUpdateSubdivLevelsList"},
        {90, "", "param0", "2", kErr, ""},
        {98, "setAttr n.numRenderSubdivLvls 0", "numRenderSubdivLvls", "0", kErr, ""},
        {90, "", "param0", "1", kErr, ""},
        // the follower forms outside a session add and drop a level too, without the editor's list
        {99, "setAttr n.param0 0", "param0", "1", kInfo, "Subdivs done"},
        {90, "", "param0", "2", kErr, ""},
        {100, "setAttr n.param0 0", "param0", "1", kInfo, "Subdivs done"},
        {90, "", "param0", "1", kErr, ""},
    });
    EXPECT_EQ(get("param2").rfind("0 Original [f", 0), std::string::npos);   // no level query above wrote it
    send(96, "setAttr n.param0 0");
    EXPECT_EQ(get("param2").rfind("0 Original [f", 0), 0u);
    EXPECT_NE(get("param2").find(" v8]"), std::string::npos);
    send(98);
    EXPECT_FALSE(s.saw(Line::kPrint, "MorvekUpdateSubdivLevelsList"));

    // Targets: a new extra target takes the index A+B; storing the work area outside a session
    // into an empty target leaves it holding one zero delta, and clearing it empties it again.
    send(19);
    const std::string all = get("param0");
    send(21);
    const std::string extra = get("param0");
    check({
        {22, "", "", "", kErr, ""},
        {21, "", "param0", plusOne(extra), kErr, ""},
        {19, "", "param0", plusOne(all), kErr, ""},
        {24, "setAttr n.param0 " + all, "param0", "1", kErr, ""},
        {11, "setAttr n.param0 " + all + "; setAttr n.param1 5", "", "", kWarn,
         "Morvek: Can not create keyframe for an empty target."},
        {23, "setAttr n.param0 " + all, "", "", kErr, ""},
        {21, "", "param0", extra, kErr, ""},
    });
    send(7, "setAttr n.param0 0");
    EXPECT_FALSE(printedAny(Line::kError));
    send(20);
    EXPECT_EQ(std::stoi(get("param0")) + std::stoi(extra), std::stoi(all));
    check({
        {10, "setAttr n.param0 0", "", "", kErr, ""},
        {10, "setAttr n.param0 " + all, "", "", kErr, "MorvekNode2: there is no target with such index"},
        {17, "setAttr n.param0 " + all, "", "", kErr, "MorvekNode2: there is no target with such index"},
    });

    // Groups: one added, named, coloured, its settings set and read, removed again.
    send(45);
    const std::string groups = get("param0");
    const std::string g = "setAttr n.param0 " + groups;
    check({
        {49, "", "", "", kErr, ""},
        {45, "", "param0", plusOne(groups), kErr, ""},
        {47, g + "; setAttr n.param2 -type \"string\" \"brow\"", "", "", kErr, ""},
        {46, g, "param2", "brow", kErr, ""},
        {59, g + "; setAttr n.param2 -type \"string\" \"error\"; setAttr n.param1 0", "", "", kErr, ""},
    });
    // An unnamed member is named after its group when its name is asked for.
    EXPECT_NE(get("param2"), "error");
    EXPECT_NE(get("param2"), "");
    check({
        {48, g, "param0", "0", kErr, ""},
        {69, g + "; setAttr n.param1 0", "param0", "1", kErr, ""},
        {69, g + "; setAttr n.param1 4", "", "", kErr, "MorvekNode2: swatch index is out of bounds", "", true},
        {70, g + "; setAttr n.param1 0.25", "", "", kErr, ""},
        {71, g + "; setAttr n.param1 9", "param1", "0.25", kErr, ""},
        {253, g, "param0", "1", kErr, ""},
        {254, g + "; setAttr n.param1 3", "", "", kErr, ""},
        {253, g, "param0", "3", kErr, ""},
        {255, g, "param0", "0", kErr, ""},
        {256, g + "; setAttr n.param1 2", "", "", kErr, ""},
        {255, g, "param0", "2", kErr, ""},
        {72, g + "; setAttr n.param1 0.5", "", "", kErr, ""},
        {73, g + "; setAttr n.param1 9", "param1", "0.5", kErr, ""},
        {74, g + "; setAttr n.param1 0.75", "", "", kErr, ""},
        {75, g + "; setAttr n.param1 9", "param1", "0.75", kErr, ""},
        {58, g + "; setAttr n.param1 0", "", "", kErr, ""},
        {55, g + "; setAttr n.param1 0", "", "", kErr, ""},
        {56, g + "; setAttr n.param1 1", "", "", kErr, ""},
        {57, g + "; setAttr n.param1 2", "", "", kErr, ""},
        {54, g + "; setAttr n.param1 3", "", "", kErr, ""},
        {59, g + "; setAttr n.param1 4", "", "", kErr, "MorvekNode2: swatch index is out of bounds"},
        {60, "", "", "", kErr, ""},
        {62, g + "; setAttr n.param1 0.5; setAttr n.param3 0.25", "", "", kErr, ""},
        {63, g + "; setAttr n.param1 0.5; setAttr n.param3 0.25", "", "", kErr, ""},
        {64, "", "", "", kErr, ""},
        {61, g, "", "", kErr, ""},
        {65, g, "", "", kErr, ""},
        {66, g, "", "", kErr, ""},
        {48, g, "param0", "0", kErr, ""},
        {52, g, "", "", kErr, ""},
        {51, g, "", "", kErr, ""},
        {45, "", "param0", groups, kErr, ""},
    });

    // The NEUTRAL of a new node exists and is empty.
    check({
        {188, "setAttr n.param1 3", "", "", kWarn, "Morvek: Can not create keyframe for an empty neutral target."},
        {192, "", "", "", kErr, ""},
        {193, "setAttr n.param2 -type \"string\" \"\"", "", "", kErr,
         "MorvekNode2: can not import the shape: it is not a mesh.", "", true},
    });
    run("setAttr n.neutralize 1");
    check({{177, "", "", "", kWarn, "Morvek: you need to Off the 'Neturalize' to create CS keys"}});
    run("setAttr n.neutralize 0");

    // Patterns: the lists are loaded by the first count; a new pattern has no image file.
    send(77);
    const std::string patterns = get("param0");
    const std::string past = "setAttr n.param0 " + patterns;
    check({
        {83, "setAttr n.param0 5", "param0", "-1", kErr, ""},
        {84, past, "param2", "undef", kErr, "MorvekNode2: can not get pattern name - no pattern with this index"},
        {87, past, "param2", "undef", kErr,
         "MorvekNode2: can not get pattern swatch image name - no pattern with this index"},
        {86, past, "", "", kErr, "MorvekNode2: can not write pattern swatch - no pattern with this index"},
        {85, past, "", "", kErr, "MorvekNode2: can not set pattern name - no pattern with this index"},
        {80, past, "", "", kErr, "MorvekNode2: can not load pattern - no pattern with this index"},
        {81, past, "", "", kErr, "MorvekNode2: can not select pattern - no pattern with this index"},
        {79, past, "", "", kErr, "MorvekNode2: can not delete pattern - no pattern with this index"},
        {78, "", "", "", kErr, ""},
        {77, "", "param0", plusOne(patterns), kErr, ""},
        {87, past, "param2", "EMPTY", kErr, ""},
        {86, past, "", "", kErr, "MorvekNode2: pattern is empty."},
        {85, past + "; setAttr n.param2 -type \"string\" \"dots\"", "", "", kErr, ""},
        {84, past, "param2", "dots", kErr, ""},
        {79, past, "", "", kErr, ""},
        {77, "", "param0", patterns, kErr, ""},
        // a hit selects pattern 0 (one of the loaded lists) with the information text, a second
        // hit of the same pattern deselects it
        {82, "setAttr n.param0 0", "", "", kInfo, "Click pattern again to un select it."},
        {83, "", "param0", "0", kErr, ""},
        {82, "setAttr n.param0 0", "", "", kErr, ""},
        {83, "", "param0", "-1", kErr, ""},
        {81, "setAttr n.param0 0", "", "", kErr, ""},
        {83, "", "param0", "0", kErr, ""},
    });
    send(82, "setAttr n.param0 1");
    EXPECT_TRUE(s.saw(Line::kInfo, "Click pattern again"));
    send(82, "setAttr n.param0 1");
    EXPECT_FALSE(s.saw(Line::kInfo, "Click pattern again"));

    // Reference images: a new node's images hold no picture, so none has a swatch to write.
    send(167);
    const std::string images = get("param0");
    check({
        {169, "setAttr n.param0 -1", "", "", kErr, "MorvekNode2: can not write ref images swatches - IO error."},
        {169, "setAttr n.param0 0", "", "", kErr, "MorvekNode2: ref image is empty"},
        {168, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {170, "setAttr n.param0 0", "param2", "EMPTY.png", kErr, ""},
        {173, "setAttr n.param0 0", "", "", kErr, ""},
        {169, "setAttr n.param0 " + images, "", "", kErr,
         "MorvekNode2: can not write ref images swatch - no image with this index."},
        {172, "", "param0", "-1", kErr, ""},
        {171, "setAttr n.param0 " + images + "; setAttr n.param2 -type \"string\" \"none.png\"", "param0", "-1",
         kErr, "MorvekNode2: can not load ref image - no image with this index."},
    });

    // The group table holds at most 39 groups.
    send(45);
    for (int g = std::stoi(get("param0")); g < 39; ++g) send(49);
    check({
        {49, "", "", "", kErr, "MorvekNode2: can not add any more groups"},
        {45, "", "param0", "39", kErr, ""},
    });

    // A pattern without an image file is reported once by the reload; the others reload.
    send(78);
    check({{88, "", "", "", kErr, "MorvekNode2: pattern is empty."}});
    EXPECT_EQ(s.lines(Line::kError).size(), 1u);

    // A tangent-space normal bake at a level the mesh has not got reports the missing set and
    // still asks whether to bake all faces; "No" bakes nothing.
    s.answerDialogs({"No"});
    check({{126, "setAttr n.bakeNormalSpace 0; setAttr n.bakeNormalLevel 5; setAttr n.bakeTexUVChannel 0", "", "",
            kErr, "Morvek Bake: specified mapping set does not exist", "confirmDialog"}});

    // A mask index past the list leaves param2 as the caller wrote it.
    send(214);
    check({{215, "setAttr n.param0 " + get("param0") + "; setAttr n.param2 -type \"string\" \"kept\"", "param2", "kept",
            kErr, ""}});

    // Blend-shape import: no name, no such node, a blend shape without target meshes; each fails
    // the write.
    run("createNode blendShape -n bs");
    check({
        {197, "setAttr n.param2 -type \"string\" \"\"", "", "", kErr,
         "MorvekNode2: can not get node name to import blendshapes from.", "", true},
        {197, "setAttr n.param2 -type \"string\" \"nothing\"", "", "", kErr,
         "MorvekNode2: can not find shape by DAG name nothing", "", true},
        {197, "setAttr n.param2 -type \"string\" \"bs\"", "", "", kErr, "MorvekNode2: can not find blendShape targets.",
         "", true},
    });

    // Mix targets: one made from the work area, named after the node, keyed on its track.
    check({
        {219, "", "param0", "0", kErr, ""},
        {220, "", "", "", kErr, ""},
        {219, "", "param0", "1", kErr, ""},
        {223, "setAttr n.param0 0", "param2", "n_BlendShape_1", kErr, ""},
        {239, "setAttr n.param0 0; setAttr n.param1 -4", "param1", "1", kErr, ""},
        {223, "setAttr n.param0 1", "param2", "not found", kErr, ""},
    });
    send(230, "setAttr n.param0 0");
    const std::string on = get("param0");
    check({
        {228, "setAttr n.param0 0", "", "", kErr, ""},
        {230, "setAttr n.param0 0", "param0", on == "1" ? "0" : "1", kErr, ""},
    });
    send(231, "setAttr n.param0 0");
    const std::string shown = get("param0");
    check({
        {232, "setAttr n.param0 0", "", "", kErr, ""},
        {231, "setAttr n.param0 0", "param0", shown == "1" ? "0" : "1", kErr, ""},
        {235, "setAttr n.param0 0", "param0", "0", kErr, ""},
        {234, "setAttr n.param0 0", "param0", "0", kErr, ""},
        {233, "setAttr n.param0 0", "", "", kErr, ""},
        {235, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {234, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {237, "setAttr n.param0 0", "", "", kErr, ""},
        {235, "setAttr n.param0 0", "param0", "0", kErr, ""},
        // a key lies exactly at the time of "inTime" or not at all; an unkeyed track keys the
        // weight its target was made with (1.0)
        {233, "currentTime 5; setAttr n.param0 0", "", "", kErr, ""},
        {234, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {234, "currentTime 6; setAttr n.param0 0", "param0", "0", kErr, ""},
        {235, "setAttr n.param0 0", "param0", "1", kErr, ""},
        {239, "currentTime 5; setAttr n.param0 0", "param1", "1", kErr, ""},
        {237, "setAttr n.param0 0", "", "", kErr, ""},
        {236, "setAttr n.param0 0", "", "", kErr, ""},
        {238, "setAttr n.param0 0", "", "", kErr, ""},
        {225, "setAttr n.param0 0", "", "", kErr, ""},
        {226, "setAttr n.param0 0", "", "", kErr, ""},
        {227, "setAttr n.param0 0", "", "", kErr, ""},
        {249, "setAttr n.param0 0", "", "", kErr, ""},
        {222, "setAttr n.param0 0; setAttr n.param2 -type \"string\" \"smile\"", "", "", kErr, ""},
        {223, "setAttr n.param0 0", "param2", "smile", kErr, ""},
        {229, "", "mixTracksOn", "0", kErr, ""},
        {229, "", "mixTracksOn", "1", kErr, ""},
        {221, "setAttr n.param0 0", "", "", kErr, ""},
        {219, "", "param0", "0", kErr, ""},
    });
}

// The remaining codes on a bound node outside a session: the pose and flexor index checks with
// the first index past the end, and the service codes, which print nothing there.
TEST_F(Codes, IndexChecksAndServiceCodesOnACube) {
    bindToCube();
    send(145);
    const std::string pose = "setAttr n.param0 " + get("param0");
    send(175);
    const std::string flexor = "setAttr n.param0 " + get("param0");
    run("setAttr n.param2 -type \"string\" \"\"");
    check({
        {137, pose, "", "", kErr, "MorvekNode2: there is no pose with this index."},
        {140, pose, "", "", kErr, "MorvekNode2: there is no pose target with such index."},
        {141, pose, "", "", kErr, "MorvekNode2: there is no pose target with such index."},
        {142, pose, "", "", kErr, "MorvekNode2: there is no pose target with such index."},
        {143, pose, "", "", kErr, "MorvekNode2: there is no pose with such index."},
        {144, pose, "", "", kErr, "MorvekNode2: there is no pose with such index"},
        {148, pose, "", "", kErr, "MorvekNode2: there is no pose with such index."},
        {149, pose, "", "", kErr, "MorvekNode2: there is no pose with such index."},
        {176, flexor, "param0", "1", kErr, ""},
        {178, flexor, "", "", kErr, "MorvekNode2: there is no flexor target with such index."},
        {179, flexor, "", "", kErr, "MorvekNode2: there is no flexor target with such index."},
        {180, flexor, "", "", kErr, "MorvekNode2: there is no flexor target with such index."},
        {157, "setAttr n.param0 -1", "", "", kErr, ""},
        {125, "setAttr n.param0 2", "objSmIt", "2", kErr, ""},
        {125, "setAttr n.param0 0", "objSmIt", "0", kErr, ""},
        {196, "", "param0", "1", kErr, ""},
    });
    for (int code : {106, 107, 108, 109, 110, 113, 114, 115, 116, 117, 118, 119, 120, 121, 183, 185, 189, 200, 211,
                     212, 213, 214, 216, 218, 240, 241, 242, 244, 245, 246, 247, 250, 251}) {
        check({{code, "setAttr n.param0 0", "", "", kErr, ""}});
    }
    // A new node's ramps hold no point yet (sampled as 1 without a word), and its pressure array
    // is filled only by a restore.
    check({
        {111, "", "", "", kErr, ""},
        {112, "", "", "", kErr, ""},
        {217, "", "", "", kErr, "MorvekNode2: PaintPressMult plug has 0 elements"},
    });
    // Extraction makes a new mesh shape.
    std::vector<std::string> before, after;
    s.melArray("ls -type mesh", before);
    check({{195, "", "", "", kErr, ""}});
    s.melArray("ls -type mesh", after);
    EXPECT_EQ(after.size(), before.size() + 1);
}

// The node's state: saved into and restored from its value, exported to and imported from a node
// file, and rebuilt from another mesh.
TEST_F(Codes, StateCodesOnACube) {
    bindToCube();
    const std::string file = shelltest::tempDir() + "/codeTable.mvn";
    const std::string missing = shelltest::tempDir() + "/no/such/dir/x.mvn";
    check({
        {28, "setAttr n.versionInt 3", "versionInt", "6527", kErr, ""},
        {30, "", "", "", kErr, ""},
        // an empty value restores nothing and prints nothing
        {29, "", "", "", kErr, ""},
        {32, "setAttr n.param2 -type \"string\" \"" + file + "\"", "", "", kErr, ""},
        {31, "setAttr n.param2 -type \"string\" \"" + file + "\"", "", "", kErr, "", "MorvekInvalidateSwatchFiles"},
        // a node outside any namespace keeps its joint names
        {33, "", "", "", kErr, ""},
        {132, "", "", "", kErr, ""},
        {134, "", "", "", kErr, ""},
        {174, "", "", "", kErr, ""},
        {89, "", "", "", kErr, ""},
        {203, "setAttr n.param0 0", "", "", kErr, ""},
        {207, "", "", "", kErr, "MorvekNode2: no pose parts collection."},
        {208, "", "", "", kErr, "MorvekNode2: no pose parts collection."},
    });
    // A node file that cannot be written or read: the message, and the trigger write fails.
    const std::pair<int, std::string> failures[] = {{32, "Dorvanta: failed to write to file " + missing},
                                                    {31, "Dorvanta: failed to read from file " + missing}};
    for (const auto& f : failures) {
        run("setAttr n.param2 -type \"string\" \"" + missing + "\"; setAttr n.commnad " + std::to_string(f.first));
        s.clearJournal();
        EXPECT_FALSE(s.mel("setAttr n.execute 1")) << f.first;
        EXPECT_TRUE(s.saw(kErr, f.second)) << f.first;
    }
    std::remove(file.c_str());
    // A new input mesh: a subdivided cube's node rebuilt from a plain one has its base level only.
    send(97);
    run("polyCube -n other; connectAttr otherShape.outMesh n.param2");
    // (the rebuild makes the falloff caches again from the node's ramps, which hold no point yet,
    // and compares the version the node was stored by with the running one)
    check({
        {104, "setAttr n.versionInt 6526; setAttr n.versionStr -type \"string\" \"v 6.5.26\"", "", "", kWarn,
         "Dorvanta node (v 6.5.26) loaded within Dorvanta plug-in (v 6.5.27)."},
        {90, "", "param0", "1", kErr, ""},
    });
    send(104, "setAttr n.versionInt 6527");
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
}

// Indices the codes do not test for themselves (negative ones, ones far past a list or past the
// 200 remembered mix weights) are refused or pass by without harm; a question that has no answer
// for them (whether a group member is empty) fails its trigger write.
TEST_F(Codes, OutOfRangeOperandsPassWithoutHarm) {
    bindToCube();
    send(220);   // one mix target with its track
    const int indexCodes[] = {7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  23,  24,  36,  37,  38,
                              40,  41,  43,  44,  46,  47,  48,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,
                              61,  62,  63,  65,  66,  69,  70,  71,  79,  80,  81,  82,  84,  85,  86,  87,  92,
                              93,  94,  95,  96,  123, 124, 125, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144,
                              147, 148, 149, 151, 157, 168, 169, 170, 171, 173, 176, 178, 179, 180, 199, 201, 203,
                              204, 205, 215, 221, 222, 223, 224, 225, 226, 227, 228, 230, 231, 232, 238, 239, 249,
                              253, 254, 255, 256};
    for (int index : {-5, 250}) {
        for (int code : indexCodes) {
            SCOPED_TRACE("code " + std::to_string(code) + " index " + std::to_string(index));
            run("setAttr n.param0 " + std::to_string(index) + "; setAttr n.param1 " + std::to_string(index) +
                "; setAttr n.commnad " + std::to_string(code));
            if (code == 69) {
                EXPECT_FALSE(s.mel("setAttr n.execute0 1"));
            } else {
                run("setAttr n.execute0 1");
            }
        }
    }
    send(219);
    EXPECT_EQ(get("param0"), "1");
}

// New UV sets read from the input mesh replace the old ones; the NEUTRAL's bases, built over the
// old sets, read the new ones afterwards.
TEST_F(Codes, MeshDataReplacesTheUVSetsTheBasesRead) {
    bindToCube();
    check({
        {183, "", "", "", kErr, ""},   // the NEUTRAL takes its skin from the input
        {250, "", "", "", kErr, ""},   // the targets' cages are derived through the NEUTRAL's bases
        {131, "", "", "", kErr, ""},
        {250, "", "", "", kErr, ""},
        {122, "", "param0", "1", kErr, ""},
    });
}

// A leader whose "followers" feed a second node's "lead": the track, group, target and mix codes
// repeat on the follower; a level change without a multi-mesh sculpt stays on the leader.
TEST_F(Codes, ALeaderRepeatsItsCodesOnItsFollower) {
    bindToCube();
    run("polyCube -n box2; createNode transform -n out2; createNode mesh -n out2Shape -p out2;"
        "createNode MorvekND -n f; connectAttr box2Shape.outMesh f.inputGeom; connectAttr f.outputGeom out2Shape.inMesh;"
        "getAttr out2Shape.outMesh; connectAttr n.followers f.lead");
    auto followerAnswer = [&](int code, const std::string& operands = "") {
        if (!operands.empty()) run(operands);
        run("setAttr f.commnad " + std::to_string(code));
        run("setAttr f.execute 1");
        return run("getAttr f.param0");
    };
    const std::string tracks = followerAnswer(35);
    const std::string groups = followerAnswer(45);
    const std::string extra = followerAnswer(21);
    const std::string levels = followerAnswer(90);
    check({
        {39, "setAttr n.param0 3", "", "", kErr, ""},
        {41, "setAttr n.param0 999", "", "", kErr, ""},
        {49, "", "", "", kErr, ""},
        // the follower stores its work area into its new extra target: its NEUTRAL is empty
        {22, "", "", "", kWarn, kNeutralFirst},
        {220, "", "", "", kErr, ""},
        {97, "", "param0", "1", kErr, ""},
    });
    EXPECT_EQ(followerAnswer(35), plusOne(tracks));
    EXPECT_EQ(followerAnswer(37, "setAttr f.param0 " + tracks), "3");
    EXPECT_EQ(run("getAttr f.posesActive"), "1");
    EXPECT_EQ(followerAnswer(45), plusOne(groups));
    EXPECT_EQ(followerAnswer(21), plusOne(extra));
    EXPECT_EQ(followerAnswer(219), "1");
    EXPECT_EQ(followerAnswer(90), levels);
    // Enabling and deleting the new track reach the follower too.
    check({
        {43, "setAttr n.param0 " + tracks + "; setAttr n.param1 0", "", "", kErr, ""},
    });
    run("setAttr f.param1 9");
    followerAnswer(44, "setAttr f.param0 " + tracks);
    EXPECT_EQ(run("getAttr f.param1"), "0");
    check({{40, "setAttr n.param0 " + tracks, "", "", kErr, ""}});
    EXPECT_EQ(followerAnswer(35), tracks);
}

// A multi-mesh sculpt: refused with one warning while the follower has another level count, run
// over both meshes when the counts match; the operations that cannot work on the composition
// say so; closing the session ends the multi-mesh sculpt and unlinks the follower.
TEST_F(Codes, AMultiMeshSculpt) {
    bindToCube();
    run("polyCube -n box2; createNode transform -n out2; createNode mesh -n out2Shape -p out2;"
        "createNode MorvekND -n f; connectAttr box2Shape.outMesh f.inputGeom; connectAttr f.outputGeom out2Shape.inMesh;"
        "getAttr out2Shape.outMesh; connectAttr n.followers f.lead; setAttr n.multiSculpt 1");
    run("setAttr f.commnad 97; setAttr f.execute 1");
    check({{0, "", "", "", kWarn, "Morvek: Can not start multi mesh sculping, numbers of subdivisions do not match"}});
    EXPECT_EQ(s.lines(Line::kWarning).size(), 1u);
    check({{1, "", "multiSculpt", "0", kErr, ""}});
    EXPECT_EQ(run("listConnections n.followers"), "");

    // Levels equal again: the leader sculpts both meshes.
    run("setAttr f.commnad 98; setAttr f.execute 1; connectAttr n.followers f.lead; setAttr n.multiSculpt 1");
    send(0);
    EXPECT_FALSE(printedAny(Line::kWarning) || printedAny(Line::kError)) << s.lastError();
    s.answerDialogs({"No"});
    const std::string twelveBlanks = "            ";
    check({
        {126, "setAttr n.bakeTexUVChannel 0", "", "", kWarn,
         "MorvekNode2: this operation is not supported for mesh compositions,"},
        {206, "", "", "", kWarn, "MorvekNode2: this operation is not supported yet for mesh compositions,"},
    });
    EXPECT_TRUE(s.saw(Line::kWarning, twelveBlanks + "exit sculpt mode and try again."));
    check({
        {120, "", "", "", kErr, ""},
        {121, "", "", "", kErr, ""},
        // a level added or dropped over the composition reaches the follower; dropping it
        // leaves param0 as the caller wrote it
        {97, "setAttr n.param0 7", "param0", "1", kWarn, std::string("n: code 97") + kNoUndoInSession},
        {90, "", "param0", "2", kErr, ""},
    });
    EXPECT_EQ(run("setAttr f.commnad 90; setAttr f.execute0 1; getAttr f.param0"), "2");
    check({
        {98, "setAttr n.param0 7", "param0", "7", kWarn, std::string("n: code 98") + kNoUndoInSession},
        {90, "", "param0", "1", kErr, ""},
    });
    EXPECT_EQ(run("setAttr f.commnad 90; setAttr f.execute0 1; getAttr f.param0"), "1");
    check({{1, "", "multiSculpt", "0", kErr, ""}});
    EXPECT_EQ(run("listConnections n.followers"), "");
}

// A node fed by a skinned plane: poses need the NEUTRAL first, and the joint highlight paints
// from the skin.
TEST_F(Codes, ANodeOnASkinnedPlane) {
    run("polyPlane -n arm -sx 2 -sy 1; deformer -type skinCluster arm;"
        "createNode joint -n shoulder; createNode joint -n elbow -p shoulder;"
        "connectAttr shoulder.worldMatrix[0] skinCluster1.matrix[0];"
        "connectAttr elbow.worldMatrix[0] skinCluster1.matrix[1];"
        "connectAttr armShape.outMesh n.inputGeom;"
        "createNode transform -n out; createNode mesh -n outShape -p out; connectAttr n.outputGeom outShape.inMesh;"
        "getAttr outShape.outMesh");
    // The NEUTRAL taken from a wider plane of the same topology.
    run("polyPlane -n wide -sx 2 -sy 1 -w 2; connectAttr wideShape.outMesh n.param2");
    check({
        {196, "", "param0", "1", kErr, ""},
        {138, "setAttr n.param0 0", "", "", kWarn, kNeutralFirst},
        {193, "", "", "", kInfo, "eImportNeutral", "MorvekUpdateNeutral"},
        {196, "", "param0", "0", kErr, ""},
        {138, "setAttr n.param0 0", "", "", kErr, "", "MorvekUpdatePoseSwatches"},
        {141, "setAttr n.param0 0", "", "", kErr, ""},
        {150, "", "", "", kErr, "MorvekNode2: nothing to update."},
    });
    run("disconnectAttr wideShape.outMesh n.param2");
    check({
        {209, "setAttr n.param2 -type \"string\" \"shoulder, elbow\"", "", "", kErr, "",
         "polyOptions -global -colorShadedDisplay 1;"},
        {210, "", "", "", kErr, "", "polyOptions -global -colorShadedDisplay 0;"},
        {187, "", "", "", kErr, ""},
        {191, "", "", "", kErr, ""},
    });
    // A corrective-sculpt key needs the corrective-sculpt track active: with a phoneme track
    // active the new corrective sculpt is made but not keyed.
    send(175);
    const std::string flexors = get("param0");
    send(39, "setAttr n.param0 2");
    send(35);
    const std::string phonemeTrack = get("param0");
    send(39, "setAttr n.param0 1");
    send(41, "setAttr n.param0 " + phonemeTrack);
    check({
        {177, "", "", "", kErr, "MorvekNode2: CS animation track should be selected to add the keyframe."},
        {175, "", "param0", plusOne(flexors), kErr, ""},
        {42, "", "param0", phonemeTrack, kErr, ""},
    });
    // A joint added to the skin after the poses were made is named at every session start; the
    // session opens all the same.
    run("createNode joint -n wrist -p elbow; connectAttr wrist.worldMatrix[0] skinCluster1.matrix[2]");
    check({
        {0, "", "", "", kWarn, "n- joint wrist was added after Morvek was connected"},
        {1, "", "", "", kErr, ""},
    });
}

// Plug and connection reactions as a user's setAttr and disconnectAttr reach them.
TEST_F(Codes, SettingsAndConnectionsTheNodeReactsTo) {
    bindToCube();
    // Painting vertex colours switches the colour display of the mesh downstream off.
    run("setAttr n.affectVertColor 1");
    EXPECT_EQ(run("getAttr outShape.displayColors"), "0");
    run("setAttr n.affectVertColor 0");
    EXPECT_EQ(run("getAttr outShape.displayColors"), "1");
    // With a pose part, "hiActiveParts" written true takes the highlight away (the colour display
    // off), written false paints it (which needs a skin the cube has not got).
    send(198, "setAttr n.param2 -type \"string\" \"arm, shoulder\"");
    s.clearJournal();
    run("setAttr n.hiActiveParts 1");
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 0;"));
    EXPECT_FALSE(printedAny(Line::kError));
    s.clearJournal();
    run("setAttr n.hiActiveParts 0");
    EXPECT_TRUE(s.saw(Line::kError, kNoSkin));
    // Writing "neutralize" runs nothing by itself.
    s.clearJournal();
    run("setAttr n.neutralize 1; setAttr n.neutralize 0");
    EXPECT_TRUE(s.lines(Line::kError).empty() && s.lines(Line::kWarning).empty());
    // The time input taken away ends the sculpt tool.
    s.clearJournal();
    run("disconnectAttr time1.outTime n.inTime");
    EXPECT_TRUE(s.saw(Line::kMel, "setToolTo selectSuperContext"));
}

// Saved with the scene and opened again: the version stamps of the save, the engine state read
// back, the render level set back to 0, and the per-mode arrays the scene never stores filled.
TEST_F(Codes, ASceneSavedAndOpenedAgain) {
    bindToCube();
    send(39, "setAttr n.param0 2");
    send(35);
    const std::string tracks = get("param0");
    send(49);
    send(45);
    const std::string groups = get("param0");
    send(97);
    run("setAttr n.numRenderSubdivLvls 1; setAttr n.versionInt 12; setAttr n.versionStr -type \"string\" \"old\"");
    const std::string path = shelltest::tempDir() + "/codeTableScene.rza";
    run("file -rename \"" + path + "\"");
    run("file -save");
    // The save stamps the running version.
    EXPECT_EQ(get("versionInt"), "6527");
    EXPECT_EQ(get("versionStr"), "v 6.5.27");
    run("file -f -new");
    run(kEditorProcs);
    run("file -open \"" + path + "\"");
    EXPECT_EQ(get("numRenderSubdivLvls"), "0");
    EXPECT_EQ(std::stof(get("paintPressMult[0]")), 0.1f);
    EXPECT_EQ(get("paintPressMult[12]"), "2");
    EXPECT_EQ(get("paintPressMult[13]"), "1");
    EXPECT_EQ(get("paintPressMult[17]"), "2");
    run("getAttr outShape.outMesh");
    send(35);
    EXPECT_EQ(get("param0"), tracks);
    send(37, "setAttr n.param0 " + std::to_string(std::stoi(tracks) - 1));
    EXPECT_EQ(get("param0"), "2");
    send(45);
    EXPECT_EQ(get("param0"), groups);
    send(90);
    EXPECT_EQ(get("param0"), "2");
}

// In a sculpt session: the ray cast answers in the ray plugs, the follower forms of the level
// codes leave the caller's param0 alone, and the session closes again.
TEST_F(Codes, ANodeOnACubeInASession) {
    bindToCube();
    send(0);
    // A ray from +z straight down the z axis meets the cube's front face at z = 0.5.
    const char* ray = "setAttr n.rayPosX 0.1; setAttr n.rayPosY 0.2; setAttr n.rayPosZ 5;"
                      "setAttr n.rayDirX 0; setAttr n.rayDirY 0; setAttr n.rayDirZ -1";
    check({
        {5, ray, "param0", "1", kErr, ""},
        {99, "setAttr n.param0 7", "param0", "7", kErr, ""},
        {100, "setAttr n.param0 7", "param0", "7", kErr, ""},
    });
    send(5, ray);
    EXPECT_NEAR(std::stod(get("rayPosX")), 0.1, 1e-6);
    EXPECT_NEAR(std::stod(get("rayPosY")), 0.2, 1e-6);
    EXPECT_NEAR(std::stod(get("rayPosZ")), 0.5, 1e-6);
    // The normal interpolated from the cube's vertex normals leans out of the front face.
    std::vector<std::string> normal;
    ASSERT_TRUE(s.melArray("getAttr n.brushNorm", normal));
    ASSERT_EQ(normal.size(), 3u);
    EXPECT_GT(std::stod(normal[2]), 0.5);
    // A ray that passes the cube: param0 0, the ray plugs as the caller left them.
    send(5, "setAttr n.rayPosX 3; setAttr n.rayPosY 3; setAttr n.rayPosZ 5");
    EXPECT_EQ(get("param0"), "0");
    EXPECT_EQ(get("rayPosX"), "3");
    EXPECT_EQ(get("rayPosZ"), "5");
    // The work area as a new mesh, an undo with no stroke, and the session's service codes.
    std::vector<std::string> before, after;
    s.melArray("ls -type mesh", before);
    check({
        {4, "", "", "", kErr, ""},
        {6, "", "", "", kErr, ""},
        {245, "", "", "", kErr, ""},
        {246, "", "", "", kErr, ""},
        {247, "", "", "", kErr, ""},
        {3, "", "", "", kErr, ""},
    });
    s.melArray("ls -type mesh", after);
    EXPECT_EQ(after.size(), before.size() + 1);
    // Finish and mark closes the session; finishing again without one is harmless.
    check({
        {2, "", "", "", kErr, ""},
        {1, "", "", "", kErr, ""},
    });
}

}  // namespace
}  // namespace sculpttest
