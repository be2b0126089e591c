/*
 * Exercises a return type that holds either a value or an error text, and its variant for
 * operations with no value. Two small helpers return through the implicit conversions that real
 * callers would use, and the tests then read the outcome back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace tindrel {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return Error{std::string("not a digit: ") + c};
    return c - '0';
}

Status check_even(int v) {
    if (v % 2) return Error{"odd"};
    return {};
}

TEST(ResultType, CarriesAValueOrTheReason) {
    Result<int> good = parse_digit('7');
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 7);
    EXPECT_EQ(good.error(), "") << "a success has no reason";

    Result<int> bad = parse_digit('x');
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "not a digit: x");

    Result<std::unique_ptr<int>> owned = std::make_unique<int>(4);
    // Moving the Result first makes the dereference yield an rvalue; a plain *owned would ask for
    // a copy, which unique_ptr forbids.
    std::unique_ptr<int> taken = *std::move(owned);
    EXPECT_EQ(*taken, 4) << "move-only values come out whole";

    Result<std::string> text = std::string("abc");
    EXPECT_EQ(text->size(), 3u);
}

TEST(ResultType, StatusForOperationsWithoutAValue) {
    EXPECT_TRUE(check_even(2));
    Status odd = check_even(3);
    EXPECT_FALSE(odd);
    EXPECT_EQ(odd.error(), "odd");
    Status empty_reason = Error{""};
    EXPECT_FALSE(empty_reason.ok()) << "a failure stays a failure even without a text";
}

} // namespace
} // namespace tindrel

namespace tindrel {
namespace {

TEST(ResultType, MadeFromWhatTheValueIsMadeFrom) {
    // The string must become an optional and then a Result. The language chains only one such
    // user-defined conversion implicitly, so Result itself has to accept whatever its value can be
    // built from.
    Result<std::optional<std::string>> chosen = std::string("/tmp/a");
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(*chosen);
    EXPECT_EQ(**chosen, "/tmp/a");
    // The outer check asks whether the operation worked, the inner one whether anything was
    // chosen.
    Result<std::optional<std::string>> cancelled = std::optional<std::string>();
    EXPECT_TRUE(cancelled) << "a cancel is an answer, not a failure";
    EXPECT_FALSE(*cancelled);
}

} // namespace
} // namespace tindrel
