// Runs a fuzz target's entry function on files, once each, the way libFuzzer runs a crash's
// input: so that every committed seed and reproducer is replayed by the ordinary builds (g++,
// with or without the sanitizers) and keeps guarding the fault it was found for, without clang.
//   fuzz_TARGET_replay FILE_OR_FOLDER...
// A folder stands for the files in it (sorted by name, sub-folders included). The program ends
// with status 0 when every input ran through; a fault in the target ends it as libFuzzer's would
// (a trap, a sanitizer report), after the line naming the input it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only some targets have one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The targets turn std::cerr off, so the messages go to the error stream's descriptor directly.
void say(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

bool addInputs(const fs::path& given, std::vector<fs::path>& inputs)
{
    std::error_code error;
    if (fs::is_regular_file(given, error)) {
        inputs.push_back(given);
        return true;
    }
    if (!fs::is_directory(given, error)) {
        say("seed replay: error: " + given.string() + " is neither a file nor a folder");
        return false;
    }
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(given, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) found.push_back(it->path());
    if (error) {
        say("seed replay: error: cannot list " + given.string() + ": " + error.message());
        return false;
    }
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        say("usage: " + std::string(argv[0]) + " FILE_OR_FOLDER...");
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
        if (!addInputs(argv[i], inputs)) return 2;
    // A folder without seeds guards nothing: that is a mistake in the corpus, not a pass.
    if (inputs.empty()) {
        say("seed replay: error: no input files in the folders given");
        return 1;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            say("seed replay: error: cannot read " + input.string());
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        say("Running: " + input.string() + " (" + std::to_string(bytes.size()) + " bytes)");
        // A buffer of exactly the input's size, as libFuzzer gives (never null, also when empty),
        // so that the address sanitizer sees a read past its end.
        const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    say("Executed " + std::to_string(inputs.size()) + " inputs");
    return 0;
}
