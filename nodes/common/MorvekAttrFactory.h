#pragma once
// What both node classes need to build their attribute sets from tables: the kinds of attribute,
// the row flags, the creation of one attribute with its flags, and the creation order as a few
// moves over the order of addition. Each node keeps its own rows, messages and affects table.
#include <cstddef>
#include <vector>
#include <reze/MObject.h>

namespace MorvekAttrKinds {

// The kinds of attribute the nodes use. An array ("multi") is a numeric kind with kArray.
enum class Type {
    Int, Float, Double, Bool, Int2, Float2, Float3,
    Mesh, String, FloatMatrix, Time, CurveRamp, Generic,
    BlindData, SurfaceCallback, StencilCallback, RefImageCallback,
    DoubleMatrix
};

enum Flags : unsigned {
    kArray = 1u << 0,               // indexed elements
    kKeyable = 1u << 1,             // the only keyable attributes of a node
    kDeleteOnDisconnect = 1u << 2,  // an element goes away with its broken connection
    kStatusTested = 1u << 3,        // a failed creation is reported and leaves the flags unset
};

}  // namespace MorvekAttrKinds

// One attribute to create: names, kind, default (for two- and three-part values: each part), the
// stored flag and the row flags.
struct MorvekAttrDef {
    const char* longName;
    const char* shortName;
    MorvekAttrKinds::Type type;
    double deflt;
    bool stored;
    unsigned flags;
};

// Creates the attribute and gives it its flags: hidden (a curve ramp stays visible and hides each
// of its children instead), keyable and stored as given, arrays as multis, elements deleted with
// their connection where flagged. A failed creation of a kStatusTested attribute (and always of a
// ramp or of "param2") shows `messagePrefix` + the attribute's creation failure (below) and leaves
// the flags unset. "param2" (the Generic kind) accepts a mesh, a string, a point array and a pair
// of floats; each failed acceptance shows `messagePrefix` + "can not add <kind> accept to
// param2\n" and the next one is still tried.
MObject MorvekCreateAttribute(const MorvekAttrDef& attribute, const char* messagePrefix);
// What a failed creation of the attribute of that long name says after the node's prefix.
const char* MorvekCreationFailure(const char* longName);

// An attribute created right before or right after another, where creation leaves the order of
// addition (ids are positions in the order of addition).
struct MorvekCreationMove {
    int moved;
    int anchor;
    bool after;
};
// The order of creation: 0 to count - 1 with the moves applied one after the other.
std::vector<int> MorvekCreationOrder(int count, const MorvekCreationMove* moves, std::size_t moveCount);

// The creation pass of a node's initialiser: every row (with longName, shortName, type, deflt,
// stored and flags) created in the order of creation, handles[i] taking row i's attribute.
template <class Row>
void MorvekCreateAttributes(const Row* rows, int count, const MorvekCreationMove* moves, std::size_t moveCount,
                            MObject* handles, const char* messagePrefix) {
    for (int id : MorvekCreationOrder(count, moves, moveCount)) {
        const Row& r = rows[id];
        handles[id] =
            MorvekCreateAttribute({r.longName, r.shortName, r.type, r.deflt, r.stored, r.flags}, messagePrefix);
    }
}
