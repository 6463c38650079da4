/*
 * Sends the host API's standard output stream to whatever stream setStdOutStream last set, or to
 * std::cout when none is set; its error stream is always std::cerr.
 */
#include <maya/MStreamUtils.h>

#include <iostream>

#include "global_commands.h"
#include "host/services.h"

namespace host {

namespace {
std::ostream* redirectedStdOut = nullptr;
}

void setStdOutStream(std::ostream* stream) { redirectedStdOut = stream; }

void resetStreamServices() { redirectedStdOut = nullptr; }

}  // namespace host

std::ostream& MStreamUtils::stdOutStream() { return host::redirectedStdOut ? *host::redirectedStdOut : std::cout; }

std::ostream& MStreamUtils::stdErrorStream() { return std::cerr; }
