#include "Quor/Services/Configuration.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace Quor {

namespace {

struct Environment {
    std::shared_mutex mutex;
    std::map<std::string, QuorSequence<std::string>, std::less<>> lists;
};

// Never destroyed: a library may read its environment while the process ends.
Environment& environment() {
    static auto* instance = new Environment;
    return *instance;
}

} // namespace

QuorSequence<std::string> getQuorEnv_24_8(const std::string& name) {
    auto& env = environment();
    const std::shared_lock lock(env.mutex);
    const auto found = env.lists.find(name);
    return found == env.lists.end() ? QuorSequence<std::string>() : found->second;
}

void setQuorEnv_24_8(const std::string& name, const QuorSequence<std::string>& values) {
    auto& env = environment();
    const std::unique_lock lock(env.mutex);
    if (values.empty())
        env.lists.erase(name);
    else
        env.lists.insert_or_assign(name, values);
}

} // namespace Quor
