#include "core/CopyMapping.h"

namespace Quor::Tarn {

namespace {

void appendWord(std::vector<uint8_t>& bytes, uint64_t word) {
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

uint64_t wordAt(const std::vector<uint8_t>& data, std::size_t offset) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | data[offset + static_cast<std::size_t>(i)];
    return word;
}

} // namespace

void CopyMapping::add(const GuidPair& pair) {
    const MutexLock lock(mutex);
    workingSetToCopy.try_emplace(pair.first, pair.second);
    copyToWorkingSet.try_emplace(pair.second, pair.first);
}

void CopyMapping::clear() {
    const MutexLock lock(mutex);
    workingSetToCopy.clear();
    copyToWorkingSet.clear();
}

void CopyMapping::replace(const std::vector<GuidPair>& pairs) {
    absl::btree_map<Guid, Guid> toCopy;
    absl::btree_map<Guid, Guid> fromCopy;
    for (const auto& [workingSet, copy] : pairs) {
        toCopy.try_emplace(workingSet, copy);
        fromCopy.try_emplace(copy, workingSet);
    }
    const MutexLock lock(mutex);
    workingSetToCopy.swap(toCopy);
    copyToWorkingSet.swap(fromCopy);
}

std::optional<Guid> CopyMapping::toCopy(const Guid& workingSet) const {
    const MutexLock lock(mutex);
    const auto found = workingSetToCopy.find(workingSet);
    return found == workingSetToCopy.end() ? std::nullopt : std::optional<Guid>(found->second);
}

std::optional<Guid> CopyMapping::fromCopy(const Guid& copy) const {
    const MutexLock lock(mutex);
    const auto found = copyToWorkingSet.find(copy);
    return found == copyToWorkingSet.end() ? std::nullopt : std::optional<Guid>(found->second);
}

std::vector<GuidPair> CopyMapping::workingSetPairs() const {
    const MutexLock lock(mutex);
    std::vector<GuidPair> pairs;
    pairs.reserve(workingSetToCopy.size());
    for (const auto& [workingSet, copy] : workingSetToCopy)
        pairs.push_back({workingSet, copy});
    return pairs;
}

QuorSequence<uint8_t> encodeMappingRecords(const std::vector<GuidPair>& pairs) {
    std::vector<uint8_t> bytes;
    bytes.reserve(pairs.size() * mappingRecordSize);
    for (const auto& [workingSet, copy] : pairs) {
        appendWord(bytes, workingSet.first);
        appendWord(bytes, workingSet.second);
        appendWord(bytes, copy.first);
        appendWord(bytes, copy.second);
    }
    return QuorSequence<uint8_t>(std::move(bytes));
}

std::optional<std::vector<GuidPair>> decodeMappingRecords(const QuorSequence<uint8_t>& data) {
    if (data.size() % mappingRecordSize != 0)
        return std::nullopt;
    std::vector<GuidPair> pairs;
    pairs.reserve(data.size() / mappingRecordSize);
    const auto& bytes = data.values();
    for (std::size_t offset = 0; offset < bytes.size(); offset += mappingRecordSize)
        pairs.push_back({{wordAt(bytes, offset), wordAt(bytes, offset + 8)},
                         {wordAt(bytes, offset + 16), wordAt(bytes, offset + 24)}});
    return pairs;
}

} // namespace Quor::Tarn
