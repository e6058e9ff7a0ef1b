#pragma once

// The scope guard that puts the current model's graph back into the dependency manager after an operation
// that loads another model's stored graph into it.

#include "TarnCore/ITarnDependencyManager.h"

#include <Quor/Result.h>
#include <Quor/SmartPointer.h>

#include <optional>
#include <string>
#include <utility>

namespace Quor::Tarn {

/// Puts a graph text back into the dependency manager when it leaves scope, when it holds one; with none it
/// does nothing, and the manager keeps what the operation left in it.
class GraphRestorer {
public:
    GraphRestorer(QuorSmartPointer<ITarnDependencyManagerInterface> manager,
                  std::optional<std::string> graphText)
        : manager_(std::move(manager))
        , graphText_(std::move(graphText)) {}
    GraphRestorer(const GraphRestorer&) = delete;
    GraphRestorer& operator=(const GraphRestorer&) = delete;
    ~GraphRestorer() {
        if (!graphText_)
            return;
        try {
            manager_->clearGraph();
            ignoreResult(manager_->loadGraphFromText(*graphText_));
        } catch (...) {
            // A text the manager gave a moment ago is not refused; a destructor must not throw either way.
        }
    }

private:
    QuorSmartPointer<ITarnDependencyManagerInterface> manager_;
    std::optional<std::string> graphText_;
};

} // namespace Quor::Tarn
