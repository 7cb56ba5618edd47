#pragma once
// Base of the plug-in data types that live only in memory: values that hand raw pointers from a
// node to the display nodes that draw for it. Such a value has no saved form: writing it writes
// nothing and reading one succeeds without touching it, so a scene never carries the pointers.
#include <reze/MPxData.h>

class MorvekTransientData : public MPxData {
public:
    MStatus readASCII(const MArgList& args, unsigned int& lastElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
};
