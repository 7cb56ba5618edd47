// The reference-picture operations: counting, the emptiness answer, icon files and their names,
// loading a picture file into an entry, which picture is shown, and a fresh hand-off for the
// reference-image locator. Also the steps the later code groups share: refreshing the sculpt
// display and posing the scene joints from a target.
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MFnDependencyNode.h>
#include "core/morph/KJoint.h"
#include "core/morph/KMorphTarget.h"
#include "display/core/KDisplayCache.h"
#include "display/core/KRefImage.h"
#include "display/reze/MKRefImage.h"
#include "display/reze/MKRefImageCollection.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "nodes/common/MorvekMapSteps.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJoint.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// These three texts serve the emptiness, name and visibility operations as well as the swatch
// writer, so an error that speaks of writing a swatch can come from a plain query.
const char* const kNullCollection = "MorvekNode2: can not write ref image swatch - null collection.";
const char* const kNoIndex = "MorvekNode2: can not write ref images swatch - no image with this index.";
const char* const kNullImage = "MorvekNode2: can not write ref images swatch - null image.";

}  // namespace

// Each slot is indexed by its operation code and holds a member function pointer. The flexor codes
// are chained on at the end, so one call here fills in both groups.
void MorvekNode2::addRefImageCodes(CodeOp* table) {
    table[MorvekCode::eClearTargetDeltas] = &MorvekNode2::ClearTargetDeltas;
    table[MorvekCode::eGetNumRefImages] = &MorvekNode2::GetNumRefImages;
    table[MorvekCode::eIsRefImageEmpty] = &MorvekNode2::IsRefImageEmpty;
    table[MorvekCode::eWriteRefImageSwatch] = &MorvekNode2::WriteRefImageSwatch;
    table[MorvekCode::eGetRefImageSwatchPath] = &MorvekNode2::GetRefImageSwatchPath;
    table[MorvekCode::eLoadRefImage] = &MorvekNode2::LoadRefImage;
    table[MorvekCode::eGetVisibleRefImage] = &MorvekNode2::GetVisibleRefImage;
    table[MorvekCode::eShowRefImage] = &MorvekNode2::ShowRefImage;
    table[MorvekCode::eUpdateRefImageCallback] = &MorvekNode2::UpdateRefImageCallback;
    addFlexorCodes(table);
}

// ------------------------------------------------------------------ shared steps

void MorvekNode2::refreshSculptDisplay() {
    // Outside a session nothing is rebuilt. Inside one the octree is rebuilt even when there is no
    // display cache.
    if (!IsSculpting()) return;
    UpdateOctTreeRebuild();
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
}

void MorvekNode2::applyTargetJoints(KMorphTarget* target) { setTargetJoints(target); }

// The cast gives null both for a missing collection and for one of another type, and callers
// report the two cases alike.
MKRefImageCollection* MorvekNode2::refImageCollection() const {
    return dynamic_cast<MKRefImageCollection*>(GetRefImages());
}

// ------------------------------------------------------------------ codes

void MorvekNode2::ClearTargetDeltas(MorvekCodeCall&) {
    KMorphTarget* t = GetTarget(plugInt(aParam0));
    if (!t) return;
    // Shape and colour deltas are tested apart, so a target that holds only colours is still
    // cleared. An index without a target is passed over silently.
    if (t->HasDeltas()) t->ClearGeometry();
    if (t->HasColorDeltas()) t->ClearColors();
}

void MorvekNode2::GetNumRefImages(MorvekCodeCall&) {
    KRefImageCollection* images = GetRefImages();
    // A missing collection counts as 0 pictures and raises no error, unlike the operations below.
    plug(aParam0).setValue(images ? images->GetCount() : 0);
}

// Callers stop on a null result and add no message of their own.
static MKRefImage* pickImage(MKRefImageCollection* images, int i, const char* nullCollection,
                             const char* noIndex, const char* nullImage) {
    return morvekmaps::checkedRefImage(images, i, nullCollection, noIndex, nullImage);
}

void MorvekNode2::IsRefImageEmpty(MorvekCodeCall&) {
    MKRefImage* image = pickImage(refImageCollection(), plugInt(aParam0), kNullCollection, kNoIndex, kNullImage);
    // The answer overwrites the index in the same plug: 3 goes in, and 1 comes out if picture 3
    // has no path, otherwise 0. When the lookup fails, the plug still holds the index.
    if (image) plug(aParam0).setValue(image->GetPath() ? 0 : 1);
}

void MorvekNode2::WriteRefImageSwatch(MorvekCodeCall&) {
    MKRefImageCollection* images = refImageCollection();
    const int i = plugInt(aParam0);
    // Index -1 writes the swatches of the whole collection. With a null collection, -1 falls
    // through to the lookup below, which is given the null collection message.
    if (images && i == -1) {
        if (!images->WriteSwatches()) MGlobal::displayError("MorvekNode2: can not write ref images swatches - IO error.");
        return;
    }
    MKRefImage* image = pickImage(images, i, kNullCollection, kNoIndex, kNullImage);
    if (!image) return;
    // A picture without a swatch is turned away here, before any write is tried.
    if (!image->GetSwatch()) {
        MGlobal::displayError("MorvekNode2: ref image is empty\n");
        return;
    }
    if (!image->WriteSwatch()) MGlobal::displayError("MorvekNode2: can not write ref image swatch - IO error.");
}

void MorvekNode2::GetRefImageSwatchPath(MorvekCodeCall&) {
    MKRefImage* image = pickImage(refImageCollection(), plugInt(aParam0), kNullCollection, kNoIndex, kNullImage);
    if (!image) return;
    const MString name = image->SwatchFileName();
    if (name.length() == 0) {
        MGlobal::displayError(kNullImage);
        return;
    }
    // The name goes to a different plug from the index, so the index survives the call. On an
    // error this plug keeps its former text.
    plug(aParam2).setValue(name);
}

void MorvekNode2::LoadRefImage(MorvekCodeCall& call) {
    const MString file = plugString(aParam2);
    // The index must be read before the closing call, which overwrites the same plug with the
    // shown picture's index.
    MKRefImage* image = pickImage(refImageCollection(), plugInt(aParam0),
                                  "MorvekNode2: can not load ref image - null collection.",
                                  "MorvekNode2: can not load ref image - no image with this index.",
                                  "MorvekNode2: can not load ref image - null image.");
    if (image) image->Load(file.asChar());
    // Whatever the load did, the answer is the shown picture's index.
    GetVisibleRefImage(call);
}

void MorvekNode2::GetVisibleRefImage(MorvekCodeCall&) {
    KRefImageCollection* images = GetRefImages();
    if (!images) {
        MGlobal::displayError(kNullCollection);
        return;
    }
    plug(aParam0).setValue(images->GetVisibleIndex());
}

void MorvekNode2::ShowRefImage(MorvekCodeCall&) {
    KRefImageCollection* images = GetRefImages();
    if (!images) {
        MGlobal::displayError(kNullCollection);
        return;
    }
    const int i = plugInt(aParam0);
    // Asking for the picture already shown switches it off: with 2 visible, a request for 2 passes
    // -1, while a request for 0 passes 0. The plug keeps the requested index, so a caller must
    // query the visible one to learn the outcome.
    images->ShowImage(i == images->GetVisibleIndex() ? -1 : i);
}

void MorvekNode2::UpdateRefImageCallback(MorvekCodeCall&) {
    const MPlug out = plug(aRefimageCbk);
    // A new value carrying this node is built only while something is connected to the plug;
    // otherwise the call does nothing.
    if (out.isConnected()) putData(out, MorvekRefImageCallback(this));
}
