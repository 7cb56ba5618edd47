#pragma once
// Adds attributes to the node type being initialised; the first failure (a name already used,
// say) fails the type's registration instead of leaving it without the attribute.
#include <initializer_list>
#include <reze/MPxNode.h>

namespace reze {
inline MStatus addAttributes(std::initializer_list<const MObject*> attrs) {
    for (const MObject* a : attrs) {
        MStatus st = MPxNode::addAttribute(*a);
        if (!st) return st;
    }
    return MStatus::kSuccess;
}
}  // namespace reze

#define REZE_ADD_ATTRIBUTES(...)                                   \
    do {                                                           \
        MStatus addSt = ::reze::addAttributes({__VA_ARGS__});      \
        if (!addSt) return addSt;                                  \
    } while (0)
