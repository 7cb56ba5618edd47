// Data function sets: values that live as data objects (strings, matrices, arrays, plug-in data).
#include <reze/MFnNumericData.h>
#include <reze/MFnStringData.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MFnDoubleArrayData.h>
#include <reze/MFnIntArrayData.h>
#include <reze/MFnStringArrayData.h>
#include <reze/MFnVectorArrayData.h>
#include <reze/MFnPluginData.h>
#include <reze/MPxData.h>
#include "core/Host.h"
#include "dg/Graph.h"

using namespace reze;

// Gives typed access to values that live in shared data records. A function set holds one object
// handle, obj_, and rec() finds the record behind it, yielding null when the handle holds another
// kind of record or none. The create functions make a new record, point obj_ at it and then fill
// it in, so the returned handle and the function set refer to the same record. Reads and writes
// therefore need a create call or an attached object of the matching kind first; most report
// kFailure otherwise. Plug-in data takes the same path, except that its record comes from the
// graph's registry of data types.
template <class R>
static R* rec(const MObject& o) { return dynamic_cast<R*>(o.rec()); }

template <class R>
static MObject makeData(MObject& obj, MStatus* st) {
    // The record is only default-constructed here; callers fill it afterwards through obj. That
    // also fills what the returned handle shows, because both handles refer to the one record. An
    // earlier record that obj referred to is let go, not changed.
    auto r = std::make_shared<R>();
    obj = MObject(r);
    if (st) *st = MStatus::kSuccess;
    return obj;
}

// ---------------------------------------------------------------- numeric
unsigned int MFnNumericData::componentCount(Type t) {
    // The result is 1 for a type that is not listed, kInvalid included, so a caller cannot use it
    // to tell whether a type is valid.
    switch (t) {
    case k2Short: case k2Long: case k2Float: case k2Double: return 2;
    case k3Short: case k3Long: case k3Float: case k3Double: return 3;
    case k4Double: return 4;
    default: return 1;
    }
}

// The accepted range lies strictly between kInvalid and kLast. A refused type leaves obj_ as it
// was, so an object attached earlier stays attached.
MObject MFnNumericData::create(Type t, MStatus* st) {
    if (t == kInvalid || t >= kLast) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    makeData<NumericDataRec>(obj_, st);
    // makeData() knows nothing of the numeric type, so it is recorded here; numericType() and data
    // handles report it from the record.
    rec<NumericDataRec>(obj_)->numType = t;
    return obj_;
}

MFnNumericData::Type MFnNumericData::numericType(MStatus* st) const {
    auto* r = rec<NumericDataRec>(obj_);
    if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;
    return r ? r->numType : kInvalid;
}

// Reads as many components as there are arguments, whatever the record's numType is. The comma
// fold runs left to right, so i follows the argument order: with v holding 1.5, 2 and 3, reading
// three ints gives 1, 2 and 3, as the cast drops the fraction. On failure the outputs keep their
// values.
template <class... T>
static MStatus getN(const MObject& o, T&... out) {
    auto* r = rec<NumericDataRec>(o);
    if (!r) return MStatus::kFailure;
    int i = 0;
    ((out = (T)r->v[i++]), ...);
    return MStatus::kSuccess;
}

// Components past the last argument keep their old value, and numType is not changed: setting 7
// and 8 on a k3Double record replaces v[0] and v[1] and leaves v[2] alone.
template <class... T>
static MStatus setN(const MObject& o, T... in) {
    auto* r = rec<NumericDataRec>(o);
    if (!r) return MStatus::kFailure;
    int i = 0;
    ((r->v[i++] = (double)in), ...);
    return MStatus::kSuccess;
}

MStatus MFnNumericData::getData(bool& a) const {
    double d = 0.0;
    MStatus s = getN(obj_, d);
    // The output changes only when the read worked. A nonzero component reads as true, so 0.5 is
    // true.
    if (s) a = d != 0.0;
    return s;
}
MStatus MFnNumericData::getData(int& a) const { return getN(obj_, a); }
MStatus MFnNumericData::getData(float& a) const { return getN(obj_, a); }
MStatus MFnNumericData::getData(double& a) const { return getN(obj_, a); }
MStatus MFnNumericData::getData(int& a, int& b) const { return getN(obj_, a, b); }
MStatus MFnNumericData::getData(float& a, float& b) const { return getN(obj_, a, b); }
MStatus MFnNumericData::getData(double& a, double& b) const { return getN(obj_, a, b); }
MStatus MFnNumericData::getData(int& a, int& b, int& c) const { return getN(obj_, a, b, c); }
MStatus MFnNumericData::getData(float& a, float& b, float& c) const { return getN(obj_, a, b, c); }
MStatus MFnNumericData::getData(double& a, double& b, double& c) const { return getN(obj_, a, b, c); }
MStatus MFnNumericData::setData(bool a) { return setN(obj_, a ? 1.0 : 0.0); }
MStatus MFnNumericData::setData(int a) { return setN(obj_, a); }
MStatus MFnNumericData::setData(float a) { return setN(obj_, a); }
MStatus MFnNumericData::setData(double a) { return setN(obj_, a); }
MStatus MFnNumericData::setData(int a, int b) { return setN(obj_, a, b); }
MStatus MFnNumericData::setData(float a, float b) { return setN(obj_, a, b); }
MStatus MFnNumericData::setData(double a, double b) { return setN(obj_, a, b); }
MStatus MFnNumericData::setData(int a, int b, int c) { return setN(obj_, a, b, c); }
MStatus MFnNumericData::setData(float a, float b, float c) { return setN(obj_, a, b, c); }
MStatus MFnNumericData::setData(double a, double b, double c) { return setN(obj_, a, b, c); }

// ---------------------------------------------------------------- string and matrix
MObject MFnStringData::create(const MString& s, MStatus* st) {
    makeData<StringDataRec>(obj_, st);
    rec<StringDataRec>(obj_)->value = s.str();
    return obj_;
}

// A failed read gives an empty string, just as a stored empty string does; only the status tells
// the two apart.
MString MFnStringData::string(MStatus* st) const {
    auto* r = rec<StringDataRec>(obj_);
    if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;
    return r ? MString(r->value) : MString();
}

// Writes into the existing record instead of making a new one, so other handles to the same record
// see the new text.
MStatus MFnStringData::set(const MString& s) {
    auto* r = rec<StringDataRec>(obj_);
    if (!r) return MStatus::kFailure;
    r->value = s.str();
    return MStatus::kSuccess;
}

MObject MFnMatrixData::create(const MMatrix& m, MStatus* st) {
    makeData<MatrixDataRec>(obj_, st);
    rec<MatrixDataRec>(obj_)->value = m;
    return obj_;
}

// The reference points into the record itself, or at the shared identity matrix on failure. It
// must not outlive the record, and a later set() changes what it shows.
const MMatrix& MFnMatrixData::matrix(MStatus* st) const {
    auto* r = rec<MatrixDataRec>(obj_);
    if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;
    return r ? r->value : MMatrix::identity;
}

MTransformationMatrix MFnMatrixData::transformation(MStatus* st) const {
    auto* r = rec<MatrixDataRec>(obj_);
    if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;
    return r ? MTransformationMatrix(r->value) : MTransformationMatrix();
}

// The record keeps a plain matrix, so the answer is false for any object; the status only tells
// whether a matrix is attached.
bool MFnMatrixData::isTransformation(MStatus* st) const {
    if (st) *st = rec<MatrixDataRec>(obj_) ? MStatus::kSuccess : MStatus::kFailure;
    return false;
}

MStatus MFnMatrixData::set(const MMatrix& m) {
    auto* r = rec<MatrixDataRec>(obj_);
    if (!r) return MStatus::kFailure;
    r->value = m;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- arrays
#define ARRAY_DATA(Fn, Arr, Elem, Rec)                                                   \
    MObject Fn::create(const Arr& a, MStatus* st) {                                      \
        makeData<Rec>(obj_, st);                                                         \
        rec<Rec>(obj_)->value = a;                                                       \
        return obj_;                                                                     \
    }                                                                                    \
    unsigned int Fn::length(MStatus* st) const {                                         \
        auto* r = rec<Rec>(obj_);                                                        \
        if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;                         \
        return r ? r->value.length() : 0;                                                \
    }                                                                                    \
    Elem& Fn::operator[](unsigned int i) { return rec<Rec>(obj_)->value[i]; }            \
    MStatus Fn::set(const Arr& a) {                                                      \
        auto* r = rec<Rec>(obj_);                                                        \
        if (!r) return MStatus::kFailure;                                                \
        r->value = a;                                                                    \
        return MStatus::kSuccess;                                                        \
    }                                                                                    \
    MStatus Fn::copyTo(Arr& a) const {                                                   \
        auto* r = rec<Rec>(obj_);                                                        \
        if (!r) return MStatus::kFailure;                                                \
        a = r->value;                                                                    \
        return MStatus::kSuccess;                                                        \
    }

// Separate from ARRAY_DATA because the constness of array() differs: the Const argument is left
// blank for point arrays and is const for the others. A handle without the matching record gives
// an empty array and kFailure.
#define ARRAY_GET(Fn, Arr, Rec, Const)                                                   \
    Arr Fn::array(MStatus* st) Const {                                                   \
        auto* r = rec<Rec>(obj_);                                                        \
        if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;                         \
        return r ? r->value : Arr();                                                     \
    }

// In the members ARRAY_DATA makes, operator[] refers straight to the stored element, so assigning
// through it changes the record. It has no status to report with: obj_ must hold the matching
// record and the index must lie below length(). copyTo() leaves its argument alone on failure.
ARRAY_DATA(MFnPointArrayData, MPointArray, MPoint, PointArrayDataRec)
ARRAY_GET(MFnPointArrayData, MPointArray, PointArrayDataRec, )
ARRAY_DATA(MFnDoubleArrayData, MDoubleArray, double, DoubleArrayDataRec)
ARRAY_GET(MFnDoubleArrayData, MDoubleArray, DoubleArrayDataRec, const)
ARRAY_DATA(MFnIntArrayData, MIntArray, int, IntArrayDataRec)
ARRAY_GET(MFnIntArrayData, MIntArray, IntArrayDataRec, const)
ARRAY_DATA(MFnStringArrayData, MStringArray, MString, StringArrayDataRec)
ARRAY_GET(MFnStringArrayData, MStringArray, StringArrayDataRec, const)
ARRAY_DATA(MFnVectorArrayData, MVectorArray, MVector, VectorArrayDataRec)
ARRAY_GET(MFnVectorArrayData, MVectorArray, VectorArrayDataRec, const)

// ---------------------------------------------------------------- plug-in data
MObject MFnPluginData::create(const MTypeId& id, MStatus* st) {
    // The registry of data types belongs to the current host's graph, so nothing can be created
    // without a host. An unknown id, a type without a creator and a creator that returns null end
    // in the same failure, and obj_ then keeps its former object.
    Host* h = Host::current();
    auto r = h ? h->graph().newPluginData(id.id()) : nullptr;
    if (!r) {
        if (st) *st = MStatus(MStatus::kFailure, "no data type with that id is registered");
        return MObject();
    }
    obj_ = MObject(r);
    if (st) *st = MStatus::kSuccess;
    return obj_;
}

// The id comes from the record, not from the plug-in object, so the object is not called.
MTypeId MFnPluginData::typeId(MStatus* st) const {
    auto* r = rec<PluginDataRec>(obj_);
    if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;
    return r ? MTypeId(r->typeId) : MTypeId();
}

// The pointer is borrowed: the record deletes the object in its destructor. A caller must not
// delete it, nor keep it longer than some handle keeps the record.
MPxData* MFnPluginData::data(MStatus* st) {
    auto* r = rec<PluginDataRec>(obj_);
    if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;
    return r ? r->data : nullptr;
}

const MPxData* MFnPluginData::constData(MStatus* st) const {
    auto* r = rec<PluginDataRec>(obj_);
    if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure;
    return r ? r->data : nullptr;
}

// These base versions touch neither their arguments nor the streams; kNotImplemented tells the
// caller that nothing was read or written.
MStatus MPxData::readASCII(const MArgList&, unsigned int&) { return MStatus::kNotImplemented; }
MStatus MPxData::readBinary(std::istream&, unsigned int) { return MStatus::kNotImplemented; }
MStatus MPxData::writeASCII(std::ostream&) { return MStatus::kNotImplemented; }
MStatus MPxData::writeBinary(std::ostream&) { return MStatus::kNotImplemented; }
