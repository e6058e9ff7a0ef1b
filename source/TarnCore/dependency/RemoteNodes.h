#pragma once

// The remote nodes of the run that goes on: which of them the task manager holds and how the run stops.

#include "TarnCore/ITarnObject.h"
#include "TarnCore/RemoteNodeProtocol.h"
#include "dependency/GuidHashes.h"

#include <Quor/Guid.h>
#include <Quor/SmartPointer.h>

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace Quor::Tarn {

/// The hand-overs of a pass that the task manager holds and that have not been settled, by Guid, and the way
/// the pass ends. A pass may hand one node over more than once: at a second position, when the order holds
/// the node twice, or again once it was taken for STALE or WAITING while a kernel still worked on it (a
/// parent queued after it, or a client that set its state). Each hand-over is counted, and each is settled
/// exactly once: by a completion of the node, which for a task that did not run is the task manager's
/// answer that it was cancelled; or, with a task manager that does not answer the tasks it drops, once
/// every other hand-over has completed, since it says how many it dropped but not which. Touched only under
/// the run mutex, by the run's thread or by a completion on the event thread.
class RemoteNodesOfRun {
public:
    /// Starts a pass of the run at `revision` that may hand nodes over: its driver holds the run mutex and
    /// waits for them. The answers still owed for tasks of the run settled as dropped stay owed, since the
    /// passes of a run share its revision; those of other runs could be taken for no hand-over of this one.
    void open(uint64_t revision) {
        auto owed = std::move(owedAnswers_);
        *this = RemoteNodesOfRun();
        absl::erase_if(owed, [revision](const auto& entry) { return entry.first.second != revision; });
        owedAnswers_ = std::move(owed);
        open_ = true;
    }
    void close() noexcept { open_ = false; }
    /// Nodes may be handed to a remote kernel.
    bool isOpen() const noexcept { return open_; }

    /// A task of the node, of the run at `revision`, is with the task manager.
    void handed(const Guid& guid, uint64_t revision, const QuorSmartPointer<ITarnObject>& object) {
        auto& handed = outstanding_.try_emplace(guid, revision, object).first->second;
        ++handed.tasks;
        ++count_;
    }
    /// Settles one outstanding hand-over of the node by a completion that echoes `handOver`, or none; false,
    /// leaving everything alone, for a node with no hand-over outstanding (a duplicate or unasked
    /// completion) or a completion that echoes the hand-over of another run.
    bool settle(const Guid& guid, const std::optional<RemoteHandOver>& handOver) {
        // The answer of a task settled as dropped before it came, whose node may be handed over again by now.
        if (handOver && handOver->cancelled) {
            if (const auto owed = owedAnswers_.find(std::pair(guid, handOver->currentRevision));
                owed != owedAnswers_.end()) {
                if (--owed->second == 0)
                    owedAnswers_.erase(owed);
                return false;
            }
        }
        const auto found = outstanding_.find(guid);
        if (found == outstanding_.end() || (handOver && handOver->currentRevision != found->second.revision))
            return false;
        if (--found->second.tasks == 0)
            outstanding_.erase(found);
        --count_;
        if (handOver && handOver->cancelled && dropped_ != 0)
            --dropped_;
        return true;
    }
    /// The task manager removed `count` of the outstanding hand-overs from its queue. Those it answers as
    /// cancelled are settled by their answers, and no longer count.
    void dropped(uint64_t count) noexcept { dropped_ += count; }
    /// Once the hand-overs left are only dropped ones, settles them and gives their objects, one for each
    /// hand-over; otherwise none. A task manager that answers the tasks it drops still sends those answers,
    /// which are owed from now on and settle nothing.
    std::vector<QuorSmartPointer<ITarnObject>> takeDropped() {
        std::vector<QuorSmartPointer<ITarnObject>> taken;
        if (dropped_ == 0 || count_ > dropped_)
            return taken;
        for (auto& [guid, handed] : outstanding_) {
            taken.insert(taken.end(), static_cast<std::size_t>(handed.tasks), handed.object);
            owedAnswers_[std::pair(guid, handed.revision)] += handed.tasks;
        }
        outstanding_.clear();
        count_ = 0;
        dropped_ = 0;
        return taken;
    }
    /// The hand-overs not settled yet.
    uint64_t outstanding() const noexcept { return count_; }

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
    /// The hand-overs of one node, all of the same run.
    struct Handed {
        Handed(uint64_t revision, const QuorSmartPointer<ITarnObject>& object)
            : revision(revision)
            , object(object) {}
        uint64_t revision = 0;
        QuorSmartPointer<ITarnObject> object;
        uint64_t tasks = 0;
    };
    absl::flat_hash_map<Guid, Handed, MixedGuidHash> outstanding_;
    /// The hand-overs of all nodes.
    uint64_t count_ = 0;
    uint64_t dropped_ = 0;
    /// The answers as cancelled still to come for hand-overs settled as dropped, by node and revision.
    struct HandOverHash {
        std::size_t operator()(const std::pair<Guid, uint64_t>& handOver) const noexcept {
            return MixedGuidHash()(handOver.first) ^ static_cast<std::size_t>(handOver.second);
        }
    };
    absl::flat_hash_map<std::pair<Guid, uint64_t>, uint64_t, HandOverHash> owedAnswers_;
    bool open_ = false;
    bool stopped_ = false;
    bool stoppedAtBroken_ = false;
    std::exception_ptr failure_;
};

} // namespace Quor::Tarn
