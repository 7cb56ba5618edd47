// The level queries of both node classes over the sculpt delta's levels.
#include "nodes/common/MorvekLevelQueries.h"

#include <cstdio>
#include <reze/MGlobal.h>
#include <reze/MString.h>
#include "core/engine/KNode.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

void MorvekAnswerLevelQuery(const KNode& node, MorvekLevelQuery query, const MPlug& param0, const MPlug& param2,
                            const char* who) {
    MPlug answer = param0;
    MPlug name = param2;
    const int level = answer.asInt();
    const int row = static_cast<int>(query);
    auto error = [who](const char* text) { MGlobal::displayError(MString(who) + text); };

    const KMorphDelta* delta = node.GetMorphDelta();
    const KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!mesh) {
        // The vertex count answers 0 silently; the others name what is missing.
        if (query != MorvekLevelQuery::kVerts)
            error(delta ? "can not retrieve number of subdivision levels - null geom\n"
                        : "can not retrieve number of subdivision levels - null object\n");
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
    auto refuse = [&](const char* text) {
        error(text);
        if (query == MorvekLevelQuery::kName) name.setValue(MString("none"));
        else answer.setValue(query == MorvekLevelQuery::kType ? -1 : 0);
    };
    const KSubdivCollection* levels = mesh->GetCollection();
    if (!levels) return refuse(kNullCollection[row]);

    char text[ISubdivLayer::kDescribeBufferSize] = {0};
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
