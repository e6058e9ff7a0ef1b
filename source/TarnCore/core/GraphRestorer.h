#pragma once

// The scope guard that puts the dependency manager's graph back after an operation that loads another
// model's stored graph into it.

#include "TarnCore/ITarnDependencyManager.h"

#include <Quor/Exception.h>
#include <Quor/Result.h>
#include <Quor/SmartPointer.h>

#include <functional>
#include <string>
#include <utility>

namespace Quor::Tarn {

/// The message of a put-back that failed; the failed result's text follows.
inline constexpr auto graphNotPutBack =
    "The dependency graph held before another model's stored graph was worked on could not be put back.";

/// Holds the text of the graph the manager had and puts it back: by `restore` at the end of the operation,
/// which reports a failure, or on leaving the scope without it (the operation threw). Loading a text
/// rebuilds the whole graph, so a put-back that fails leaves the graph the operation left; `onLost` then
/// receives the text, so that the owner of the graph can keep it from being taken for the current model's.
class GraphRestorer {
public:
    using LostGraph = std::function<void(std::string graphText)>;

    GraphRestorer(QuorSmartPointer<ITarnDependencyManagerInterface> manager, std::string graphText,
                  LostGraph onLost = {})
        : manager_(std::move(manager))
        , graphText_(std::move(graphText))
        , onLost_(std::move(onLost)) {}
    GraphRestorer(const GraphRestorer&) = delete;
    GraphRestorer& operator=(const GraphRestorer&) = delete;
    ~GraphRestorer() {
        if (!done_)
            static_cast<void>(restore());
    }

    /// Puts the graph back, once; the failed result when the manager refuses it.
    QuorResult_24_8 restore() {
        done_ = true;
        QuorResult_24_8 result;
        try {
            result = manager_->loadGraphFromText(graphText_);
        } catch (const QuorException_24& error) {
            result = kernelResult(KernelCallFailed, error.what());
        }
        if (result.failed() && onLost_) {
            try {
                onLost_(std::move(graphText_));
            } catch (...) {
                // Keeping the text takes memory only; without it the failure is still reported.
            }
        }
        return result;
    }

private:
    QuorSmartPointer<ITarnDependencyManagerInterface> manager_;
    std::string graphText_;
    LostGraph onLost_;
    bool done_ = false;
};

} // namespace Quor::Tarn
