// The no-op readers and writers shared by the in-memory data types.
#include "display/reze/MorvekTransientData.h"

MStatus MorvekTransientData::readASCII(const MArgList&, unsigned int&) { return MStatus::kSuccess; }
MStatus MorvekTransientData::readBinary(std::istream&, unsigned int) { return MStatus::kSuccess; }
MStatus MorvekTransientData::writeASCII(std::ostream&) { return MStatus::kSuccess; }
MStatus MorvekTransientData::writeBinary(std::ostream&) { return MStatus::kSuccess; }
