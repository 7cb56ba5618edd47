#pragma once
// MArgParser plus objects and flag arguments as selection lists.
#include <reze/MArgParser.h>
#include <reze/MSelectionList.h>

class MArgDatabase : public MArgParser {
public:
    MArgDatabase() = default;
    MArgDatabase(const MSyntax& syntax, const MArgList& args, MStatus* st = nullptr) : MArgParser(syntax, args, st) {}
    using MArgParser::getFlagArgument;
    using MArgParser::getObjects;
    MStatus getFlagArgument(const char* flag, unsigned int index, MSelectionList& v) const;
    // The command's objects; with none given and selection-as-default on, the active selection.
    MStatus getObjects(MSelectionList& out) const;
};
