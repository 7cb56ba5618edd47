/*
 * Holds one to four numbers of a single numeric type as a data object, so they can travel where a
 * data value is expected. The type is chosen in create and can be asked back with numericType,
 * which tells the caller which getData or setData form fits.
 */
#pragma once
// Numeric values of one to four components as a data object (for generic attributes).
#include <reze/MFnData.h>

class MFnNumericData : public MFnData {
public:
    // The int names are aliases of the long ones, so kLong and kInt are both 7 and a switch cannot
    // list both. Numbering carries on after an alias: k2Int is 8 and k3Long is 9.
    enum Type {
        kInvalid = 0,
        kBoolean,
        kByte,
        kChar,
        kShort,
        k2Short,
        k3Short,
        kLong,
        kInt = kLong,
        k2Long,
        k2Int = k2Long,
        k3Long,
        k3Int = k3Long,
        kInt64,
        kAddr,
        kFloat,
        k2Float,
        k3Float,
        kDouble,
        k2Double,
        k3Double,
        k4Double,
        kLast
    };

    MFnNumericData() = default;
    MFnNumericData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kNumericData; }

    MObject create(Type t, MStatus* st = nullptr);
    Type numericType(MStatus* st = nullptr) const;
    // Component count of a numeric type (1 for scalars).
    static unsigned int componentCount(Type t);

    // The variables must have exactly the overload's type, because a float cannot bind to a double
    // reference.
    MStatus getData(bool& a) const;
    MStatus getData(int& a) const;
    MStatus getData(float& a) const;
    MStatus getData(double& a) const;
    MStatus getData(int& a, int& b) const;
    MStatus getData(float& a, float& b) const;
    MStatus getData(double& a, double& b) const;
    MStatus getData(int& a, int& b, int& c) const;
    MStatus getData(float& a, float& b, float& c) const;
    MStatus getData(double& a, double& b, double& c) const;
    MStatus setData(bool a);
    MStatus setData(int a);
    MStatus setData(float a);
    MStatus setData(double a);
    MStatus setData(int a, int b);
    MStatus setData(float a, float b);
    MStatus setData(double a, double b);
    MStatus setData(int a, int b, int c);
    MStatus setData(float a, float b, float c);
    MStatus setData(double a, double b, double c);
};
