#pragma once

// Blobs: named byte contents that a container holds, such as a model's stored dependency graph.
//
// Every operation returns a QuorResult_24_8, code 0 on success, and hands its values back through out
// parameters; a failure leaves every out parameter as it was before the call.

#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

/// The descriptor of a blob: given when the blob is made, read back for an existing one.
struct BlobInfo {
    /// The name, unique within the container.
    UnicodeString name;
    UnicodeString description;
    /// The number of bytes; ignored when the blob is made, which starts empty.
    uint64_t length = 0;
    UnicodeString contentType;
    /// The file that holds the bytes of an external blob; empty for one kept in the store.
    UnicodeString fileName;
    /// Whether the bytes live in `fileName` rather than in the store.
    bool external = false;
    /// The version of the content's format, such as "1.0.0.0".
    std::string version;
};

/// The content of one blob.
class IBlob : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IBlob";

    /// The number of bytes the blob holds.
    virtual QuorResult_24_8 getSize(uint64_t& size) = 0;
    /// The blob's bytes; empty for an empty blob.
    virtual QuorResult_24_8 readData(QuorSequence<uint8_t>& data) = 0;
    /// Replaces the whole content with `data`; a failure leaves the content as it was.
    virtual QuorResult_24_8 writeData(const QuorSequence<uint8_t>& data) = 0;
    /// The descriptor, its length being the current size.
    virtual QuorResult_24_8 getInfo(BlobInfo& info) = 0;

protected:
    ~IBlob() = default;
};

} // namespace Quor::PersistenceFW::CAEData
