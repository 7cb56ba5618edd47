/*
 * Gives typed access to one slot of a node: the as* calls read it, the set overloads write it, and
 * the named setters forward to those overloads. Many as* calls return a non-const reference from a
 * const method, so a const handle does not make the value read-only. Copying a handle copies its
 * pointers, so both copies refer to the same slot.
 */
#pragma once
// Access to one value of a node inside compute; set* writes without reacting.
#include <memory>
#include <reze/MObject.h>
#include <reze/MStatus.h>
#include <reze/MString.h>
#include <reze/MMatrix.h>
#include <reze/MFloatMatrix.h>
#include <reze/MVector.h>
#include <reze/MFloatVector.h>
#include <reze/MTime.h>
#include <reze/MFnData.h>
#include <reze/MFnNumericData.h>

class MPxData;
namespace reze { struct Slot; class NodeRec; struct Attribute; }

// Array types let a call such as asFloat3() return all components by reference. C++ arrays cannot
// be assigned whole, so write them by element or with set(a, b, c).
typedef float float2[2];
typedef float float3[3];
typedef double double2[2];
typedef double double3[3];
typedef int int2[2];
typedef int int3[3];
typedef short short2[2];
typedef short short3[3];

class MDataHandle {
public:
    MDataHandle() = default;

    bool isNumeric() const;
    bool isGeneric(bool& isNumeric, bool& isNull) const;
    MFnData::Type type() const;
    MFnNumericData::Type numericType() const;
    MObject attribute() const;

    bool& asBool() const;
    char& asChar() const;
    unsigned char& asUChar() const;
    short& asShort() const;
    int& asInt() const;
    // Yields an int reference, so it cannot bind to a long&.
    int& asLong() const { return asInt(); }
    float& asFloat() const;
    double& asDouble() const;
    // No unit conversion takes place; distances and angles are the plain stored double.
    double& asDistance() const { return asDouble(); }
    double& asAngle() const { return asDouble(); }
    // Returned by value, so editing the result leaves the stored time alone; write it back with
    // set().
    MTime asTime() const;
    short2& asShort2() const;
    int2& asInt2() const;
    float2& asFloat2() const;
    double2& asDouble2() const;
    short3& asShort3() const;
    int3& asInt3() const;
    float3& asFloat3() const;
    double3& asDouble3() const;
    MVector& asVector() const;
    MFloatVector& asFloatVector() const;
    const MMatrix& asMatrix() const;
    const MFloatMatrix& asFloatMatrix() const;
    MString asString() const;
    MObject data() const;
    // Does not check that the data is a mesh.
    MObject asMesh() const { return data(); }
    // Applies no transform of its own; the result is the same as asMesh().
    MObject asMeshTransformed() const { return data(); }
    MObject asNurbsCurve() const { return data(); }
    MPxData* asPluginData() const;

    // The argument's type picks the overload: set(1) takes int, set(1.0f) float and set(1.0)
    // double. A string literal converts to bool in preference to MString, so wrap text in MString
    // or call setString().
    void set(bool v);
    void set(char v);
    void set(short v);
    void set(int v);
    void set(float v);
    void set(double v);
    void set(const MMatrix& v);
    void set(const MFloatMatrix& v);
    void set(const MVector& v) { set(v.x, v.y, v.z); }
    // Goes to the three-float overload, whereas an MVector goes to the three-double one.
    void set(const MFloatVector& v) { set(v.x, v.y, v.z); }
    void set(const MString& v);
    void set(const MTime& v);
    void set(short a, short b);
    void set(int a, int b);
    void set(float a, float b);
    void set(double a, double b);
    void set(short a, short b, short c);
    void set(int a, int b, int c);
    void set(float a, float b, float c);
    void set(double a, double b, double c);
    MStatus set(const MObject& data);
    MStatus set(MPxData* data);
    // The named setters fix the type whatever the argument is: setShort(1) reaches the short
    // overload, where set(1) would reach the int one.
    void setBool(bool v) { set(v); }
    void setChar(char v) { set(v); }
    void setShort(short v) { set(v); }
    void setInt(int v) { set(v); }
    void setFloat(float v) { set(v); }
    void setDouble(double v) { set(v); }
    void setMMatrix(const MMatrix& v) { set(v); }
    void setMFloatMatrix(const MFloatMatrix& v) { set(v); }
    void setString(const MString& v) { set(v); }
    void setMTime(const MTime& v) { set(v); }
    void setMVector(const MVector& v) { set(v); }
    void setMFloatVector(const MFloatVector& v) { set(v); }
    MStatus setMObject(const MObject& v) { return set(v); }
    MStatus setMPxData(MPxData* v) { return set(v); }

    // The child of a compound value.
    MDataHandle child(const MObject& attr);
    // Copies the value (data values are duplicated), children and elements included.
    MStatus copy(const MDataHandle& src);
    MStatus copyWritable(const MDataHandle& src) { return copy(src); }
    void setClean();

    // Host side only.
    MDataHandle(reze::NodeRec* node, reze::Slot* slot, reze::Attribute* attr, std::shared_ptr<reze::Slot> keep = {})
        : node_(node), slot_(slot), attr_(attr), keep_(std::move(keep)) {}
    reze::Slot* slot() const { return slot_; }
    reze::NodeRec* nodeRec() const { return node_; }
    reze::Attribute* attr() const { return attr_; }
    const std::shared_ptr<reze::Slot>& keep() const { return keep_; }

private:
    // These three pointers are borrowed; the handle never frees what they point to.
    reze::NodeRec* node_ = nullptr;
    reze::Slot* slot_ = nullptr;
    reze::Attribute* attr_ = nullptr;
    // When given, it keeps its slot alive as long as a copy of the handle exists. It is empty by
    // default, and then slot_ relies on its owner.
    std::shared_ptr<reze::Slot> keep_;
};
