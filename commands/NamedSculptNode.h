#pragma once
// The sculpt node a script names as a command's argument, or else the one the user means (the
// selection, then the Attribute Editor, then the selected components), with each outcome reported
// in the command's own words.
#include <reze/MArgDatabase.h>
#include <reze/MObject.h>

struct NamedNodeTexts {
    const char* namedInfo;      // information, followed by the named node's name
    const char* noCurrentNode;  // warning: nothing named and no current node
    const char* notSculptNode;  // warning: the name gives no sculpt node
};

// The node, with `named` telling that the argument named it; otherwise the warning and failure.
// A name that matches exactly one node of another type is refused; a name that matches none (or
// several) falls back to the current node.
MStatus FindNamedSculptNode(const MArgDatabase& db, const NamedNodeTexts& texts, MObject& node, bool& named);
