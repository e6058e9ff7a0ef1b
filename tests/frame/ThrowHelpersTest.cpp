// The component's throw helpers, compiled in: they need no service.

#include "generated/Exceptions.h"

#include <gtest/gtest.h>

namespace Quor::Tarn {
namespace {

std::string userTextOf(UnicodeString a, UnicodeString b, UnicodeString c, UnicodeString d, UnicodeString e) {
    try {
        throwUserExceptionWithText(a, b, c, d, e);
    } catch (const QuorUserException_24& exception) {
        EXPECT_EQ(exception.getErrorPolicy(), "QuorException");
        return exception.getText();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

TEST(ThrowHelpers, UserTextPutsOneBlankBeforeEachLaterNonEmptyPart) {
    EXPECT_EQ(userTextOf("a", "", "b", "", "c"), "a b c");
    EXPECT_EQ(userTextOf("", "x", "", "", ""), " x");
    EXPECT_EQ(userTextOf("", "", "", "", ""), "");
    EXPECT_EQ(userTextOf("Größe", "ok", "", "", ""), "Größe ok");
}

TEST(ThrowHelpers, TarnExceptionCarriesTheResultsCodeAndText) {
    QuorResult_24_8 result(109, 5, 109);
    result.addParam("TarnResources.xml");
    try {
        throwTarnException(result);
    } catch (const TarnException& e) {
        EXPECT_EQ(e.errorCode, 109u);
        EXPECT_EQ(e.getText(), result.toString(0, 1));
        EXPECT_EQ(e.getErrorPolicy(), "QuorException");
        return;
    }
    FAIL() << "not thrown as TarnException";
}

TEST(ThrowHelpers, DependencyManagerExceptionPrefixesTheMessage) {
    const QuorResult_24_8 result(2302, 0, 2302);
    try {
        throwDependencyManagerException(result, "Error encountered while removing dependency: ");
    } catch (const DependencyManagerException& e) {
        EXPECT_EQ(e.errorCode, 2302u);
        EXPECT_EQ(e.getText(), "Error encountered while removing dependency: " + result.toString(0, 1));
        return;
    }
    FAIL() << "not thrown as DependencyManagerException";
}

} // namespace
} // namespace Quor::Tarn
