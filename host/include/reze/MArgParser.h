#pragma once
// Parses a command's words against its syntax.
#include <map>
#include <vector>
#include <reze/MSyntax.h>
#include <reze/MArgList.h>
#include <reze/MStringArray.h>
#include <reze/MTime.h>

class MArgParser {
public:
    MArgParser() = default;
    // On a parse failure the status carries the host's error text, which the host also shows.
    MArgParser(const MSyntax& syntax, const MArgList& args, MStatus* st = nullptr);
    virtual ~MArgParser() = default;
    // Copies point their flag uses at their own syntax, never at the source's.
    MArgParser(const MArgParser& o);
    MArgParser& operator=(const MArgParser& o);

    bool isFlagSet(const char* flag, MStatus* st = nullptr) const;
    unsigned int numberOfFlagsUsed() const { return (unsigned int)uses_.size(); }
    unsigned int numberOfFlagUses(const char* flag) const;
    bool isQuery(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return query_; }
    bool isEdit(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return edit_; }

    MStatus getFlagArgument(const char* flag, unsigned int index, bool& v) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, int& v) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, unsigned int& v) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, double& v) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, float& v) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, MString& v) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, MTime& v) const;
    // The arguments of one use of a multi-use flag.
    MStatus getFlagArgumentList(const char* flag, unsigned int use, MArgList& out) const;
    MStatus getCommandArgument(unsigned int index, int& v) const;
    MStatus getCommandArgument(unsigned int index, double& v) const;
    MStatus getCommandArgument(unsigned int index, MString& v) const;
    MStatus getCommandArgument(unsigned int index, bool& v) const;
    MStatus getObjects(MStringArray& out) const;

protected:
    const std::string* flagArg(const char* flag, unsigned int index, MStatus& st) const;

    struct Use {
        const MSyntax::Flag* flag;
        std::vector<std::string> args;
    };
    std::vector<Use> uses_;
    std::vector<std::string> commandArgs_;
    std::vector<std::string> objects_;
    MSyntax syntax_;
    bool query_ = false, edit_ = false;
};
