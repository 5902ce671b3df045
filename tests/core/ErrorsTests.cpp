/*
 * Checks that the exception family behaves as its callers expect. Handlers catch members only by
 * their own type, and bricksFromException<T> recognises a member by its dynamic type.
 * showBricksException gives the message unchanged. what() builds the text once and returns the
 * same storage on later calls.
 */
#include "core/Errors.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A specific member of the family, as the level list and others define theirs.
class ChildA : public BricksException {
public:
    [[nodiscard]] std::string text() const override { return "child a"; }
};
// ChildB has no handler of its own in handlerFor, so it shows which handler a member without one
// reaches.
class ChildB : public BricksException {
public:
    [[nodiscard]] std::string text() const override { return "child b"; }
};

// Which handler a thrown exception reaches first, in the order: ChildA, BricksException,
// std::exception.
template <class Thrown>
std::string handlerFor(Thrown thrown) {
    // Catch clauses are tried in order, so ChildA's clause must come before BricksException's, or
    // the base handler would take ChildA too.
    try {
        throw thrown;
    } catch (ChildA const&) {
        return "ChildA";
    } catch (BricksException const& e) {
        return std::string("Bricks: ") + e.what();
    } catch (std::exception const& e) {
        return std::string("root: ") + e.what();
    }
}

} // namespace

TEST(Errors, HandlersReceiveTheirOwnTypesOnly) {
    EXPECT_EQ(handlerFor(GenericException("missing button MainMenu/Play")),
              "Bricks: missing button MainMenu/Play");
    EXPECT_EQ(handlerFor(ChildA{}), "ChildA");
    // ChildB passes over the ChildA clause and reaches the base handler, whose what() carries
    // ChildB's text().
    EXPECT_EQ(handlerFor(ChildB{}), "Bricks: child b");
    // An exception outside the family reaches only the std::exception handler.
    EXPECT_EQ(handlerFor(std::runtime_error("plain")), "root: plain");
}

TEST(Errors, RecognisingAMemberLooksAtItsType) {
    GenericException generic("oops");
    ChildA a;
    // A GenericException is not a ChildA, so the result converts to false even though both are
    // members of the family.
    EXPECT_FALSE(bricksFromException<ChildA>(generic));
    EXPECT_TRUE(bricksFromException<ChildA>(a));
    EXPECT_FALSE(bricksFromException<ChildB>(a));
    EXPECT_FALSE(bricksFromException<ChildA>(std::runtime_error("x")));
    ASSERT_TRUE(bricksFromException<GenericException>(generic));
    EXPECT_EQ(bricksFromException<GenericException>(generic)->message(), "oops");
}

TEST(Errors, TextFormIsTheMessageAsItIs) {
    // Unlike showString, quotes are not escaped here.
    EXPECT_EQ(showBricksException(GenericException("a \"quoted\" text")), "a \"quoted\" text");
    // With no message at all, the text form is empty.
    EXPECT_EQ(showBricksException(errorFromMessage(std::nullopt)), "");
    EXPECT_STREQ(errorFromMessage("boom").what(), "boom");
    EXPECT_EQ(showBricksException(ChildA{}), "child a");
}

TEST(Errors, TheTextIsBuiltOnceAndStaysValid) {
    // A member whose text would change if it were built again.
    class Counting : public BricksException {
    public:
        [[nodiscard]] std::string text() const override {
            return "built " + std::to_string(++m_builds) + " times, long enough to need the heap";
        }

    private:
        // mutable lets the const text() count how many times it is called.
        mutable int m_builds = 0;
    };
    Counting const failure;
    char const* first = failure.what();
    char const* second = failure.what();
    // Equal pointers show that what() returns storage it keeps, not a new buffer on each call.
    EXPECT_EQ(first, second);
    // "1 times" shows text() ran only once across both what() calls.
    EXPECT_STREQ(first, "built 1 times, long enough to need the heap");
}
