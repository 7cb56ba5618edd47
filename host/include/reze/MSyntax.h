#pragma once
// What a command accepts: flags with typed arguments, command arguments and objects.
#include <string>
#include <vector>
#include <reze/MStatus.h>
#include <reze/MString.h>

class MSyntax {
public:
    enum MArgType {
        kInvalidArgType = 0,
        kNoArg,
        kBoolean,
        kLong,
        kDouble,
        kString,
        kUnsigned,
        kDistance,
        kAngle,
        kTime,
        kSelectionItem,
        kLastArgType
    };
    enum MObjectFormat { kInvalidObjectFormat = 0, kNone, kStringObjects, kSelectionList, kLastObjectFormat };

    MSyntax() = default;

    MStatus addFlag(const char* shortName, const char* longName, MArgType a1 = kNoArg, MArgType a2 = kNoArg,
                    MArgType a3 = kNoArg, MArgType a4 = kNoArg, MArgType a5 = kNoArg, MArgType a6 = kNoArg);
    MStatus makeFlagMultiUse(const char* flag);
    // In query mode the flag takes its arguments too; with optional, as many of them as are
    // given before the next flag or the end.
    MStatus makeFlagQueryWithFullArgs(const char* flag, bool optional);
    MStatus addArg(MArgType a);
    void useSelectionAsDefault(bool on) { selectionDefault = on; }
    MStatus setObjectType(MObjectFormat f, unsigned int minObjects = 0);
    MStatus setObjectType(MObjectFormat f, unsigned int minObjects, unsigned int maxObjects);
    MStatus setMinObjects(unsigned int n) { minObjects = n; return MStatus::kSuccess; }
    MStatus setMaxObjects(unsigned int n) { maxObjects = n; return MStatus::kSuccess; }
    void enableQuery(bool on = true) { query = on; }
    void enableEdit(bool on = true) { edit = on; }

    struct Flag {
        std::string shortName, longName;
        std::vector<MArgType> args;
        bool multiUse = false;
        bool queryFullArgs = false;
        bool queryArgsOptional = false;
    };
    // Host side: the flag named "-x" or "-xlong", or null.
    const Flag* findFlag(const std::string& name) const;

    std::vector<Flag> flags;
    std::vector<MArgType> commandArgs;
    MObjectFormat objectFormat = kNone;
    unsigned int minObjects = 0, maxObjects = ~0u;
    bool selectionDefault = false;
    bool query = false, edit = false;
};
