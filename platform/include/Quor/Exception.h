#pragma once

#include "Quor/Export.h"
#include "Quor/Result.h"
#include "Quor/TypeCode.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Quor {

/// The base of every framework exception. Framework exceptions do not derive from std::exception, so a
/// handler of std::exception never swallows one.
class QUOR_KERNEL_API QuorException_24 {
public:
    using Creator = QuorException_24* (*)();
    static constexpr std::string_view typeName = "Quor.Framework.QuorException";

    /// `createdOnHeap` says the exception was made with `new`; `throwit` then frees it before throwing.
    explicit QuorException_24(bool createdOnHeap);
    QuorException_24(const QuorException_24&);
    QuorException_24& operator=(const QuorException_24&);
    virtual ~QuorException_24();

    /// The text, prefixed by the type name.
    virtual std::string what() const;
    virtual QuorTypeCode_24_8 getTypeCode() const;
    /// Applies the error policy and throws a copy of this exception as its own class.
    [[noreturn]] virtual void throwit(const std::string& policy);
    /// Writes the exception to standard error when `toStandardError` is set and its level is at most `level`.
    virtual QuorResult_24_8 log(bool toStandardError, int32_t level) const;
    /// A copy made with `new`.
    virtual QuorException_24* clone() const;
    /// Copies the data of `other` into this exception.
    virtual void copyData(const QuorException_24& other);

    void setText(std::string text) { text_ = std::move(text); }
    const std::string& getText() const noexcept { return text_; }
    /// Records the policy under which the exception is raised; an unknown policy name fails.
    QuorResult_24_8 applyErrorPolicy(const std::string& policy);
    const std::string& getErrorPolicy() const noexcept { return policy_; }
    void setThrow() noexcept { thrown_ = true; }
    bool isThrown() const noexcept { return thrown_; }
    bool isOnHeap() const noexcept { return onHeap_; }

    /// The registry of creators, by type name: the same pair may be registered several times and is then
    /// unregistered as often.
    static void registerCreator(const std::string& typeName, Creator creator);
    static void unregisterCreator(const std::string& typeName, Creator creator);
    /// A new exception of the named type from its most recently registered creator, or null.
    static QuorException_24* create(const std::string& typeName);
    static std::size_t creatorCount(const std::string& typeName);

    /// Says whether this copy was made with `new`.
    void setOnHeap(bool onHeap) noexcept { onHeap_ = onHeap; }

private:
    std::string text_;
    std::string policy_;
    bool onHeap_;
    bool thrown_ = false;
};

/// The user exception: a refused call or an invalid argument, with a text for the user.
class QUOR_KERNEL_API QuorUserException_24 : public QuorException_24 {
public:
    static constexpr std::string_view typeName = "Quor.Framework.QuorUserException";

    explicit QuorUserException_24(bool createdOnHeap);
    QuorUserException_24(const QuorUserException_24&);
    ~QuorUserException_24() override;

    QuorTypeCode_24_8 getTypeCode() const override;
    [[noreturn]] void throwit(const std::string& policy) override;
    QuorException_24* clone() const override;
};

/// The system exception: a fault of the framework or of a call's contract, such as a failed cast, an empty
/// handle or an index beyond a sequence. It is no user exception.
class QUOR_KERNEL_API QuorSystemException_24 : public QuorException_24 {
public:
    static constexpr std::string_view typeName = "Quor.Framework.QuorSystemException";

    QuorSystemException_24(int64_t code, std::string text, bool createdOnHeap);
    QuorSystemException_24(const QuorSystemException_24&);
    ~QuorSystemException_24() override;

    int64_t getCode() const noexcept { return code_; }

    QuorTypeCode_24_8 getTypeCode() const override;
    [[noreturn]] void throwit(const std::string& policy) override;
    QuorException_24* clone() const override;
    void copyData(const QuorException_24& other) override;

private:
    int64_t code_;
};

/// The one error policy that the framework defines.
inline const std::string quorExceptionPolicy = "QuorException";

/// Throws a system exception with the given code and text through the "QuorException" policy.
[[noreturn]] QUOR_KERNEL_API void throwSystemException(int64_t code, std::string text);

/// Codes of the kernel's own system exceptions.
inline constexpr int64_t castFailureBase = 2010000000;
inline constexpr int64_t emptyHandleCode = 2020000001;
inline constexpr int64_t indexOutOfRangeCode = 2020000002;
inline constexpr int64_t wrongValueKindCode = 2020000003;
/// A marshalled field that is missing or of another kind than the one read.
inline constexpr int64_t marshalledFieldCode = 2020000004;

/// Implements the seven operations of an exception class once, for every class that derives from `Base`
/// and adds one copyable field. `Derived` names itself with `typeName` and keeps its field public.
template <class Derived, class Base>
class QuorExceptionImpl : public Base {
public:
    explicit QuorExceptionImpl(bool createdOnHeap)
        : Base(createdOnHeap) {}

    QuorTypeCode_24_8 getTypeCode() const override {
        return getCachedTypeCode_24_8(Derived::typeName, false);
    }

    [[noreturn]] void throwit(const std::string& policy) override {
        ignoreResult(this->applyErrorPolicy(policy));
        if (!this->isOnHeap()) {
            this->setThrow();
            throw self();
        }
        Derived local(self());
        local.setOnHeap(false);
        delete this;
        local.setThrow();
        throw local;
    }

    QuorException_24* clone() const override {
        auto* copy = new Derived(self());
        copy->setOnHeap(true);
        copy->copyData(*this);
        return copy;
    }

    void copyData(const QuorException_24& other) override {
        Base::copyData(other);
        if (const auto* same = dynamic_cast<const Derived*>(&other))
            static_cast<Derived*>(this)->copyOwnField(*same);
    }

    /// The creator that the framework calls to make an exception of this class from its type name.
    static QuorException_24* create() { return new Derived(true); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

/// Registers a creator while it lives: a static object of this type registers at load and unregisters
/// at unload.
class ExceptionCreatorRegistrar {
public:
    ExceptionCreatorRegistrar(std::string_view typeName, QuorException_24::Creator creator)
        : typeName_(typeName)
        , creator_(creator) {
        QuorException_24::registerCreator(typeName_, creator_);
    }
    ~ExceptionCreatorRegistrar() { QuorException_24::unregisterCreator(typeName_, creator_); }
    ExceptionCreatorRegistrar(const ExceptionCreatorRegistrar&) = delete;
    ExceptionCreatorRegistrar& operator=(const ExceptionCreatorRegistrar&) = delete;

private:
    std::string typeName_;
    QuorException_24::Creator creator_;
};

} // namespace Quor
