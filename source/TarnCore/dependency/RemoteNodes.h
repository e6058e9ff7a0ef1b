#pragma once

// The remote nodes of the run that goes on: which of them the task manager holds and how the run stops.

#include "TarnCore/ITarnObject.h"
#include "TarnCore/RemoteNodeProtocol.h"
#include "dependency/GuidHashes.h"

#include <Quor/Guid.h>
#include <Quor/SmartPointer.h>

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace Quor::Tarn {

/// The nodes of a pass that the task manager holds and that have not been settled, by Guid, and the way the
/// pass ends. Every node handed over is settled exactly once: by its completion, which for a task that did
/// not run is the task manager's answer that it was cancelled; or, with a task manager that does not
/// answer the tasks it drops, once every other node has completed, since it says how many it dropped but
/// not which. Touched only under the run mutex, by the run's thread or by a completion on the event
/// thread.
class RemoteNodesOfRun {
public:
    /// Starts a pass that may hand nodes over: its driver holds the run mutex and waits for them.
    void open() {
        *this = RemoteNodesOfRun();
        open_ = true;
    }
    void close() noexcept { open_ = false; }
    /// Nodes may be handed to a remote kernel.
    bool isOpen() const noexcept { return open_; }

    /// The node's task, of the run at `revision`, is with the task manager.
    void handed(const Guid& guid, uint64_t revision, QuorSmartPointer<ITarnObject> object) {
        outstanding_.insert_or_assign(guid, Handed{revision, std::move(object)});
    }
    /// Settles an outstanding node by a completion that echoes `handOver`, or none; false, leaving it alone,
    /// for a node that is not outstanding (a duplicate or unasked completion) or a completion that echoes
    /// the hand-over of another run.
    bool settle(const Guid& guid, const std::optional<RemoteHandOver>& handOver) {
        const auto found = outstanding_.find(guid);
        if (found == outstanding_.end() || (handOver && handOver->currentRevision != found->second.revision))
            return false;
        outstanding_.erase(found);
        if (handOver && handOver->cancelled && dropped_ != 0)
            --dropped_;
        return true;
    }
    /// The task manager removed `count` of the outstanding nodes from its queue. Those it answers as
    /// cancelled are settled by their answers, and no longer count.
    void dropped(uint64_t count) noexcept { dropped_ += count; }
    /// Once the nodes left are only dropped ones, settles them and gives their objects; otherwise none.
    std::vector<QuorSmartPointer<ITarnObject>> takeDropped() {
        std::vector<QuorSmartPointer<ITarnObject>> taken;
        if (dropped_ == 0 || outstanding_.size() > dropped_)
            return taken;
        for (auto& [guid, handed] : outstanding_)
            taken.push_back(std::move(handed.object));
        outstanding_.clear();
        dropped_ = 0;
        return taken;
    }
    std::size_t outstanding() const noexcept { return outstanding_.size(); }

    /// Nothing new starts: completions finish their own node and resume no pass.
    void stop() noexcept { stopped_ = true; }
    bool stopped() const noexcept { return stopped_; }
    /// The pass stopped at a BROKEN node, here or in a completion.
    void stopAtBroken() noexcept { stopped_ = stoppedAtBroken_ = true; }
    bool stoppedAtBroken() const noexcept { return stoppedAtBroken_; }
    /// Keeps the first failure of a completion, for the run's thread to throw; and stops.
    void fail(std::exception_ptr failure) noexcept {
        if (!failure_)
            failure_ = std::move(failure);
        stopped_ = true;
    }
    std::exception_ptr takeFailure() noexcept { return std::exchange(failure_, nullptr); }

private:
    struct Handed {
        uint64_t revision = 0;
        QuorSmartPointer<ITarnObject> object;
    };
    absl::flat_hash_map<Guid, Handed, MixedGuidHash> outstanding_;
    uint64_t dropped_ = 0;
    bool open_ = false;
    bool stopped_ = false;
    bool stoppedAtBroken_ = false;
    std::exception_ptr failure_;
};

} // namespace Quor::Tarn
