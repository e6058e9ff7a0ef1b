#pragma once

// The life of the current model: the caller announces each step, the core keeps its graph, caches and
// copies in line with it. One model is current at a time.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {
class IPersistentObject;
} // namespace Quor::PersistenceFW::CAEData

namespace Quor::Tarn {

using PersistenceFW::CAEData::IPersistentObject;

class ITarnModel;

/// A step of a model's life. Any other value is accepted and does nothing.
enum class ModelState : int32_t {
    Create = 0,        ///< the model was just created
    Open = 1,          ///< the model was just opened
    Close = 2,         ///< the model is about to be closed
    Save = 3,          ///< the model is about to be saved
    SaveAlternate = 4, ///< handled exactly as Save
};

/// Calls take no lock of their own; announce the steps of one model from one thread at a time.
class ITarnProjectInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnProject";

    /// The current model; empty when none is current.
    virtual QuorSmartPointer<ITarnModel> getModel() = 0;
    /// Create and Open make `model` current and bring in its graph; Close and Save act on the current model
    /// and do nothing without one. Throws QuorUserException_24 for an empty `model` or one out of turn.
    virtual void updateModelState(const QuorSmartPointer<IPersistentObject>& model, ModelState state) = 0;
    /// The file path of the current model, every "\" turned into "/". Throws when there is no current model
    /// or its information cannot be read.
    virtual UnicodeString getModelFilePath() = 0;

protected:
    ~ITarnProjectInterface() = default;
};

} // namespace Quor::Tarn
