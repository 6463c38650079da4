#pragma once

#include <map>
#include <set>
#include <string>

// The texture files of one export: each source file maps to one output file in the flat
// working folder, and no two output files share a stem (file name without extension).
struct TextureFileTable {
    // A name for the source whose stem no output file uses yet. A registered source gives its
    // output path; a source with a free stem comes back unchanged; otherwise the stem is
    // numbered (_2, _3, ... per stem) until the numbered stem is free too, which advances the
    // counter, so ask once per source.
    std::string makeUniqueName(const std::string& source);

    // A stem is free when no output file has it and, while preview names are reserved, no
    // preview would get it (it is no registered stem + "_s0") and its own preview's stem
    // (stem + "_s0") is no output file's either.
    bool isStemFree(const std::string& stem) const;
    // Marks an output file's stem as used, and its preview's stem while previews are reserved.
    void reserveStem(const std::string& stem);

    std::map<std::string, std::string> outputPaths;  // source path -> working folder + "/" + output name
    std::set<std::string> usedStems;                 // stems of the registered output paths
    std::map<std::string, int> stemCounters;         // last number handed out per colliding stem

    // Filled by copyTextureFiles: the output paths (as registered) that hold their source's image
    // after this export's copy step, and the preview paths it wrote. A file that an earlier export
    // left in the folder is in neither unless this export wrote it again.
    std::set<std::string> presentOutputs;
    std::set<std::string> writtenPreviews;
    // Names of the files the export itself writes into the working folder (the document, its
    // buffer, the scene index); no texture output file takes one of them.
    std::set<std::string> reservedNames;
    // Set when the export writes preview copies ("make_preload_texture"): every output file then
    // has a preview beside it named stem + "_s0", which must not be another texture's copy.
    bool previewNamesReserved = false;
};

// Copies or converts every registered source into its output path, skipping a source that
// already is its output file, and writes the preview copies when "make_preload_texture" is
// on. A file that exists but cannot be copied or converted is missing from the output and named
// in a warning line with the reason; a missing one was reported when it was registered; a preview
// that cannot be made is not reported. What was written is recorded in the table.
void copyTextureFiles(TextureFileTable& table);

// The path with the extension that "convert_texture_format" asks for: 1 ".jpg", 2 ".png",
// any other value the path unchanged.
std::string getOutputTextureName(const std::string& path);

// The name of a texture's preview copy beside it: stem + "_s0" + ".png" for a ".png" path,
// ".jpg" for any other.
std::string getPreloadTextureFileName(const std::string& path);

// Path parts as the run-time library's splitter divides them ("/" and "\" both separate).
std::string getFileName(const std::string& path);                     // name with extension
std::string getFileNameWithoutExtension(const std::string& path);     // name only
std::string getPathWithoutExtension(const std::string& path);         // drive + folder + name
