/*
 * Identifies a cursor by its name alone: cursors are equal when their names are, and a
 * default-constructed one is named "default".
 */
#pragma once
// A pointer shape that a tool context shows over the views.
#include <reze/MString.h>

class MCursor {
public:
    MCursor() = default;
    // Explicit, so a string does not turn into a cursor silently.
    explicit MCursor(const MString& name) : name_(name) {}
    bool operator==(const MCursor& o) const { return name_ == o.name_; }
    bool operator!=(const MCursor& o) const { return !(name_ == o.name_); }
    const MString& name() const { return name_; }

    static const MCursor defaultCursor;
    static const MCursor crossHairCursor;
    static const MCursor editCursor;
    static const MCursor pencilCursor;
    static const MCursor handCursor;

private:
    MString name_{"default"};
};
