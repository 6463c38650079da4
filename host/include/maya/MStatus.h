#pragma once
#include <maya/MTypes.h>

#include <ostream>

class MString;

// Result of a host call. Converts to true on success, as plug-in code tests it.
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

    bool operator==(const MStatus& other) const { return code_ == other.code_; }
    bool operator==(MStatusCode code) const { return code_ == code; }
    bool operator!=(const MStatus& other) const { return code_ != other.code_; }
    bool operator!=(MStatusCode code) const { return code_ != code; }
    explicit operator bool() const { return code_ == kSuccess; }

    bool error() const { return code_ != kSuccess; }
    void clear() { code_ = kSuccess; }
    MStatusCode statusCode() const { return code_; }
    MString errorString() const;
    void perror(const char* text) const;

private:
    MStatusCode code_ = kSuccess;
};

std::ostream& operator<<(std::ostream& out, const MStatus& status);

// Stores `code` in `*status` when the caller asked for it.
inline void setStatus(MStatus* status, MStatus::MStatusCode code)
{
    if (status)
        *status = code;
}
