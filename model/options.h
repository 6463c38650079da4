#pragma once

#include <map>
#include <memory>
#include <string>

namespace ovo {

// The process-wide store of export settings. Values stay from one export to
// the next; the store has no defaults of its own and a getter never inserts.
// Not thread-safe: everything runs on the host's calling thread.
class Options {
public:
    static std::shared_ptr<Options> getGlobalOptions();

    int getInt(const std::string& key, int defaultValue) const;
    std::string getString(const std::string& key, const std::string& defaultValue) const;
    void setInt(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);

    std::map<std::string, int> intValues;
    std::map<std::string, std::string> stringValues;
};

}  // namespace ovo
