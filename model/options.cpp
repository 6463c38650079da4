/*
 * Lazily creates the one shared Options and looks up typed settings in two maps, returning the
 * caller's default when a key is absent.
 */
#include "model/options.h"

namespace ovo {

namespace {
// Only getGlobalOptions writes this pointer; it is released at static destruction.
std::shared_ptr<Options> globalOptions;
}  // namespace

std::shared_ptr<Options> Options::getGlobalOptions() {
    // Created on the first call; later calls return the same object, so a value set through one
    // pointer is seen through all.
    if (!globalOptions) globalOptions = std::make_shared<Options>();
    return globalOptions;
}

int Options::getInt(const std::string& key, int defaultValue) const {
    auto it = intValues.find(key);
    return it == intValues.end() ? defaultValue : it->second;
}

std::string Options::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = stringValues.find(key);
    return it == stringValues.end() ? defaultValue : it->second;
}

// operator[] inserts or overwrites, so the last value set for a key wins.
void Options::setInt(const std::string& key, int value) { intValues[key] = value; }
void Options::setString(const std::string& key, const std::string& value) { stringValues[key] = value; }

}  // namespace ovo
