#pragma once

#include <ostream>

// The host's output streams. The standard output stream is where a plug-in's banner and
// informational lines go; in the runner it is the command's standard output.
class MStreamUtils {
public:
    static std::ostream& stdOutStream();
    static std::ostream& stdErrorStream();
};
