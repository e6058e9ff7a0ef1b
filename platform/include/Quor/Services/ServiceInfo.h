#pragma once

// Two interfaces that every service answers: its version and build facts, and the type codes of what its
// interfaces use.

#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/TypeCode.h"

#include <string>
#include <string_view>

namespace Quor {

/// The version and build facts of a service, by key. Every operation replaces its out value and returns OK.
class QuorIServiceInfoInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIServiceInfo";

    /// The value of any key; "" for a key the service does not know, still with an OK result.
    virtual QuorResult_24_8 getServiceInfo(const std::string& key, std::string& value) = 0;
    /// The value of the key "MajorVersion".
    virtual QuorResult_24_8 getMajorVersion(std::string& value) = 0;
    /// The value of the key "MinorVersion".
    virtual QuorResult_24_8 getMinorVersion(std::string& value) = 0;
    /// The value of the key "BuildNumber".
    virtual QuorResult_24_8 getBuildNumber(std::string& value) = 0;
    /// The value of the key "KernelMajorVersion".
    virtual QuorResult_24_8 getKernelMajorVersion(std::string& value) = 0;
    /// The value of the key "KernelMinorVersion".
    virtual QuorResult_24_8 getKernelMinorVersion(std::string& value) = 0;
    /// The value of the key "BuildDate".
    virtual QuorResult_24_8 getBuildDate(std::string& value) = 0;
    /// The value of the key "BuildTime".
    virtual QuorResult_24_8 getBuildTime(std::string& value) = 0;
    /// The value of the key "Platform".
    virtual QuorResult_24_8 getPlatform(std::string& value) = 0;
    /// The value of the key "Name".
    virtual QuorResult_24_8 getName(std::string& value) = 0;

protected:
    ~QuorIServiceInfoInterface() = default;
};

/// Gives scripting the type codes of everything the service's interfaces use.
class QuorITypeProviderInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.Scripting.QuorITypeProvider";

    /// Replaces the contents of `typeCodes` by the service's list; copies that shared its data keep theirs.
    virtual void getTypeCodes(QuorSequence<QuorTypeCode_24_8>& typeCodes) = 0;

protected:
    ~QuorITypeProviderInterface() = default;
};

} // namespace Quor
