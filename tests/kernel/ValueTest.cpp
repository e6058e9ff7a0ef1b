/*
 * Checks the kernel's value types: sequences and results that share their data until one copy
 * changes, values that give back only the kind they hold, type codes that count their handles, and
 * text conversions. The sharing tests copy, change one side, and then look at both sides. The
 * message lookup outlives the result objects, so the test that sets it must clear it again. The
 * type code tests compare exact reference counts, so each needs a name that no other code holds a
 * handle to.
 */
#include <Quor/Kernel.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Quor {
namespace {

TEST(Sequence, CopiesShareUntilOneChanges) {
    QuorSequence<int> a{1, 2, 3};
    QuorSequence<int> b = a;
    EXPECT_TRUE(a.isShared());
    // The write gives b data of its own, which leaves a as the only holder of the old data and so
    // no longer shared.
    b.set(0, 9);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b[0], 9);
    EXPECT_FALSE(a.isShared());
}

TEST(Sequence, ClearLeavesSharedDataToTheOtherCopies) {
    QuorSequence<std::string> own{"x", "y"};
    own.clear();
    EXPECT_TRUE(own.empty());

    QuorSequence<std::string> shared{"x", "y"};
    const QuorSequence<std::string> other = shared;
    shared.clear();
    EXPECT_TRUE(shared.empty());
    // Clearing lets go of the shared data instead of emptying it, so other still has both its
    // items.
    EXPECT_EQ(shared.shareCount(), 1);
    EXPECT_EQ(other.size(), 2u);
}

TEST(Sequence, IndexBeyondTheEndThrowsNamingIt) {
    QuorSequence<int> sequence{1, 2};
    try {
        (void)sequence.at(2);
        FAIL() << "no exception";
    } catch (const QuorSystemException_24& e) {
        EXPECT_EQ(e.getCode(), indexOutOfRangeCode);
        EXPECT_NE(e.getText().find("Index 2"), std::string::npos);
    }
    EXPECT_THROW(sequence.set(5, 1), QuorSystemException_24);
}

TEST(Result, SharesDataAndFormatsThroughTheMessageTable) {
    QuorResult_24_8 result(109, 7, 109);
    result.addParam("TarnResources.xml");
    const QuorResult_24_8 copy = result;
    EXPECT_EQ(copy.sharedCount(), 2);
    // Adding to a shared result first separates it, so the copy stays at one parameter.
    result.addParam("second");
    EXPECT_EQ(copy.getParams().size(), 1u);

    EXPECT_EQ(copy.toString(0, 1), "Error 109 (module 7, message 109): TarnResources.xml");
    setMessageTextLookup([](uint32_t module, uint32_t message) -> std::optional<std::string> {
        if (module == 7 && message == 109)
            return "Resource file %1 was not found.";
        return std::nullopt;
    });
    // The text is looked up when the result is formatted, not when it is made: this copy is older
    // than the lookup, and %1 takes its first parameter.
    EXPECT_EQ(copy.toString(0, 1), "Resource file TarnResources.xml was not found.");
    QuorResult_24_8 outer(5, 8, 5);
    outer.setInner(copy);
    EXPECT_EQ(outer.toString(0, 1),
              "Error 5 (module 8, message 5)\n  Resource file TarnResources.xml was not found.");
    // With 0 as the second argument the inner result is left out; with 1 it follows on an indented
    // line.
    EXPECT_EQ(outer.toString(0, 0), "Error 5 (module 8, message 5)");
    setMessageTextLookup({});
    EXPECT_EQ(QuorResult_24_8().toString(), "OK");
}

TEST(Any, HoldsOneKindAndRefusesAnother) {
    const QuorAny value(int64_t{42});
    EXPECT_EQ(value.as<int64_t>(), 42);
    EXPECT_THROW((void)value.as<std::string>(), QuorSystemException_24);
    const QuorAny nested(QuorSequence<QuorAny>{QuorAny("a"), QuorAny(true)});
    EXPECT_TRUE(nested.as<QuorSequence<QuorAny>>()[1].as<bool>());
    EXPECT_TRUE(QuorAny().empty());
}

TEST(TypeCode, AccessorFillsOnceAndCountsEveryHandle) {
    const auto first = typeCode<"Quor.Test.Accessor">();
    const auto second = typeCode<"Quor.Test.Accessor">();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.name(), "Quor.Test.Accessor");
    EXPECT_EQ(first.id(), nameBasedUUID("Quor.Test.Accessor"));
    // The kernel's entry, the accessor's cache and the two handles.
    EXPECT_EQ(first.referenceCount(), 4);
}

TEST(TypeCode, FirstUseFromManyThreadsFillsOneCache) {
    // The slots exist before any thread starts, so the references handed to the threads stay
    // valid, and each thread writes only its own.
    std::vector<QuorTypeCode_24_8> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = typeCode<"Quor.Test.Racing">(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& code : seen)
        EXPECT_EQ(code, seen.front());
    // The kernel's entry, one cache and eight handles make 10; a second cache filled in a race
    // would raise the count.
    EXPECT_EQ(seen.front().referenceCount(), 2 + static_cast<long>(seen.size()));
}

TEST(StringUtility, ConvertsTextAndNumbers) {
    const UnicodeString text = uStringFromString("Größe");
    EXPECT_EQ(stringFromUString(text, true), "Größe");
    // Each character outside ASCII becomes one question mark, not one for each of its UTF-8 bytes.
    EXPECT_EQ(stringFromUString(text, false), "Gr??e");
    const auto& utility = StringUtilityInstance_24_8();
    EXPECT_EQ(utility.toString(int64_t{-12}), "-12");
    EXPECT_EQ(utility.toString(uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(utility.toString(0.5), "0.5");
}

} // namespace
} // namespace Quor
