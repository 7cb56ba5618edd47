#pragma once
// Base of a plug-in's own data type: ASCII and binary readers and writers.
#include <iosfwd>
#include <reze/MStatus.h>
#include <reze/MTypeId.h>
#include <reze/MString.h>

class MArgList;

class MPxData {
public:
    enum Type { kData, kGeometryData, kLast };

    MPxData() = default;
    virtual ~MPxData() = default;

    virtual MStatus readASCII(const MArgList& args, unsigned int& lastElement);
    virtual MStatus readBinary(std::istream& in, unsigned int length);
    virtual MStatus writeASCII(std::ostream& out);
    virtual MStatus writeBinary(std::ostream& out);
    virtual void copy(const MPxData& src) = 0;
    virtual MTypeId typeId() const = 0;
    virtual MString name() const = 0;
};
