#pragma once

// What a call threw, reduced to what the tests compare, and the thin views of it that read as the
// test's own word: the text of a user exception, a TarnException's code and text. A view that expects
// only some kinds fails the test when the call throws a framework exception of another kind, as an
// uncaught one would; anything that is no framework exception is passed on.

#include <Quor/Exception.h>
#include <TarnCore/TarnExceptions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>

namespace Quor::Testing {

/// Which framework exception a call threw, if any, with a TarnException's code and the text.
struct Thrown {
    enum Kind { nothing, tarn, user, other } kind = nothing;
    uint32_t code = 0; ///< the TarnException's error code; 0 for every other kind
    std::string text;

    bool operator==(const Thrown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, Thrown::Kind kind) {
    constexpr const char* names[] = {"nothing", "TarnException", "user exception", "other exception"};
    return out << names[kind];
}

inline std::ostream& operator<<(std::ostream& out, const Thrown& thrown) {
    return out << thrown.kind << " " << thrown.code << " \"" << thrown.text << "\"";
}

/// What `call` threw: a TarnException, another user exception or another framework exception.
inline Thrown thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const Tarn::TarnException& e) {
        return {Thrown::tarn, e.errorCode, e.getText()};
    } catch (const QuorUserException_24& e) {
        return {Thrown::user, 0, e.getText()};
    } catch (const QuorException_24& e) {
        return {Thrown::other, 0, e.getText()};
    }
    return {};
}

/// What `call` threw, where a framework exception not of a kind in `expected` fails the test.
inline Thrown thrownOf(const std::function<void()>& call, std::initializer_list<Thrown::Kind> expected) {
    Thrown what = thrown(call);
    if (what.kind != Thrown::nothing &&
        std::find(expected.begin(), expected.end(), what.kind) == expected.end())
        ADD_FAILURE() << "unexpected " << what;
    return what;
}

/// The text of the user exception, a TarnException included, that `call` throws; "no exception" when it
/// throws none.
inline std::string userErrorOf(const std::function<void()>& call) {
    const Thrown what = thrownOf(call, {Thrown::tarn, Thrown::user});
    return what.kind == Thrown::nothing ? "no exception" : what.text;
}

/// As userErrorOf, with "TarnException: " before the text of a TarnException, so that a test tells it
/// from a plain user exception.
inline std::string userOrTarnErrorOf(const std::function<void()>& call) {
    const Thrown what = thrownOf(call, {Thrown::tarn, Thrown::user});
    if (what.kind == Thrown::nothing)
        return "no exception";
    return what.kind == Thrown::tarn ? "TarnException: " + what.text : what.text;
}

/// The code and text of the TarnException that `call` throws; code 0 and no text when it throws none.
inline Thrown tarnFailureOf(const std::function<void()>& call) {
    return thrownOf(call, {Thrown::tarn});
}

} // namespace Quor::Testing
