#pragma once

#include <string>

// Names for the folders and files of the per-mesh export, made from host path names.

// Each of the characters the Windows file system refuses in a name (" * / : < > ? \ |)
// becomes "_".
std::string replaceInvalidFileNameChars(const std::string& name);

// A name of at most 32 bytes is returned as it is; a longer one becomes 16 letters
// (a-z, A-Y) taken from its MurmurHash3 x64 128-bit hash with the seed 42, so long
// host paths still give short, stable, distinct names.
std::string shortenFileName(const std::string& name);

// A file or folder name of at most 32 bytes that holds none of the refused characters.
std::string makeSafeFileName(const std::string& name);
