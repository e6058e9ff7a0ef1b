#pragma once

#include "Quor/Export.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quor {

/// The framework result that every operation returns or checks: a code (0 is success) with a shared block of
/// module id, message id, text parameters and an optional inner result. Copies share the block; changing
/// one copy detaches it first.
class [[nodiscard]] QUOR_KERNEL_API QuorResult_24_8 {
public:
    /// An OK result with no data.
    QuorResult_24_8() noexcept = default;
    QuorResult_24_8(int32_t code, uint32_t moduleId, uint32_t messageId);

    int32_t getCode() const noexcept { return code_; }
    bool isOK() const noexcept { return code_ == 0; }
    bool failed() const noexcept { return code_ != 0; }
    uint32_t getModuleId() const noexcept;
    uint32_t getMessageId() const noexcept;

    QuorResult_24_8& addParam(const UnicodeString& text);
    QuorResult_24_8& addParam(std::string_view utf8);
    QuorResult_24_8& addParam(const char* utf8) { return addParam(std::string_view(utf8)); }
    /// The parameters in the order they were added.
    const std::vector<UnicodeString>& getParams() const noexcept;

    QuorResult_24_8& setInner(const QuorResult_24_8& inner);
    /// The result this one wraps, or null.
    const QuorResult_24_8* getInner() const noexcept;

    /// The message of the result: the message table's sentence for its module and message id with %1, %2 ...
    /// replaced by the parameters, or a plain description when no table knows it. `indent` blanks precede
    /// each line; with `withInner` non-zero the inner results follow, one per line.
    std::string toString(int32_t indent = 0, int32_t withInner = 1) const;

    /// How many results share this one's data block (0 for a result without data).
    long sharedCount() const noexcept { return data_.use_count(); }

private:
    struct Data;
    Data& mutableData();

    int32_t code_ = 0;
    std::shared_ptr<Data> data_;
};

/// Drops a result on purpose, where a step's outcome is ignored by design.
inline void ignoreResult(const QuorResult_24_8&) noexcept {}

/// Finds the sentence of a module's message id; installed by whatever serves message tables.
using QuorMessageTextLookup =
    std::function<std::optional<std::string>(uint32_t moduleId, uint32_t messageId)>;

/// Installs the lookup that `toString` uses; an empty function removes it.
QUOR_KERNEL_API void setMessageTextLookup(QuorMessageTextLookup lookup);

/// Result codes of the kernel itself (module 0).
enum KernelResultCode : int32_t {
    KernelServiceNotFound = 2001,
    KernelInvalidArgument = 2002,
    KernelCallFailed = 2003,
};

/// A kernel result with one parameter.
QUOR_KERNEL_API QuorResult_24_8 kernelResult(KernelResultCode code, std::string_view parameter);

} // namespace Quor
