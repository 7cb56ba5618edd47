#pragma once

#include <vector>

namespace DorvantaSDK {

// A region of a subdivided mesh for a level step: a set of base faces, given
// as an include mask and an exclude mask with one byte per base face. A face
// belongs to the region when it is included (every face when the include
// mask is empty; a face past its end is not included) and not excluded (no
// face when the exclude mask is empty; a face past its end is not excluded).
//
// A level is always made whole, every face of the finest level split in four,
// so every level keeps the shape that the rest of the system relies on; the
// region decides which part of the new level is smoothed (see
// KSubdivMesh::SubdivideRegion).
struct KSubdivRegion {
    std::vector<unsigned char> include;
    std::vector<unsigned char> exclude;

    bool Contains(int baseFace) const
    {
        if (baseFace < 0) return false;
        const size_t f = size_t(baseFace);
        if (!include.empty() && (f >= include.size() || !include[f])) return false;
        return exclude.empty() || f >= exclude.size() || !exclude[f];
    }
};

}  // namespace DorvantaSDK
