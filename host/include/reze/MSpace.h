/*
 * Scopes the coordinate space names in a class; kObject shares the value 2 with kPreTransform, so
 * a switch cannot have a case for both.
 */
#pragma once

class MSpace {
public:
    enum Space { kInvalid = 0, kTransform = 1, kPreTransform = 2, kPostTransform = 3, kWorld = 4, kLast = 5, kObject = kPreTransform };
};
