// The level queries and level-change steps of both node classes.
#include "nodes/common/MorvekLevelQueries.h"

#include <cstdio>
#include <reze/MGlobal.h>
#include <reze/MString.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

// param0 carries the level in and the number out, so the level is read before anything is written.
// A name goes to param2 instead, and param0 then keeps the level.
void MorvekAnswerLevelQuery(const KNode& node, MorvekLevelQuery query, const MPlug& param0, const MPlug& param2,
                            const char* who) {
    MPlug answer = param0;
    MPlug name = param2;
    const int level = answer.asInt();
    // The query's value picks the text in both message tables below, so their order (type,
    // vertices, faces, name) must match the enum.
    const int row = static_cast<int>(query);
    auto error = [who](const char* text) { MGlobal::displayError(MString(who) + text); };

    const KMorphDelta* delta = node.GetMorphDelta();
    const KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!mesh) {
        // The vertex count answers 0 silently; the others name what is missing.
        if (query != MorvekLevelQuery::kVerts)
            error(delta ? "can not retrieve number of subdivision levels - null geom\n"
                        : "can not retrieve number of subdivision levels - null object\n");
        // This applies to the name query too: without a mesh it gets 0 in param0, and param2 is
        // left alone.
        answer.setValue(0);
        return;
    }
    static const char* const kNullCollection[] = {
        "can not retrieve the subdivision level type - null collection\n",
        "can not retrieve the number of level verts - null collection\n",
        "can not retrieve the number of level faces - null collection\n",
        "can not retrieve the subdiv level name - null collection\n",
    };
    static const char* const kNullLevel[] = {
        "can not retrieve the subdivision level type - null level\n",
        "can not retrieve the number of level verts - null level\n",
        "can not retrieve the number of level faces - null level\n",
        "can not retrieve the subdiv level name - null level\n",
    };
    // Gives each query an answer that stands for failure: the text "none" for a name, -1 for a
    // type, 0 for a count. A count of 0 alone therefore does not tell a refusal from an empty
    // level; the message does.
    auto refuse = [&](const char* text) {
        error(text);
        if (query == MorvekLevelQuery::kName) name.setValue(MString("none"));
        else answer.setValue(query == MorvekLevelQuery::kType ? -1 : 0);
    };
    const KSubdivCollection* levels = mesh->GetCollection();
    if (!levels) return refuse(kNullCollection[row]);

    // Describe is handed no size, so the buffer must have the length that ISubdivLayer names for
    // it.
    char text[ISubdivLayer::kDescribeBufferSize] = {0};
    // Level 0 is the original geometry and has no layer to ask, so its counts come from the
    // collection's base. A cube of 6 faces and 8 vertices is named "0 Original [f6 v8]".
    if (level == 0) {
        switch (query) {
        case MorvekLevelQuery::kType:
            MGlobal::displayInfo(MString(who) + "can not retrieve the subdivision level 0 type - it is original geometry\n");
            answer.setValue(-1);
            break;
        case MorvekLevelQuery::kVerts: answer.setValue(levels->GetBaseVertCount()); break;
        case MorvekLevelQuery::kFaces: answer.setValue(levels->GetBaseFaceCount()); break;
        case MorvekLevelQuery::kName:
            std::snprintf(text, sizeof text, "0 Original [f%i v%i]", levels->GetBaseFaceCount(),
                          levels->GetBaseVertCount());
            name.setValue(MString(text));
        }
        return;
    }
    // A negative level is not passed to GetLayer; it ends in the same refusal as a level without a
    // layer. Level -1 asked for its type answers -1 with the "null level" message.
    const ISubdivLayer* layer = level > 0 ? levels->GetLayer(level) : nullptr;
    if (!layer) return refuse(kNullLevel[row]);
    switch (query) {
    case MorvekLevelQuery::kType: answer.setValue(layer->GetType()); break;
    case MorvekLevelQuery::kVerts: answer.setValue(layer->GetVertCount()); break;
    case MorvekLevelQuery::kFaces: answer.setValue(layer->GetFaceCount()); break;
    case MorvekLevelQuery::kName:
        layer->Describe(text);
        name.setValue(MString(text));
    }
}

// Answers the first missing part from the outside in: 0 the object, 1 its mesh, 2 the mesh's
// collection, or -1 when all three are there. The numbers index the message tables of
// MorvekShowLevelFailure, so the two must change together.
int MorvekMissingLevelPart(const MKNode& node) {
    const KMeshObject* object = node.GetMeshObject();
    if (!object) return 0;
    if (!object->GetMesh()) return 1;
    return object->GetMesh()->GetCollection() ? -1 : 2;
}

void MorvekShowLevelFailure(int missing, bool subdivide, const char* who) {
    static const char* const kSubdivide[] = {
        "can not subdivide - null object\n",
        "can not subdivide - null geom\n",
        "can not subdivide - null collection\n",
    };
    static const char* const kDelete[] = {
        "can not delete top subdivion level - null object\n",
        "can not delete top subdivion level - null geom\n",
        "can not delete top subdivion level - null collection\n",
    };
    // Lets a caller pass on the result of MorvekMissingLevelPart as it is: -1, nothing missing,
    // shows no message.
    if (missing < 0 || missing > 2) return;
    MGlobal::displayError(MString(who) + (subdivide ? kSubdivide : kDelete)[missing]);
}

// Returns what `change` returned, or false when it was not run. A node that is sculpting leaves
// param0 untouched, while a missing part or a failed change writes 0 there.
bool MorvekFollowLevelChange(MKNode& node, const MPlug& param0, const std::function<bool()>& change, const char* who) {
    // A follower in its own session keeps its levels; the leader's session holds them.
    if (node.IsSculpting()) return false;
    MPlug answer = param0;
    // Checked before `change` runs, so the change can count on an object, a mesh and a collection
    // being there.
    const int missing = MorvekMissingLevelPart(node);
    if (missing >= 0) {
        answer.setValue(0);
        MorvekShowLevelFailure(missing, true, who);
        return false;
    }
    // The delta is in object space outside a session too: it changes levels as it is, as the
    // lead's own does.
    const bool done = change();
    answer.setValue(done ? 1 : 0);
    if (!done) MGlobal::displayError(MString(who) + "can not subdivide\n");
    MGlobal::displayInfo("Subdivs done");
    return done;
}

void MorvekRefreshLevelEditors(const MPlug& param0, const char* mel) {
    MPlug answer = param0;
    int answered = 0;
    // The answer is saved across the command because the level queries also answer through param0:
    // an editor that asks for a level while refreshing would overwrite it. Putting it back leaves
    // the caller's result for whoever reads the plug next.
    answer.getValue(answered);
    MGlobal::executeCommand(mel, false, false);
    answer.setValue(answered);
}
