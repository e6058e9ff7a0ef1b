#include <Quor/Kernel.h>

#include <gtest/gtest.h>

#include <exception>

namespace Quor {
namespace {

class SampleException : public QuorExceptionImpl<SampleException, QuorUserException_24> {
public:
    static constexpr std::string_view typeName = "Quor.Test.SampleException";
    explicit SampleException(bool createdOnHeap)
        : QuorExceptionImpl(createdOnHeap) {}
    uint32_t errorCode = 0;
    void copyOwnField(const SampleException& other) { errorCode = other.errorCode; }
};

TEST(Exception, HeapExceptionIsFreedBeforeItsCopyIsThrown) {
    QuorException_24::registerCreator(std::string(SampleException::typeName), &SampleException::create);
    QuorException_24* made = QuorException_24::create(std::string(SampleException::typeName));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isOnHeap());
    made->setText("broken");
    dynamic_cast<SampleException&>(*made).errorCode = 109;
    try {
        made->throwit(quorExceptionPolicy); // frees `made`; the sanitizer sees a leak or a double free
    } catch (const SampleException& e) {
        EXPECT_EQ(e.getText(), "broken");
        EXPECT_EQ(e.errorCode, 109u);
        EXPECT_FALSE(e.isOnHeap());
        EXPECT_TRUE(e.isThrown());
    }
    QuorException_24::unregisterCreator(std::string(SampleException::typeName), &SampleException::create);
    EXPECT_EQ(QuorException_24::create(std::string(SampleException::typeName)), nullptr);
}

TEST(Exception, CaughtAsEveryBaseButNeverAsStdException) {
    SampleException local(false);
    local.setText("refused");
    bool caughtAsUser = false;
    try {
        try {
            local.throwit(quorExceptionPolicy);
        } catch (const std::exception&) {
            FAIL() << "a framework exception is no std::exception";
        }
    } catch (const QuorUserException_24& e) {
        caughtAsUser = true;
        EXPECT_EQ(e.getTypeCode().name(), "Quor.Test.SampleException");
        EXPECT_EQ(e.what(), "Quor.Test.SampleException: refused");
        std::unique_ptr<QuorException_24> copy(e.clone());
        EXPECT_EQ(copy->getText(), "refused");
        EXPECT_NE(dynamic_cast<SampleException*>(copy.get()), nullptr);
    }
    EXPECT_TRUE(caughtAsUser);
}

TEST(Exception, CreatorsCountRegistrations) {
    const std::string name = "Quor.Test.Counted";
    QuorException_24::registerCreator(name, &SampleException::create);
    QuorException_24::registerCreator(name, &SampleException::create);
    EXPECT_EQ(QuorException_24::creatorCount(name), 2u);
    QuorException_24::unregisterCreator(name, &SampleException::create);
    EXPECT_EQ(QuorException_24::creatorCount(name), 1u);
    QuorException_24::unregisterCreator(name, &SampleException::create);
    EXPECT_EQ(QuorException_24::creatorCount(name), 0u);
}

} // namespace
} // namespace Quor
