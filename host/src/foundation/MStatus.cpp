/*
 * Turns a status into readable text and reports it. The fixed text for the code comes first and
 * any detail the status carries follows in parentheses. Reports go to the current host, or to
 * stderr when there is none.
 */
#include <reze/MStatus.h>
#include "core/Host.h"

#include <cstdio>

// The switch has no default, so a compiler can warn when a new code lacks a text; values outside
// the enumeration reach the last return.
static const char* codeText(MStatus::MStatusCode c) {
    switch (c) {
    case MStatus::kSuccess: return "(kSuccess): No error";
    case MStatus::kFailure: return "(kFailure): Unexpected failure";
    case MStatus::kInsufficientMemory: return "(kInsufficientMemory): Out of memory";
    case MStatus::kInvalidParameter: return "(kInvalidParameter): Invalid parameter";
    case MStatus::kLicenseFailure: return "(kLicenseFailure): License failure";
    case MStatus::kUnknownParameter: return "(kUnknownParameter): Unknown parameter";
    case MStatus::kNotImplemented: return "(kNotImplemented): Not implemented";
    case MStatus::kNotFound: return "(kNotFound): Object not found";
    case MStatus::kEndOfFile: return "(kEndOfFile): End of file";
    }
    return "(unknown status)";
}

MString MStatus::errorString() const {
    MString s(codeText(code_));
    if (text_.length()) s += MString(" (") + text_ + ")";
    return s;
}

void MStatus::perror(const MString& text) const {
    std::string line = text.str() + ": " + errorString().str();
    // During early startup or after shutdown there may be no current host, and the error must
    // still be seen somewhere.
    if (reze::Host* h = reze::Host::current()) h->display(reze::JournalEntry::kError, line);
    else std::fprintf(stderr, "// Error: %s\n", line.c_str());
}

void MStatus::perror(const char* text) const { perror(MString(text)); }
