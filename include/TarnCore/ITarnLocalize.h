#pragma once

// Localized object texts. A client turns a module id into an index once and then reads texts by index; the
// localization files are found and loaded on the first request.

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <string_view>

namespace Quor::Tarn {

/// Every operation may be called from any thread: the files are loaded once, under the core's start lock,
/// and the loaded texts are read under a lock of their own.
class ITarnLocalizeInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnLocalize";

    /// The index of a localization module, loading the localization files on first use; throws
    /// QuorUserException_24 naming the module when no file declares it, TarnException when loading fails.
    virtual int32_t getModuleIndex(const UnicodeString& moduleId) = 0;
    /// The module's text of `textId`; throws QuorUserException_24 for an index outside the loaded modules,
    /// and one naming the module and the id when the module has no such text.
    virtual UnicodeString getText(int32_t moduleIndex, const UnicodeString& textId) = 0;
    /// The module's help text; throws QuorUserException_24 for an index outside the loaded modules, and one
    /// naming the module when it has no help text.
    virtual UnicodeString getHelpText(int32_t moduleIndex) = 0;
    /// Appends the module's file for the current locale (English as the fallback) and its base path, per
    /// resource directory that has one, to what `files` and `basePaths` already hold; throws TarnException
    /// without a readable locale or a directory list, and then appends nothing.
    virtual void getLocalizationFiles(const UnicodeString& module, QuorSequence<UnicodeString>& files,
                                      QuorSequence<UnicodeString>& basePaths) = 0;

protected:
    ~ITarnLocalizeInterface() = default;
};

} // namespace Quor::Tarn
