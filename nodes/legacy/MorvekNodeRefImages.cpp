// The legacy node's target clearing and reference-image codes: counting the pictures, whether one
// has a file, their icon files and names, loading a picture file into an entry, which picture is
// shown, and a fresh hand-off for the reference-image locator. Codes 143 to 147 and 149 to 157
// have no operation.
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include "core/morph/KMorphTarget.h"
#include "display/reze/MKRefImage.h"
#include "display/reze/MKRefImageCollection.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "nodes/common/MorvekMapSteps.h"
#include "nodes/common/MorvekPlugValues.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;
using morvekplugs::intOf;
using morvekplugs::stringOf;

namespace {

const char* const kNullCollection = "MorvekNode: can not write ref image swatch - null collection.";
const char* const kNoIndex = "MorvekNode: can not write ref images swatch - no image with this index.";
const char* const kNullImage = "MorvekNode: can not write ref images swatch - null image.";

// The three messages go into the lookup with the index, so callers only test the result for null
// and add no error text of their own.
MKRefImage* swatchImage(MKRefImageCollection* images, int i) {
    return morvekmaps::checkedRefImage(images, i, kNullCollection, kNoIndex, kNullImage);
}

}  // namespace

// Each operation sits at the index equal to its code, which is how runCode finds it. Entries that
// no add function fills stay null from the table's zero initialisation, and hasOperation turns
// those codes away.
void MorvekNode::addRefImageCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eClearTarget] = &MorvekNode::ClearTarget;
    table[eGetNumRefImages] = &MorvekNode::GetNumRefImages;
    table[eGetRefImagePathState] = &MorvekNode::GetRefImagePathState;
    table[eWriteRefImageSwatch] = &MorvekNode::WriteRefImageSwatch;
    table[eGetRefImageSwatchName] = &MorvekNode::GetRefImageSwatchName;
    table[eLoadRefImage] = &MorvekNode::LoadRefImage;
    table[eGetShownRefImage] = &MorvekNode::GetShownRefImage;
    table[eToggleRefImage] = &MorvekNode::ToggleRefImage;
    table[eUpdateRefImageCallback] = &MorvekNode::UpdateRefImageCallback;
}

// Null comes back both when the node holds no collection and when the one it holds is not an
// MKRefImageCollection, so callers have to handle null.
MKRefImageCollection* MorvekNode::refImageCollection() const {
    return dynamic_cast<MKRefImageCollection*>(GetRefImages());
}

void MorvekNode::ClearTarget(MPlugArray&) {
    KMorphTarget* target = GetTarget(intOf(plug(aParam0)));
    if (!target) return;
    // Shape and colour are tested apart, so a target that holds only one of them has just that one
    // cleared.
    if (target->HasDeltas()) target->ClearGeometry();
    if (target->HasColorDeltas()) target->ClearColors();
}

void MorvekNode::GetNumRefImages(MPlugArray&) {
    KRefImageCollection* images = GetRefImages();
    // The count replaces whatever the caller left in the parameter; a node without a collection
    // answers 0 and reports no error.
    plug(aParam0).setValue(images ? images->GetCount() : 0);
}

void MorvekNode::GetRefImagePathState(MPlugArray&) {
    // The same plug carries the index in and the answer out: 0 when the picture has a path, 1 when
    // it has none. If the lookup gives null, the plug keeps the index.
    if (MKRefImage* image = swatchImage(refImageCollection(), intOf(plug(aParam0))))
        plug(aParam0).setValue(image->GetPath() ? 0 : 1);
}

void MorvekNode::WriteRefImageSwatch(MPlugArray&) {
    MKRefImageCollection* images = refImageCollection();
    const int i = intOf(plug(aParam0));
    // Index -1 asks for the swatches of the whole collection in one call. With no collection, -1
    // goes on to the lookup below, which is given the null-collection message.
    if (images && i == -1) {
        if (!images->WriteSwatches()) MGlobal::displayError("MorvekNode: can not write ref images swatches - IO error.");
        return;
    }
    MKRefImage* image = swatchImage(images, i);
    if (!image) return;
    // An entry can exist without a swatch, so this case gets its own message, apart from a failed
    // write.
    if (!image->GetSwatch()) {
        MGlobal::displayError("MorvekNode: ref image is empty\n");
        return;
    }
    if (!image->WriteSwatch()) MGlobal::displayError("MorvekNode: can not write ref image swatch - IO error.");
}

void MorvekNode::GetRefImageSwatchName(MPlugArray&) {
    // "refimage_" and the name made one safe file-name component, or "EMPTY.png" without pixels.
    if (MKRefImage* image = swatchImage(refImageCollection(), intOf(plug(aParam0))))
        plug(aParam2).setValue(image->SwatchFileName());
}

void MorvekNode::LoadRefImage(MPlugArray& affected) {
    const MString file = stringOf(plug(aParam2));
    // The index has to be read before GetShownRefImage runs, because that call overwrites the same
    // parameter with its answer.
    MKRefImage* image = morvekmaps::checkedRefImage(refImageCollection(), intOf(plug(aParam0)),
                                                    "MorvekNode: can not load ref image - null collection.",
                                                    "MorvekNode: can not load ref image - no image with this index.",
                                                    "MorvekNode: can not load ref image - null image.");
    if (image) image->Load(file.asChar());
    // Whatever the load did, the answer is the shown picture's index.
    GetShownRefImage(affected);
}

void MorvekNode::GetShownRefImage(MPlugArray&) {
    KRefImageCollection* images = GetRefImages();
    if (!images) {
        MGlobal::displayError(kNullCollection);
        return;
    }
    plug(aParam0).setValue(images->GetVisibleIndex());
}

void MorvekNode::ToggleRefImage(MPlugArray&) {
    KRefImageCollection* images = GetRefImages();
    if (!images) {
        MGlobal::displayError(kNullCollection);
        return;
    }
    // The shown picture hides everything; another one is shown alone, when it can be shown.
    const int i = intOf(plug(aParam0));
    // With picture 2 shown, asking for 2 passes -1 and hides it, while asking for 0 passes 0 and
    // shows that one instead.
    images->ShowImage(i == images->GetVisibleIndex() ? -1 : i);
}

void MorvekNode::UpdateRefImageCallback(MPlugArray&) {
    MPlug out = plug(aRefimageCbk);
    // Without a connection there is nobody to receive the hand-off, so no data object is made.
    if (!out.isConnected()) return;
    MFnPluginData fn;
    MStatus st;
    MObject value = fn.create(MorvekRefImageCallback::id, &st);
    // The data is asked for only when the creation succeeded, and the cast yields null if it is of
    // another type.
    auto* data = st ? dynamic_cast<MorvekRefImageCallback*>(fn.data()) : nullptr;
    if (!data) return;
    data->copy(MorvekRefImageCallback(this));
    // The plug is set only after the copy has put this node's callback into the new object, so the
    // connected side receives filled data.
    out.setValue(value);
}
