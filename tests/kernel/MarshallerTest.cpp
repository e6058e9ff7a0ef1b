// The marshaller: fields come back in the order and of the kinds they were written, and a read that does
// not match what was written throws instead of giving a value.

#include <Quor/Kernel.h>
#include <Quor/Services/Tasks.h>

#include <gtest/gtest.h>

#include <string>

namespace Quor {
namespace {

// One marshaller writes the fields and a second, built from the first one's value, reads them. The
// numbers are picked so that a wrong width or sign would show: -70000 does not fit 16 bits, and
// 4000000000 is above the largest int32, so it would come back negative as a signed read.
TEST(Marshaller, ReadsBackEveryFieldInOrder) {
    const QuorTypeCode_24_8 code = getCachedTypeCode_24_8("Quor.Test.Record", false);
    QuorMarshaller_24_8 out;
    out.writeTypeCode(code);
    out.writeBool(true);
    out.writeInt16(-2);
    out.writeInt32(-70000);
    out.writeUInt32(4000000000U);
    out.writeInt64(-5);
    out.writeUInt64(UINT64_MAX);
    out.writeText(uStringFromString("text"));
    // The whole sequence goes in through one call and mixes kinds, with a nested sequence as its
    // last value, so the kinds must survive at both levels.
    QuorMarshaller_insert(out,
                          {QuorAny("a"), QuorAny(int64_t{7}), QuorAny(QuorSequence<QuorAny>{QuorAny(true)})});

    QuorMarshaller_24_8 in(out.value());
    EXPECT_EQ(in.peekTypeCode(), code);
    EXPECT_EQ(in.readTypeCode(), code);
    // Peeking never moves the reader on. The type code was still there to read after the first
    // peek, and here the bool is still there for the next line. A field of another kind gives an
    // empty code instead of throwing.
    EXPECT_TRUE(in.peekTypeCode().empty()) << "the next field is no type code";
    EXPECT_TRUE(in.readBool());
    EXPECT_EQ(in.readInt16(), -2);
    EXPECT_EQ(in.readInt32(), -70000);
    EXPECT_EQ(in.readUInt32(), 4000000000U);
    EXPECT_EQ(in.readInt64(), -5);
    EXPECT_EQ(in.readUInt64(), UINT64_MAX);
    EXPECT_EQ(in.readText(), uStringFromString("text"));
    // It starts with one value so that an extract that appended would leave four instead of three.
    QuorSequence<QuorAny> values{QuorAny("replaced")};
    QuorMarshaller_extract(in, values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].as<std::string>(), "a");
    EXPECT_EQ(values[1].as<int64_t>(), 7);
    EXPECT_TRUE(values[2].as<QuorSequence<QuorAny>>()[0].as<bool>());
    EXPECT_TRUE(in.peekTypeCode().empty()) << "nothing is left";
}

TEST(Marshaller, AReadOfAnotherKindOrPastTheEndThrows) {
    QuorMarshaller_24_8 out;
    out.writeInt32(1);
    const QuorAny written = out.value();
    // Each read gets a fresh reader over the same written value, so a refused read cannot change
    // what the next case sees.
    const auto expectRefused = [&](auto read) {
        QuorMarshaller_24_8 in(written);
        try {
            read(in);
            ADD_FAILURE() << "no exception";
        } catch (const QuorSystemException_24& e) {
            EXPECT_EQ(e.getCode(), marshalledFieldCode) << e.getText();
        }
    };
    // The written 1 would fit each of these number types; the refusal comes from the kind of the
    // field, not from the range of its value.
    expectRefused([](QuorMarshaller_24_8& in) { in.readInt64(); });
    expectRefused([](QuorMarshaller_24_8& in) { in.readInt16(); });
    expectRefused([](QuorMarshaller_24_8& in) { in.readUInt32(); });
    expectRefused([](QuorMarshaller_24_8& in) { in.readTypeCode(); });
    expectRefused([](QuorMarshaller_24_8& in) {
        QuorSequence<QuorAny> values;
        QuorMarshaller_extract(in, values);
    });
    // The first read takes the only field, so the second is the one past the end.
    expectRefused([](QuorMarshaller_24_8& in) {
        in.readInt32();
        in.readInt32();
    });
}

TEST(Marshaller, AValueNoMarshallerWroteHasNoFields) {
    // An empty value, a bare number and a plain sequence can all be given to a reader. Building it
    // and peeking do not throw; only the read does.
    for (const QuorAny& value :
         {QuorAny(), QuorAny(int64_t{42}), QuorAny(QuorSequence<QuorAny>{QuorAny("x")})}) {
        QuorMarshaller_24_8 in(value);
        EXPECT_TRUE(in.peekTypeCode().empty());
        EXPECT_THROW(in.readBool(), QuorSystemException_24);
    }
}

} // namespace
} // namespace Quor
