#pragma once
// Plug reads for the command codes: the value of a plug, or the type's zero (empty string) when
// the read fails. Main thread only.
#include <reze/MPlug.h>
#include <reze/MString.h>

namespace morvekplugs {

inline int intOf(const MPlug& p) {
    int v = 0;
    p.getValue(v);
    return v;
}

inline float floatOf(const MPlug& p) {
    float v = 0.0f;
    p.getValue(v);
    return v;
}

inline bool boolOf(const MPlug& p) {
    bool v = false;
    p.getValue(v);
    return v;
}

inline MString stringOf(const MPlug& p) {
    MString v;
    p.getValue(v);
    return v;
}

}  // namespace morvekplugs
