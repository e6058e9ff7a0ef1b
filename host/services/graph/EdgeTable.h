#pragma once

// The graph's edges: a record of each edge in the order the edges were added, numbered by that order, and a
// hash set of the numbers found by the edge's end nodes. A record is 16 bytes and a place of the set 5, where
// a map from the two end nodes to the record took 25 bytes a place: the edges are most of a large graph's
// memory. The records lie in chunks that never move, so that a large graph is not copied while it grows and
// keeps no room for twice its edges. A removed edge leaves its record empty; once most records are empty
// they are closed up, which renumbers the edges in the same order.

#include "GuidIndex.h"

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Quor::Host::graph {

/// An edge's number, by the order the edges were added.
using EdgeNumber = uint32_t;
inline constexpr EdgeNumber noEdge = UINT32_MAX;

class EdgeTable {
public:
    /// An edge by its end nodes and the places of its arcs in the upstream node's downstream list and the
    /// downstream node's upstream list. An empty record (a removed edge) has no upstream node.
    struct Record {
        NodeId upstream = noNode;
        NodeId downstream = noNode;
        uint32_t outIndex = 0;
        uint32_t inIndex = 0;
    };
    static_assert(sizeof(Record) == 16);

    EdgeTable() = default;
    EdgeTable(const EdgeTable& other)
        : records_(std::make_unique<Records>(*other.records_))
        , numbers_(other.numbers_.begin(), other.numbers_.end(), other.numbers_.size(),
                   NumberHash{records_.get()}, NumberEq{records_.get()}) {}
    /// A table moved from may only be assigned to or destroyed. The set's functions keep the address of the
    /// records, which move with it.
    EdgeTable(EdgeTable&& other) noexcept
        : records_(std::move(other.records_))
        , numbers_(std::move(other.numbers_)) {}
    EdgeTable& operator=(EdgeTable other) noexcept {
        swap(other);
        return *this;
    }
    ~EdgeTable() = default;

    /// The edges held.
    std::size_t size() const noexcept { return numbers_.size(); }

    /// The number of the edge between the two nodes, or `noEdge`.
    EdgeNumber find(NodeId upstream, NodeId downstream) const {
        const auto found = numbers_.find(Ends{upstream, downstream});
        return found == numbers_.end() ? noEdge : *found;
    }
    Record& operator[](EdgeNumber number) noexcept { return records_->at(number); }
    const Record& operator[](EdgeNumber number) const noexcept { return records_->at(number); }

    /// Adds the record of an edge the table does not hold; gives its number, the highest yet. Throws
    /// `std::length_error` when every number is taken.
    EdgeNumber add(const Record& record) {
        if (records_->count >= maxRecords)
            throw std::length_error("the graph has no edge number left");
        const auto number = static_cast<EdgeNumber>(records_->count);
        records_->append(record);
        try {
            numbers_.insert(number);
        } catch (...) {
            --records_->count;
            throw;
        }
        return number;
    }

    /// Empties the edge's record. Gives true when the records were closed up, which renumbers the edges.
    bool remove(EdgeNumber number) noexcept {
        numbers_.erase(number);
        records_->at(number) = {};
        // Closing up costs a pass over the records, so it waits until most of them are empty.
        return records_->count - numbers_.size() > std::max<std::size_t>(numbers_.size(), minimumToCloseUp) &&
               closeUp();
    }

    /// Calls `visit(number, record)` for every edge, in the order the edges were added.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (std::size_t number = 0; number < records_->count; ++number)
            if (const Record& record = records_->at(number); record.upstream != noNode)
                visit(static_cast<EdgeNumber>(number), record);
    }

private:
    /// Records are kept in chunks of this many.
    static constexpr std::size_t chunkBits = 12;
    static constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;
    static constexpr std::size_t maxRecords = noEdge;
    static constexpr std::size_t minimumToCloseUp = 64;

    struct Records {
        Records() = default;
        Records(const Records& other)
            : count(other.count) {
            chunks.reserve(other.chunks.size());
            for (const auto& chunk : other.chunks)
                chunks.push_back(std::make_unique<Chunk>(*chunk));
        }
        Records& operator=(const Records&) = delete;

        Record& at(std::size_t number) noexcept {
            return (*chunks[number >> chunkBits])[number & (chunkSize - 1)];
        }
        const Record& at(std::size_t number) const noexcept {
            return (*chunks[number >> chunkBits])[number & (chunkSize - 1)];
        }
        void append(const Record& record) {
            if (count == chunks.size() * chunkSize)
                chunks.push_back(std::make_unique<Chunk>());
            at(count++) = record;
        }

        using Chunk = std::array<Record, chunkSize>;
        std::vector<std::unique_ptr<Chunk>> chunks;
        /// The records made, empty ones included.
        std::size_t count = 0;
    };

    /// A look-up key: the two end nodes.
    struct Ends {
        NodeId upstream;
        NodeId downstream;
    };
    /// The set hashes and compares a number by its record's end nodes. The records stay where they are while
    /// the table is moved, so the functions may keep their address.
    static std::size_t hashOf(NodeId upstream, NodeId downstream) noexcept {
        return absl::Hash<uint64_t>{}((uint64_t{upstream} << 32) | downstream);
    }
    struct NumberHash {
        using is_transparent = void;
        const Records* records;
        std::size_t operator()(EdgeNumber number) const noexcept {
            const Record& record = records->at(number);
            return hashOf(record.upstream, record.downstream);
        }
        std::size_t operator()(const Ends& ends) const noexcept {
            return hashOf(ends.upstream, ends.downstream);
        }
    };
    struct NumberEq {
        using is_transparent = void;
        const Records* records;
        bool operator()(EdgeNumber a, EdgeNumber b) const noexcept { return a == b; }
        bool operator()(EdgeNumber number, const Ends& ends) const noexcept {
            const Record& record = records->at(number);
            return record.upstream == ends.upstream && record.downstream == ends.downstream;
        }
        bool operator()(const Ends& ends, EdgeNumber number) const noexcept { return (*this)(number, ends); }
    };
    using Numbers = absl::flat_hash_set<EdgeNumber, NumberHash, NumberEq>;

    void swap(EdgeTable& other) noexcept {
        std::swap(records_, other.records_);
        numbers_.swap(other.numbers_);
    }

    /// Moves the records of the edges held to the front, in their order, and numbers the set afresh; the
    /// set is made anew, so that its room goes with the edges that left. False when there is no room for the
    /// new set: nothing is changed then, and the records are closed up later.
    bool closeUp() noexcept {
        const std::size_t kept = numbers_.size();
        Numbers numbers(0, NumberHash{records_.get()}, NumberEq{records_.get()});
        try {
            numbers.reserve(kept);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (std::size_t number = 0, next = 0; number < records_->count; ++number)
            if (const Record record = records_->at(number); record.upstream != noNode)
                records_->at(next++) = record;
        records_->count = kept;
        records_->chunks.resize((kept + chunkSize - 1) / chunkSize);
        // The room is there: no insert allocates.
        for (std::size_t number = 0; number < kept; ++number)
            numbers.insert(static_cast<EdgeNumber>(number));
        numbers_.swap(numbers);
        return true;
    }

    std::unique_ptr<Records> records_ = std::make_unique<Records>();
    Numbers numbers_{0, NumberHash{records_.get()}, NumberEq{records_.get()}};
};

} // namespace Quor::Host::graph
