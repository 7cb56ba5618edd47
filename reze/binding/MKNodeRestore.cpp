// Reading a node state without losing the present one: a stream that cannot be read whole leaves
// the node's content as it was.
#include "reze/binding/MKNode.h"
#include "reze/binding/MKColorDelta.h"
#include <reze/MAnimControl.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MPointArray.h>

#include "core/engine/KMeshObject.h"
#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "display/core/KRefImageCollection.h"

using DorvantaSDK::KChunkStream;

// The pose parts count as held where a save writes them: a collection emptied (its last part
// deleted) is not written, and content read back over a node with parts must drop them.
MKNode::Members MKNode::HeldMembers() const {
    const bool parts = poseParts != nullptr && poseParts->GetCount() > 0;
    return {meshObject != nullptr,   neutral != nullptr,      neutralC != nullptr, neutralBases != nullptr,
            neutralBases0 != nullptr, parts,                  mixTargets != nullptr, rbfDelta != nullptr,
            neutralBackup != nullptr, colorDelta != nullptr,  controlCollection != nullptr,
            morphDelta != nullptr,    refImages != nullptr};
}

void MKNode::DropMembersNotIn(const Members& had) {
    auto drop = [](bool held, auto*& member) {
        if (!held) {
            delete member;
            member = nullptr;
        }
    };
    if (!had.object && meshObject) {
        // Display caches may still point at it; it goes with the node.
        retired.emplace_back(meshObject);
        meshObject = nullptr;
    }
    if (!had.colors && colorDelta) {
        retired.emplace_back(colorDelta);
        colorDelta = nullptr;
    }
    drop(had.neutral, neutral);
    drop(had.neutralC, neutralC);
    drop(had.bases, neutralBases);
    drop(had.bases0, neutralBases0);
    ForgetPairBuilds();
    drop(had.parts, poseParts);
    drop(had.mix, mixTargets);
    drop(had.rbf, rbfDelta);
    drop(had.backup, neutralBackup);
    drop(had.tracks, controlCollection);
    drop(had.delta, morphDelta);
    drop(had.refImages, refImages);
}

MObject MKNode::InputSetUpFrom() const {
    const MObject last = LastInputMesh();
    int count = 0;
    const DorvantaSDK::KPoint3* rest = meshObject ? meshObject->GetRestVerts(count) : nullptr;
    if (last.isNull() || !rest || !last.hasFn(MFn::kMesh) || MFnMesh(last).numVertices() != count) return last;
    MObject copy = MFnMeshData().create();
    MFnMesh mesh;
    if (mesh.copy(last, copy).isNull()) return last;
    MPointArray points(static_cast<unsigned int>(count));
    for (int i = 0; i < count; ++i) points[i] = MPoint(rest[i].x, rest[i].y, rest[i].z);
    mesh.setPoints(points);
    return copy;
}

std::unique_ptr<KChunkStream> MKNode::ShownHighlight() const {
    if (!paintUnderHighlight || !colorDelta) return nullptr;
    auto s = std::make_unique<KChunkStream>();
    if (s->BeginWrite() != 0 || colorDelta->WriteTo(*s) != 0 || s->EndWrite() != 0) return nullptr;
    return s;
}

void MKNode::ShowHighlightAgain(KChunkStream* shown) {
    paintUnderHighlight.reset();
    if (!shown || !colorDelta) return;
    auto highlight = std::make_unique<MKColorDelta>(this);
    if (shown->BeginRead() != 0 || highlight->ReadFrom(*shown) != 0 || shown->EndRead() != 0) return;
    paintUnderHighlight = std::make_unique<DorvantaSDK::KColorDelta>(this, *colorDelta);
    // Display caches may still point at the colours read; they go with the node.
    retired.emplace_back(colorDelta);
    colorDelta = highlight.release();
}

int MKNode::ReadFromKeeping(KChunkStream& in, const std::function<bool()>& accept) {
    // The present content, kept as a stream, and which of the optional members it lacked: a
    // failed read may have made them, and they go again with the rest of what it read.
    KChunkStream before;
    before.BeginWrite();
    const int kept = WriteTo(before, false);
    before.EndWrite();
    const Members had = HeldMembers();
    const std::unique_ptr<KChunkStream> shown = ShownHighlight();

    int rc = in.BeginRead();
    if (rc == 0) rc = ReadFrom(in) ? -2 : 0;
    if (rc == 0) rc = in.EndRead() ? -3 : 0;
    if (rc == 0 && accept && !accept()) rc = -4;
    if (rc == 0) {
        // A scene's content was saved at the time the scene opens at; an undo's says its own.
        readBackShownAt = MAnimControl::currentTime();
        return 0;
    }

    if (kept == 0 && before.BeginRead() == 0) ReadFrom(before);
    DropMembersNotIn(had);
    ShowHighlightAgain(shown.get());
    // -1 .. -4: the step that failed (begin, node chunk, end, the caller's check).
    return rc > 0 ? -1 : rc;
}
