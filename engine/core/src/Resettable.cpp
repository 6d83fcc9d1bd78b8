#include "engine/core/Resettable.h"

#include <vector>

namespace engine {
namespace {

// Made on first use, so a static that registers during another file's static
// initialisation finds it ready whatever the order the files are initialised in.
std::vector<std::function<void()>>& Registry() {
    static std::vector<std::function<void()>> resets;
    return resets;
}

}  // namespace

Resettable::Resettable(std::function<void()> reset) { Registry().push_back(std::move(reset)); }

void ResetStatics() {
    for (const auto& reset : Registry()) reset();
}

size_t RegisteredStatics() { return Registry().size(); }

}  // namespace engine
