#pragma once

#include <string>

#include "host/services.h"

// Asks a dialog's question on the terminal: the message and the buttons on the standard error
// stream, the answer read from the standard input. An empty line picks the default button, the
// end of input the dismiss string.
std::string askOnTerminal(const host::DialogRecord& dialog);
