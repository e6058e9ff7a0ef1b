#include <Quor/Kernel.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace Quor {
namespace {

class IGreeter : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Test.IGreeter";
    virtual std::string greet() = 0;

protected:
    ~IGreeter() = default;
};

class ILoudGreeter : public IGreeter {
public:
    static constexpr std::string_view interfaceName = "Quor.Test.ILoudGreeter";
    using Parent = IGreeter;
    virtual std::string shout() = 0;

protected:
    ~ILoudGreeter() = default;
};

class IUnrelated : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Test.IUnrelated";

protected:
    ~IUnrelated() = default;
};

int liveGreeters = 0;

// Hands out a handle to itself while it is constructed and while it is destroyed.
class Greeter final : public QuorObject<ILoudGreeter> {
public:
    explicit Greeter(QuorSmartPointer<IGreeter>* keep) {
        ++liveGreeters;
        if (keep)
            *keep = QuorSmartPointer<IGreeter>(this);
        const QuorSmartPointer<IGreeter> temporary(this);
    }
    ~Greeter() override {
        const QuorSmartPointer<IGreeter> temporary(this);
        --liveGreeters;
    }
    std::string greet() override { return "hello"; }
    std::string shout() override { return "HELLO"; }
};

TEST(InterfaceId, FollowsFromTheDottedName) {
    const QuorUUID id = nameBasedUUID("Quor.Tarn.ITarnObject");
    EXPECT_EQ(id.first, 0x35af096afc5238d8u);
    EXPECT_EQ(id.second, 0xa15fe0feb50b27cfu);
    EXPECT_EQ(toString(id), "35af096a-fc52-38d8-a15f-e0feb50b27cf");
    EXPECT_EQ(&interfaceRecord<IGreeter>(), &internInterfaceRecord("Quor.Test.IGreeter"));
    EXPECT_EQ(interfaceRecord<IGreeter>().name, "Quor.Test.IGreeter");
    EXPECT_FALSE(interfaceRecord<IGreeter>().flag);
    // The constant id that casts pass is the interned record's.
    static_assert(interfaceId<IGreeter>() == uuid_detail::md5NameBased("Quor.Test.IGreeter"));
    EXPECT_EQ(interfaceId<IGreeter>(), interfaceRecord<IGreeter>().id);
}

// Names whose digest input (the name space's 16 bytes and the name) ends on either side of the length word's
// place in the last block, or fills a block: 55 bytes in one block, 56 spilling into a second, 64 exactly.
TEST(InterfaceId, HoldsAcrossTheDigestsBlockBoundaries) {
    struct Case {
        std::string_view name;
        std::string_view id;
    };
    constexpr Case cases[] = {
        {"", "c87ee674-4ddc-3efe-a74e-dfe25da5d7b3"},
        {"python.org", "6fa459ea-ee8a-3ca4-894e-db77e160355e"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "9d902192-c4ec-3728-9fea-143008550e51"},
        {"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "2a16ba4a-ef09-3076-ab3b-949c489f8bd7"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "82b9fa72-d3a4-31b9-b605-1dc9d9402715"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toString(nameBasedUUID(c.name)), c.id) << c.name.size() << " characters";
    static_assert(uuid_detail::md5NameBased("Quor.Tarn.ITarnObject") ==
                  QuorUUID{0x35af096afc5238d8u, 0xa15fe0feb50b27cfu});
}

TEST(Handle, CountsReferencesAndDisposesOfTheLastOne) {
    liveGreeters = 0;
    {
        auto loud = makeObject<ILoudGreeter, Greeter>(nullptr);
        EXPECT_EQ(liveGreeters, 1);
        QuorSmartPointer<IGreeter> plain = loud; // a derived interface converts without a cast
        loud.reset();
        EXPECT_EQ(liveGreeters, 1);
        EXPECT_EQ(plain->greet(), "hello");
    }
    EXPECT_EQ(liveGreeters, 0);
}

TEST(Handle, SurvivesHandlesToItselfInConstructorAndDestructor) {
    liveGreeters = 0;
    QuorSmartPointer<IGreeter> kept;
    {
        auto created = makeObject<ILoudGreeter, Greeter>(&kept);
        EXPECT_EQ(kept.get(), static_cast<IGreeter*>(created.get()));
    }
    EXPECT_EQ(liveGreeters, 1);
    kept.reset();
    EXPECT_EQ(liveGreeters, 0);
}

TEST(Handle, UsingAnEmptyHandleThrowsNamingTheInterface) {
    const QuorSmartPointer<IGreeter> empty;
    try {
        (void)empty->greet();
        FAIL() << "no exception";
    } catch (const QuorSystemException_24& e) {
        EXPECT_EQ(e.getCode(), emptyHandleCode);
        EXPECT_NE(e.getText().find("Quor.Test.IGreeter"), std::string::npos);
    }
}

TEST(Cast, FindsInterfacesAndTheirParents) {
    auto loud = makeObject<ILoudGreeter, Greeter>(nullptr);
    const QuorSmartPointer<IGreeter> plain = loud;
    EXPECT_EQ(plain.cast<ILoudGreeter>()->shout(), "HELLO");
    EXPECT_EQ(plain.tryCast<ILoudGreeter>().get(), loud.get());
    EXPECT_FALSE(plain.tryCast<IUnrelated>());
    EXPECT_THROW((void)plain.cast<IUnrelated>(), QuorSystemException_24);
    EXPECT_FALSE(QuorSmartPointer<IGreeter>().cast<IUnrelated>()); // empty stays empty, even throwing
}

// An object whose second interface is a part with a count of its own, as a proxy of an object of another
// language may be: only the counts say which of the two a handle holds.
class CountedApart final : public IGreeter {
public:
    class Part final : public IUnrelated {
    public:
        void addReference() override { ++count; }
        void releaseReference(QuorIDisposable*& objectToDestroy) override {
            --count;
            objectToDestroy = nullptr;
        }
        int32_t getInterface(const QuorUUID&, void*&) override { return 1; }
        std::string getImplementationName() override { return "Quor.Test.Part"; }
        int64_t getInstanceID() override { return 2; }
        int count = 0;
    };

    void addReference() override { ++count; }
    void releaseReference(QuorIDisposable*& objectToDestroy) override {
        --count;
        objectToDestroy = nullptr;
    }
    int32_t getInterface(const QuorUUID& id, void*& result) override {
        if (id != interfaceId<IUnrelated>())
            return 1;
        result = static_cast<IUnrelated*>(&part);
        return 0;
    }
    std::string getImplementationName() override { return "Quor.Test.CountedApart"; }
    int64_t getInstanceID() override { return 1; }
    std::string greet() override { return "hello"; }

    int count = 0;
    Part part;
};

TEST(Cast, AddsAReferenceToTheAnswerAndGivesTheCastHandlesBack) {
    CountedApart object;
    {
        QuorSmartPointer<IGreeter> handle(&object);
        // A cast of a handle that goes away, as of a temporary: the answer holds a reference of its own.
        const QuorSmartPointer<IUnrelated> part = std::move(handle).cast<IUnrelated>();
        EXPECT_EQ(object.part.count, 1);
        const QuorSmartPointer<IUnrelated> again = QuorSmartPointer<IGreeter>(&object).tryCast<IUnrelated>();
        EXPECT_EQ(object.part.count, 2);
        EXPECT_EQ(object.count, 1); // only the moved-from handle's, given back when it goes
    }
    EXPECT_EQ(object.part.count, 0);
    EXPECT_EQ(object.count, 0);
}

// An object whose getInterface answers with a chosen code.
class Refuser final : public QuorObject<IGreeter> {
public:
    explicit Refuser(int32_t code)
        : code_(code) {}
    int32_t getInterface(const QuorUUID&, void*&) override { return code_; }
    std::string greet() override { return {}; }

private:
    int32_t code_;
};

TEST(Cast, FailureTextAndCodeFollowTheRefusal) {
    const std::string prefix = "Cast from interface Quor.QuorIService to Quor.Test.IUnrelated";
    const struct {
        int32_t code;
        std::string tail;
    } cases[] = {
        {1, " failed. Object does not implement the desired interface."},
        {2, " failed. The typecode for the interface could not be loaded"},
        {3, " failed. Cannot allocate a version 1 proxy."},
        {4, " failed. Cannot allocate a version 2 proxy."},
        {10007, " failed. Internal CORBA bridge error=10007"},
        {20001, " failed. Internal C++ bridge error=20001"},
        {39999, " failed. Internal Java bridge error=39999"},
        {40000, " failed. Internal .NET bridge error=40000"},
        {50002, " failed. Internal Python bridge error=50002"},
        {60000, " failed (error=60000)"},
        {7, " failed (error=7)"},
        {-3, " failed (error=-3)"},
        {-20001, " failed (error=-20001)"},
    };
    for (const auto& c : cases) {
        auto refuser = makeObject<IGreeter, Refuser>(c.code);
        EXPECT_FALSE(refuser.tryCast<IUnrelated>()) << c.code;
        try {
            (void)refuser.cast<IUnrelated>();
            ADD_FAILURE() << "no exception for " << c.code;
        } catch (const QuorSystemException_24& e) {
            EXPECT_EQ(e.getText(), prefix + c.tail);
            EXPECT_EQ(e.getCode(), castFailureBase + c.code);
            EXPECT_EQ(e.getErrorPolicy(), "QuorException");
        }
    }
}

class IAlpha : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Test.IAlpha";
    virtual int which() = 0;

protected:
    ~IAlpha() = default;
};

class IBeta : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Test.IBeta";

protected:
    ~IBeta() = default;
};

class IGamma : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Test.IGamma";

protected:
    ~IGamma() = default;
};

/// Two ways to IAlpha, which tell which one a cast took.
class AlphaOne : public IAlpha {
public:
    int which() override { return 1; }

protected:
    ~AlphaOne() = default;
};
class AlphaTwo : public IAlpha {
public:
    int which() override { return 2; }

protected:
    ~AlphaTwo() = default;
};

class SwitchCore : public QuorRefCount {
public:
    bool switchedOn = false;
};

/// The entry's answer, only while the object is switched on.
template <class Entry>
struct WhileOn : Entry {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return self->switchedOn && Entry::answer(self, id, result);
    }
};

/// An entry that does not name its ids.
struct Unnamed {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return Answer<IGamma>::answer(self, id, result);
    }
};

template <class... Last>
using SwitchTable =
    InterfaceTable<Answer<QuorIService>, AnswerChain<ILoudGreeter>, WhileOn<Answer<IAlpha, AlphaOne>>,
                   Answer<IAlpha, AlphaTwo>, InterfaceTable<Answer<IBeta>>, Last...>;

template <class Table>
class Switchboard final : public QuorImplementation<SwitchCore, Table, QuorIService, ILoudGreeter, AlphaOne,
                                                    AlphaTwo, IBeta, IGamma> {
public:
    std::string greet() override { return "hello"; }
    std::string shout() override { return "HELLO"; }
};

template <class Table>
void expectFirstAnswerInOrder() {
    const QuorSmartPointer<QuorIService> board = makeObject<QuorIService, Switchboard<Table>>();
    auto* object = static_cast<Switchboard<Table>*>(board.get());
    EXPECT_EQ(board.tryCast<ILoudGreeter>()->shout(), "HELLO");
    EXPECT_EQ(board.tryCast<IGreeter>()->greet(), "hello");
    EXPECT_EQ(board.tryCast<IAlpha>()->which(), 2);
    object->switchedOn = true;
    EXPECT_EQ(board.tryCast<IAlpha>()->which(), 1);
    EXPECT_EQ(board.tryCast<QuorIService>().get(), board.get());
    EXPECT_TRUE(board.tryCast<IBeta>());
    EXPECT_TRUE(board.tryCast<IGamma>());
    void* untouched = &untouched;
    EXPECT_EQ(board->getInterface(interfaceId<IUnrelated>(), untouched), 1);
    EXPECT_EQ(untouched, &untouched);
}

TEST(Cast, ATableAnswersWithItsFirstEntryThatAnswers) {
    // Tried straight at the entries that name the id, or in order where an entry names none.
    static_assert(SwitchTable<Answer<IGamma>>::dispatched);
    static_assert(!SwitchTable<Unnamed>::dispatched);
    expectFirstAnswerInOrder<SwitchTable<Answer<IGamma>>>();
    expectFirstAnswerInOrder<SwitchTable<Unnamed>>();
}

} // namespace
} // namespace Quor
