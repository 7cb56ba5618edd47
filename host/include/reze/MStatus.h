#pragma once
// Result of every host call: a code and an optional text for the user.
#include <reze/MString.h>

class MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure,
        kInsufficientMemory,
        kInvalidParameter,
        kLicenseFailure,
        kUnknownParameter,
        kNotImplemented,
        kNotFound,
        kEndOfFile
    };

    MStatus() = default;
    MStatus(MStatusCode code) : code_(code) {}
    MStatus(MStatusCode code, const MString& text) : code_(code), text_(text) {}

    bool error() const { return code_ != kSuccess; }
    explicit operator bool() const { return code_ == kSuccess; }
    bool operator==(const MStatus& o) const { return code_ == o.code_; }
    bool operator==(MStatusCode c) const { return code_ == c; }
    bool operator!=(const MStatus& o) const { return code_ != o.code_; }
    bool operator!=(MStatusCode c) const { return code_ != c; }
    MStatusCode statusCode() const { return code_; }
    void clear() { code_ = kSuccess; text_.clear(); }
    void set(MStatusCode code) { code_ = code; }
    void set(MStatusCode code, const MString& text) { code_ = code; text_ = text; }

    // "(kFailure): Unexpected failure" or the text given with the status.
    MString errorString() const;
    // Shows "<text>: <errorString>" through the host's error output.
    void perror(const char* text) const;
    void perror(const MString& text) const;

private:
    MStatusCode code_ = kSuccess;
    MString text_;
};
