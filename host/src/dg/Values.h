#pragma once
// Conversions between stored values and the API's value kinds, shared by plugs and data handles.
#include <string>
#include <reze/MObject.h>
#include <reze/MTime.h>
#include "dg/Records.h"

namespace reze {

double slotNumber(const Slot& s, const Attribute* a);
bool storeNumber(Slot& s, const Attribute* a, double v, MFnNumericData::Type given);
std::string slotString(const Slot& s, const Attribute* a);
bool storeString(Slot& s, const Attribute* a, const std::string& v);
// The value as a data object (numeric compounds become numeric data); null when empty.
MObject slotData(const Slot& s, const Attribute* a);
// Stores a data object after checking that the attribute takes it; a null object clears the value.
bool storeData(Slot& s, const Attribute* a, const MObject& v);
MTime slotTime(const Slot& s);
bool storeTime(Slot& s, const Attribute* a, const MTime& t);
// The number as the attribute's numeric type stores it (integer types keep the integer part);
// false when an integer type cannot hold it (not finite, or out of its range), and when a float
// cannot (not finite, or past the float range).
bool asStored(MFnNumericData::Type t, double v, double& out);
// An element index as written in a plug's name: digits only, at most the largest int. The plug
// names of commands and the scene reader take exactly these, so that every element a command can
// set is one that a saved scene opens with.
bool parseIndex(const std::string& digits, int& index);

}  // namespace reze
