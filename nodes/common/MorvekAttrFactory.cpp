// The creation of one node attribute from its table row, shared by both node classes.
#include "nodes/common/MorvekAttrFactory.h"

#include <algorithm>
#include <cstring>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnData.h>
#include <reze/MFnGenericAttribute.h>
#include <reze/MFnMatrixAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnNumericData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MFnUnitAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MRampAttribute.h>
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "reze/util/MorvekBlindData.h"

using namespace MorvekAttrKinds;
using T = Type;

namespace {

// The accepted data of "param2", each with the end of the message of a failed acceptance.
struct Accept {
    // Each row sets either data or numeric and leaves the other kInvalid; createParam2 uses that
    // to choose the overload of addAccept.
    MFnData::Type data;
    MFnNumericData::Type numeric;
    const char* failure;
};
const Accept kParam2Accepts[] = {
    {MFnData::kMesh, MFnNumericData::kInvalid, "can not add kMesh accept to param2\n"},
    {MFnData::kString, MFnNumericData::kInvalid, "can not add kString accept to param2\n"},
    {MFnData::kPointArray, MFnNumericData::kInvalid, "can not add kPointArray accept to param2\n"},
    {MFnData::kInvalid, MFnNumericData::k2Float, "can not add k2Float accept to param2\n"},
};

// The messages of failed creations, for the attributes whose creation is tested.
struct CreationFailure {
    // Compared as a whole string with the row's long name, so renaming an attribute means changing
    // its entry here too, or it falls back to the general message.
    const char* longName;
    const char* message;
};
const CreationFailure kCreationFailures[] = {
    {"toolSize", "can not create float array attribute\n"},
    {"falloff", "can not create ramp attribute\n"},
    {"falloff2", "can not create ramp2 attribute\n"},
    {"param2", "can not create generic attribute\n"},
    {"blindData", "can not create blind data attribute\n"},
    {"displayCbk", "can not create displayCbk attribute\n"},
    {"stencilCbk", "can not create stencilCbk attribute\n"},
    {"refimageCbk", "can not create refimageCbk attribute\n"},
    {"disconnectedGeom", "can not create disconnectedGeom attribute\n"},
    {"subTracks", "can not create int array attribute\n"},
    {"groupTracks", "can not create array group tracks attribute\n"},
    {"mixTracks", "can not create array mix tracks attribute."},
    {"versionStr", "can not create version string attribute\n"},
};

void reportCreation(const MorvekAttrDef& r, const char* prefix) {
    // The prefix comes from the caller, so each node class can put its own name before the shared
    // text.
    MGlobal::displayError(MString(prefix) + MorvekCreationFailure(r.longName));
}

MFnNumericData::Type numericType(Type t) {
    switch (t) {
    case T::Int: return MFnNumericData::kInt;
    case T::Float: return MFnNumericData::kFloat;
    case T::Double: return MFnNumericData::kDouble;
    case T::Bool: return MFnNumericData::kBoolean;
    case T::Int2: return MFnNumericData::k2Int;
    case T::Float2: return MFnNumericData::k2Float;
    case T::Float3: return MFnNumericData::k3Float;
    // Types with no numeric counterpart end here. MorvekCreateAttribute handles the other known
    // kinds before its default branch, so a new kind needs a case there or here.
    default: return MFnNumericData::kInvalid;
    }
}

MTypeId pluginDataId(Type t) {
    switch (t) {
    case T::BlindData: return MorvekBlindData::id;
    case T::SurfaceCallback: return MorvekSurfaceCallback::id;
    case T::StencilCallback: return MorvekStencilCallback::id;
    // Stands for RefImageCallback: the caller passes only the four plug-in data types, and the
    // other three have their own cases.
    default: return MorvekRefImageCallback::id;
    }
}

void setNumericDefault(MFnNumericAttribute& fn, const MorvekAttrDef& r) {
    // The table holds one double per row, converted to the attribute's own type and repeated for
    // each component: 2.7 on an Int2 row gives (2, 2), and 1.0 on a Float3 row gives (1, 1, 1).
    // For a Bool, whatever is not 0 counts as true.
    switch (r.type) {
    case T::Int: fn.setDefault(static_cast<int>(r.deflt)); break;
    case T::Float: fn.setDefault(static_cast<float>(r.deflt)); break;
    case T::Double: fn.setDefault(r.deflt); break;
    case T::Bool: fn.setDefault(r.deflt != 0.0); break;
    case T::Int2: fn.setDefault(static_cast<int>(r.deflt), static_cast<int>(r.deflt)); break;
    case T::Float2: fn.setDefault(static_cast<float>(r.deflt), static_cast<float>(r.deflt)); break;
    default: fn.setDefault(static_cast<float>(r.deflt), static_cast<float>(r.deflt), static_cast<float>(r.deflt));
    }
}

void setFlags(MFnAttribute& fn, const MorvekAttrDef& r) {
    fn.setHidden(true);
    fn.setKeyable((r.flags & kKeyable) != 0);
    // Storability comes from the row's own field, not from a flag bit.
    fn.setStorable(r.stored);
    // Array and delete-on-disconnect are only switched on; without the bit the host's default
    // stays. Keyable is written either way.
    if (r.flags & kArray) fn.setArray(true);
    if (r.flags & kDeleteOnDisconnect) fn.setDisconnectBehavior(MFnAttribute::kDelete);
}

// A curve ramp stays visible; each of its children is hidden, even when the creation failed.
MObject createRamp(const MorvekAttrDef& r, const char* prefix) {
    // Only the names of the row are used for a ramp: setFlags is not called, so its flags, stored
    // and deflt have no effect here.
    MStatus st;
    MObject a = MRampAttribute::createCurveRamp(r.longName, r.shortName, &st);
    if (!st) reportCreation(r, prefix);
    MFnCompoundAttribute fn(a);
    // The function set is a temporary, but the hidden state is written to the child attribute
    // itself and lasts.
    for (unsigned int i = 0; i < fn.numChildren(); ++i) MFnAttribute(fn.child(i)).setHidden(true);
    return a;
}

MObject createParam2(const MorvekAttrDef& r, const char* prefix) {
    MStatus st;
    MFnGenericAttribute fn;
    MObject a = fn.create(r.longName, r.shortName, &st);
    // Tested whether or not the row has kStatusTested, because the accepted types below can only
    // be added to an attribute that exists.
    if (!st) {
        reportCreation(r, prefix);
        return a;
    }
    for (const Accept& acc : kParam2Accepts) {
        const MStatus added = acc.data != MFnData::kInvalid ? fn.addAccept(acc.data) : fn.addAccept(acc.numeric);
        // A type that can not be added is reported and the loop goes on, so the attribute still
        // takes the remaining types.
        if (!added) MGlobal::displayError(MString(prefix) + acc.failure);
    }
    setFlags(fn, r);
    return a;
}

}  // namespace

const char* MorvekCreationFailure(const char* longName) {
    for (const CreationFailure& f : kCreationFailures)
        if (std::strcmp(f.longName, longName) == 0) return f.message;
    // The fallback keeps the answer from ever being null, so reportCreation can append it without
    // a test.
    return "can not create attribute\n";
}

MObject MorvekCreateAttribute(const MorvekAttrDef& r, const char* messagePrefix) {
    // These two kinds leave before the switch, as they need more than one create call and a set of
    // flags.
    if (r.type == T::CurveRamp) return createRamp(r, messagePrefix);
    if (r.type == T::Generic) return createParam2(r, messagePrefix);
    MStatus st;
    MObject a;
    // Points at whichever function set made the attribute, so that the flags can be set in one
    // place after the switch. Each case must set it, since it is dereferenced there.
    MFnAttribute* fn = nullptr;
    MFnNumericAttribute num;
    MFnTypedAttribute typed;
    MFnMatrixAttribute matrix;
    MFnUnitAttribute unit;
    switch (r.type) {
    case T::Mesh: a = typed.create(r.longName, r.shortName, MFnData::kMesh, &st); fn = &typed; break;
    case T::String: a = typed.create(r.longName, r.shortName, MFnData::kString, &st); fn = &typed; break;
    case T::BlindData:
    case T::SurfaceCallback:
    case T::StencilCallback:
    case T::RefImageCallback:
        // Plug-in data is named by its type id instead of an MFnData type, and it gets no default
        // object.
        a = typed.create(r.longName, r.shortName, pluginDataId(r.type), MObject::kNullObj, &st);
        fn = &typed;
        break;
    case T::FloatMatrix:
    case T::DoubleMatrix:
        a = matrix.create(r.longName, r.shortName,
                          r.type == T::FloatMatrix ? MFnMatrixAttribute::kFloat : MFnMatrixAttribute::kDouble, &st);
        fn = &matrix;
        break;
    // The default is handed to create itself, so a time row needs no later step for it.
    case T::Time: a = unit.create(r.longName, r.shortName, MFnUnitAttribute::kTime, r.deflt, &st); fn = &unit; break;
    default:
        a = num.create(r.longName, r.shortName, numericType(r.type), r.deflt, &st);
        // create takes a single double; this sets the default again in the attribute's own type
        // and for each component. It is skipped after a failed creation, when there is no
        // attribute to set it on.
        if (st) setNumericDefault(num, r);
        fn = &num;
    }
    // Only rows with kStatusTested report a failure and return before the flags are set; other
    // rows go on to setFlags without a message.
    if (!st && (r.flags & kStatusTested)) {
        reportCreation(r, messagePrefix);
        return a;
    }
    setFlags(*fn, r);
    return a;
}

// Starts from the table order 0 .. count-1 and applies the moves one after another, so a later
// move sees the result of the earlier ones and their order matters. With count 4, moving 3 after 1
// turns 0 1 2 3 into 0 1 3 2.
std::vector<int> MorvekCreationOrder(int count, const MorvekCreationMove* moves, std::size_t moveCount) {
    std::vector<int> order;
    for (int i = 0; i < count; ++i) order.push_back(i);
    for (std::size_t k = 0; k < moveCount; ++k) {
        const MorvekCreationMove& m = moves[k];
        // The moved index must be in 0 .. count-1, as erasing the end iterator is undefined.
        order.erase(std::find(order.begin(), order.end(), m.moved));
        // Looked up after the erase, which shifts the elements and invalidates iterators. The
        // anchor must be in the list and differ from the moved index, which is absent at this
        // point.
        auto at = std::find(order.begin(), order.end(), m.anchor);
        order.insert(m.after ? at + 1 : at, m.moved);
    }
    return order;
}
