/*
 * Defines the shared cursors and the base behaviour of a tool context. The pointer handlers report
 * success and leave the event alone, while the image accessors store and return a string per slot
 * under the same range check.
 */
#include <reze/MPxContext.h>

const MCursor MCursor::defaultCursor(MString("default"));
const MCursor MCursor::crossHairCursor(MString("crossHair"));
const MCursor MCursor::editCursor(MString("edit"));
const MCursor MCursor::pencilCursor(MString("pencil"));
const MCursor MCursor::handCursor(MString("hand"));

// The base context does nothing with pointer events; it accepts them.
MStatus MPxContext::doPress(MEvent&) { return MStatus::kSuccess; }
MStatus MPxContext::doDrag(MEvent&) { return MStatus::kSuccess; }
MStatus MPxContext::doRelease(MEvent&) { return MStatus::kSuccess; }
MStatus MPxContext::doHold(MEvent&) { return MStatus::kSuccess; }
MStatus MPxContext::doEnterRegion(MEvent&) { return MStatus::kSuccess; }

MStatus MPxContext::setImage(const MString& image, ImageIndex index) {
    // The index is used directly as the array subscript, and a cast can give an enum a value
    // outside its named range.
    if (index < kImage1 || index > kImage3) return MStatus::kInvalidParameter;
    images_[index] = image;
    return MStatus::kSuccess;
}

// A bad index yields an empty string, with kInvalidParameter in st when st is given.
MString MPxContext::image(ImageIndex index, MStatus* st) const {
    bool ok = index >= kImage1 && index <= kImage3;
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return ok ? images_[index] : MString();
}
