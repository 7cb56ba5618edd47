// Reading a node state without losing the present one: a stream that cannot be read whole leaves
// the node's content as it was.
#include "reze/binding/MKNode.h"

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

int MKNode::ReadFromKeeping(KChunkStream& in) {
    // The present content, kept as a stream, and which of the optional members it lacked: a
    // failed read may have made them, and they go again with the rest of what it read.
    KChunkStream before;
    before.BeginWrite();
    const int kept = WriteTo(before);
    before.EndWrite();
    const bool hadObject = meshObject, hadNeutral = neutral, hadNeutralC = neutralC, hadBases = neutralBases,
               hadBases0 = neutralBases0, hadParts = poseParts, hadMix = mixTargets, hadRbf = rbfDelta,
               hadBackup = neutralBackup, hadColors = colorDelta, hadTracks = controlCollection,
               hadDelta = morphDelta, hadRefImages = refImages;

    int rc = in.BeginRead();
    if (rc == 0) rc = ReadFrom(in) ? -2 : 0;
    if (rc == 0) rc = in.EndRead() ? -3 : 0;
    if (rc == 0) return 0;

    if (kept == 0 && before.BeginRead() == 0) ReadFrom(before);
    auto drop = [](bool had, auto*& member) {
        if (!had) {
            delete member;
            member = nullptr;
        }
    };
    if (!hadObject && meshObject) {
        // Display caches may still point at it; it goes with the node.
        retired.emplace_back(meshObject);
        meshObject = nullptr;
    }
    if (!hadColors && colorDelta) {
        retired.emplace_back(colorDelta);
        colorDelta = nullptr;
    }
    drop(hadNeutral, neutral);
    drop(hadNeutralC, neutralC);
    drop(hadBases, neutralBases);
    drop(hadBases0, neutralBases0);
    ForgetPairBuilds();
    drop(hadParts, poseParts);
    drop(hadMix, mixTargets);
    drop(hadRbf, rbfDelta);
    drop(hadBackup, neutralBackup);
    drop(hadTracks, controlCollection);
    drop(hadDelta, morphDelta);
    drop(hadRefImages, refImages);
    // -1 .. -3: the step that failed (begin, node chunk, end).
    return rc > 0 ? -1 : rc;
}
