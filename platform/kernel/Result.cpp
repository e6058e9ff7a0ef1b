#include "Quor/Result.h"

#include <mutex>
#include <shared_mutex>

namespace Quor {

struct QuorResult_24_8::Data {
    uint32_t moduleId = 0;
    uint32_t messageId = 0;
    std::vector<UnicodeString> params;
    std::shared_ptr<const QuorResult_24_8> inner;
};

namespace {

struct MessageLookup {
    std::shared_mutex mutex;
    QuorMessageTextLookup lookup;
};

MessageLookup& messageLookup() {
    static auto* lookup = new MessageLookup;
    return *lookup;
}

std::optional<std::string> findMessageText(uint32_t moduleId, uint32_t messageId) {
    auto& entry = messageLookup();
    const std::shared_lock lock(entry.mutex);
    return entry.lookup ? entry.lookup(moduleId, messageId) : std::nullopt;
}

// Replaces %1 ... %9 by the parameters; a placeholder without a parameter stays as it is.
std::string substitute(const std::string& text, const std::vector<UnicodeString>& params) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < params.size()) {
                out += stringFromUString(params[index]);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

QuorResult_24_8::QuorResult_24_8(int32_t code, uint32_t moduleId, uint32_t messageId)
    : code_(code)
    , data_(std::make_shared<Data>()) {
    data_->moduleId = moduleId;
    data_->messageId = messageId;
}

uint32_t QuorResult_24_8::getModuleId() const noexcept {
    return data_ ? data_->moduleId : 0;
}
uint32_t QuorResult_24_8::getMessageId() const noexcept {
    return data_ ? data_->messageId : 0;
}

QuorResult_24_8::Data& QuorResult_24_8::mutableData() {
    if (!data_)
        data_ = std::make_shared<Data>();
    else if (data_.use_count() > 1)
        data_ = std::make_shared<Data>(*data_);
    return *data_;
}

QuorResult_24_8& QuorResult_24_8::addParam(const UnicodeString& text) {
    mutableData().params.push_back(text);
    return *this;
}

QuorResult_24_8& QuorResult_24_8::addParam(std::string_view utf8) {
    return addParam(uStringFromString(utf8));
}

const std::vector<UnicodeString>& QuorResult_24_8::getParams() const noexcept {
    static const std::vector<UnicodeString> none;
    return data_ ? data_->params : none;
}

QuorResult_24_8& QuorResult_24_8::setInner(const QuorResult_24_8& inner) {
    mutableData().inner = std::make_shared<const QuorResult_24_8>(inner);
    return *this;
}

const QuorResult_24_8* QuorResult_24_8::getInner() const noexcept {
    return data_ ? data_->inner.get() : nullptr;
}

std::string QuorResult_24_8::toString(int32_t indent, int32_t withInner) const {
    std::string text(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ');
    if (isOK()) {
        text += "OK";
    } else if (auto sentence = findMessageText(getModuleId(), getMessageId())) {
        text += substitute(*sentence, getParams());
    } else {
        text += "Error " + std::to_string(code_) + " (module " + std::to_string(getModuleId()) +
                ", message " + std::to_string(getMessageId()) + ")";
        const char* separator = ": ";
        for (const auto& param : getParams()) {
            text += separator + stringFromUString(param);
            separator = ", ";
        }
    }
    if (withInner != 0)
        if (const auto* inner = getInner())
            text += "\n" + inner->toString(indent + 2, withInner);
    return text;
}

void setMessageTextLookup(QuorMessageTextLookup lookup) {
    auto& entry = messageLookup();
    const std::unique_lock lock(entry.mutex);
    entry.lookup = std::move(lookup);
}

QuorResult_24_8 kernelResult(KernelResultCode code, std::string_view parameter) {
    QuorResult_24_8 result(code, 0, static_cast<uint32_t>(code));
    result.addParam(parameter);
    return result;
}

} // namespace Quor
