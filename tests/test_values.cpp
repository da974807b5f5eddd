// Numbers, strings, randomness, the clock and the text table: rounding and overflow rules, the
// fixed random sequence, text operations and their errors, the table reader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "services/services.h"
#include "support/services_test.h"
#include "support/test_host.h"

namespace {

using svc::Order;
using svc::ProgramEnded;

// Neither value fits a 16-bit integer. NaN also compares false with both limits, so a range check
// that only asks "too big or too small" would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// GoogleTest builds a new fixture for each test, so the random state, the clock and the text table
// that one test changes do not carry over to the next.
class Values : public testing_support::ServicesTest {
 protected:
  // The error code a call ends the program with, or 0 when it returns.
  int errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(pc::exitStatus(ended), 1);
      // An end without an error code gives -1, which keeps it apart from the 0 of a normal return.
      // Exceptions of other types pass through and fail the test.
      return ended.error.value_or(-1);
    }
    return 0;
  }
};

// ---- random generator ----

TEST_F(Values, RandomSequenceFromTheFixedStartState) {
  const double first[] = {0.968620060943, 0.201711411587, 0.519515969324,
                          0.132240662816, 0.874188115820, 0.024617565795};
  // The expected values are written to twelve decimals, hence the tolerance instead of an exact
  // comparison.
  for (double expected : first) EXPECT_NEAR(s.nextRandom(1), expected, 1e-12);

  // The game's secret numbers, 1 + floor(100 x value), after a fresh start.
  s.startProgram();
  std::vector<int> secrets;
  // The first value gives 100 x 0.9686 = 96.86, floored to 96, plus 1 = 97. Six values were
  // already drawn above, so this also shows that startProgram puts the generator back to its start
  // state.
  for (int i = 0; i < 8; ++i)
    secrets.push_back(1 + static_cast<int>(s.floorValue(100 * s.nextRandom(1))));
  EXPECT_EQ(secrets, (std::vector<int>{97, 21, 52, 14, 88, 3, 48, 96}));
}

TEST_F(Values, RandomArgumentCases) {
  double a = s.nextRandom(1);
  EXPECT_EQ(s.nextRandom(0), a);  // repeats without advancing
  EXPECT_EQ(s.nextRandom(0), a);
  double b = s.nextRandom(86399.95);  // only the sign of a positive argument matters
  // This is the second value of the fixed sequence, so the two calls with 0 used none up.
  EXPECT_NEAR(b, 0.201711411587, 1e-12);

  // A negative argument seeds with its single-precision bit pattern: -1 is BF800000.
  double seeded = s.nextRandom(-1);
  EXPECT_DOUBLE_EQ(seeded, 0.740234375);
  double next = s.nextRandom(1);
  // Seeding again with the same negative number restarts the same sequence, so the value after it
  // must match too.
  EXPECT_EQ(s.nextRandom(-1), seeded);
  EXPECT_EQ(s.nextRandom(1), next);
  // -1 and the float nearest to -1.00000001 are the same pattern.
  EXPECT_EQ(s.nextRandom(-1.00000001), seeded);
  EXPECT_NE(s.nextRandom(-2), seeded);

  for (int i = 0; i < 1000; ++i) {
    double v = s.nextRandom(1);
    // With values from 0 up to but not including 1, 1 + floor(100 x value) stays within 1 to 100.
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

// ---- numbers ----

TEST_F(Values, ToIntegerRoundsHalvesToEven) {
  struct Case {
    double value;
    int result;
  } cases[] = {{2.5, 2},         {3.5, 4},           {-2.5, -2},        {-0.5, 0},   {0.5, 0},
               {1.5, 2},         {50.5, 50},         {51.5, 52},        {2.4999, 2}, {-3.7, -4},
               {32767.4, 32767}, {-32768.4, -32768}, {-32768.5, -32768}};
  // The range applies after rounding: -32768.5 is a tie that goes to the even -32768 and still
  // fits.
  for (const Case& c : cases) EXPECT_EQ(s.toInteger(c.value), c.result) << c.value;
  // 32767.5 is a tie that goes to the even 32768, one too many, and -32768.51 rounds to -32769.
  for (double bad : {32767.5, 32768.0, -32768.51, -40000.0, kNaN, kInf, -kInf}) {
    EXPECT_EQ(errorOf([&] { s.toInteger(bad); }), 6) << bad;
  }
}

TEST_F(Values, IntegerArithmeticGuards) {
  // Quotients drop the fraction and remainders take the sign of the dividend: -7 / 2 is -3,
  // remainder -1. For -32768 / -1 the quotient 32768 overflows with error 6, yet the remainder is
  // a plain 0.
  struct Case {
    int a, b;
    int quotient, remainder;
    int quotientError, remainderError;  // 0 when the result is checked instead
  } cases[] = {
      {7, 2, 3, 1, 0, 0},    {-7, 2, -3, -1, 0, 0},      {7, -2, -3, 1, 0, 0},
      {-7, -2, 3, -1, 0, 0}, {32767, 1, 32767, 0, 0, 0}, {-32768, -1, 0, 0, 6, 0},
      {5, 0, 0, 0, 11, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    int q = 0, r = 0;
    EXPECT_EQ(errorOf([&] { q = s.integerDivide(c.a, c.b); }), c.quotientError);
    EXPECT_EQ(errorOf([&] { r = s.integerRemainder(c.a, c.b); }), c.remainderError);
    // After an expected error q keeps its initial 0, which says nothing about the division, so it
    // is not compared.
    if (c.quotientError == 0) {
      EXPECT_EQ(q, c.quotient);
    }
    if (c.remainderError == 0) {
      EXPECT_EQ(r, c.remainder);
    }
  }
  EXPECT_EQ(s.checkInteger(-32768), -32768);
  EXPECT_EQ(s.checkInteger(32767), 32767);
  EXPECT_EQ(errorOf([&] { s.checkInteger(32768); }), 6);
  EXPECT_EQ(errorOf([&] { s.checkInteger(-32769); }), 6);
}

TEST_F(Values, FloatFaults) {
  EXPECT_EQ(s.toSingle(3.4e38L), 3.4e38f);
  // A value too small for single precision becomes zero without an error; only one too large ends
  // the program.
  EXPECT_EQ(s.toSingle(1e-50L), 0.0f);
  EXPECT_EQ(errorOf([&] { s.toSingle(1e39L); }), 6);
  EXPECT_EQ(errorOf([&] { s.toSingle(-1e39L); }), 6);
  EXPECT_EQ(s.divide(1, 4), 0.25L);
  EXPECT_EQ(errorOf([&] { s.divide(1, 0); }), 11);
  // A zero divisor is reported as error 11 even for 0 / 0, not as an overflow.
  EXPECT_EQ(errorOf([&] { s.divide(0, 0); }), 11);
  // Both operands need the wide exponent range of an extended long double; the quotient, 1e8000,
  // exceeds even that.
  EXPECT_EQ(errorOf([&] { s.divide(1e4000L, 1e-4000L); }), 6);
}

TEST_F(Values, FloorValueRoundsTowardMinusInfinity) {
  struct Case {
    double value, result;
  } cases[] = {{99.99, 99}, {-0.5, -1}, {3.7, 3}, {-3.2, -4}, {5, 5}, {-5, -5}, {0, 0}};
  // Negative fractions tell floor from truncation: -3.2 gives -4, where dropping the fraction
  // would give -3.
  for (const Case& c : cases) EXPECT_EQ(s.floorValue(c.value), c.result) << c.value;
}

// ---- clock ----

TEST_F(Values, ClockSecondsAroundMidnight) {
  host.setClock(1573039);  // 23:59:59.95, the last tick of the day
  double late = s.clockSeconds();
  // The last tick must stay below a full day's 86400 seconds. A tick lasts about 0.055 seconds, so
  // the margin of 0.1 leaves room for one.
  EXPECT_LT(late, 86400.0);
  EXPECT_GT(late, 86400.0 - 0.1);
  host.setClock(1);
  s.printText("");  // activity, so the read does not wait
  EXPECT_LT(s.clockSeconds(), 0.06);
  host.setClock(pc::kNoonTicks);
  s.printText("");
  EXPECT_NEAR(s.clockSeconds(), 43200.0, 0.06);
}

// ---- texts ----

TEST_F(Values, CompareStringsByUnsignedBytes) {
  // Byte 0x80 counts as 128 and sorts after "a" (97); as a signed char it would be -128 and sort
  // before. The explicit length 3 keeps the zero byte and what follows it, without which both
  // texts would be just "a" and equal.
  struct Case {
    std::string a, b;
    Order order;
  } cases[] = {
      {"Y", "Y", Order::Equal},
      {"Y", "y", Order::Less},
      {"y", "Y", Order::Greater},
      {"", "", Order::Equal},
      {"", "a", Order::Less},
      {"ab", "a", Order::Greater},
      {"Y ", "Y", Order::Greater},
      {"\x80", "a", Order::Greater},
      {std::string("a\0b", 3), std::string("a\0c", 3), Order::Less},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.compareStrings(c.a, c.b), c.order) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST_F(Values, Substring) {
  // Positions count from 1. A length past the end is cut, so 80 characters from position 6 of
  // "ABCDEFGH" give "FGH", and a start just past the end gives an empty text.
  struct Case {
    std::string text;
    int start, length;
    std::string result;
  } cases[] = {
      {"ABCDEFGH", 6, 80, "FGH"},
      {"ABCDE", 6, 1, ""},
      {"ABCDE", 5, 1, "E"},
      {"ABC", 1, 0, ""},
      {"ABC", 2, 1, "B"},
      {"", 1, 5, ""},
      {"$$$$$  $$$$$  ", 3, 5, "$$$  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.substring(c.text, c.start, c.length), c.result)
        << c.text << " " << c.start << " " << c.length;
  }
  // A start below 1 or a negative length is an error, while a length of 0 is allowed.
  EXPECT_EQ(errorOf([&] { s.substring("ABC", 0, 1); }), 5);
  EXPECT_EQ(errorOf([&] { s.substring("ABC", 1, -1); }), 5);
  EXPECT_EQ(s.textLength(""), 0);
  EXPECT_EQ(s.textLength(std::string("a\0b", 3)), 3);
}

TEST_F(Values, FindText) {
  // The result counts from the beginning of the text, not from the start position: "bc" sought
  // from 3 in "abcabc" is at 5. An empty search text is found at the start position, unless that
  // lies past the end, as 4 does in "abc", or the text is empty.
  struct Case {
    int start;
    std::string text, find;
    int position;
  } cases[] = {
      {1, "*@#$%^&", "$", 4}, {1, "*@#$%^&", "K", 0}, {1, "*@#$%^&", "*", 1},
      {1, "abcabc", "bc", 2}, {3, "abcabc", "bc", 5}, {6, "abcabc", "c", 6},
      {7, "abcabc", "c", 0},  {1, "abc", "abcd", 0},  {2, "abc", "", 2},
      {1, "", "", 0},         {4, "abc", "", 0},      {1, "", "a", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.findText(c.start, c.text, c.find), c.position)
        << c.start << " \"" << c.text << "\" \"" << c.find << '"';
  }
  EXPECT_EQ(errorOf([&] { s.findText(0, "abc", "a"); }), 5);
}

// ---- text table ----

TEST_F(Values, TextTableItems) {
  // Blanks around an unquoted item are dropped but kept inside quotes. Whatever follows a closing
  // quote up to the comma is skipped, and a carriage return ends an item even when its quote is
  // still open.
  s.defineTextTable(
      "FIRST,  second item  ,\"quoted, with comma\"  junk,next\r"
      "\"  lead\"\r"
      "\"open quote\rafter\r"
      "\"last\"\x1a");
  s.rewindTextTable();
  const std::vector<std::string> items = {"FIRST", "second item", "quoted, with comma",
                                          "next",  "  lead",      "open quote",
                                          "after", "last"};
  for (const std::string& item : items) EXPECT_EQ(s.readTextItem(), item);
  EXPECT_EQ(errorOf([&] { s.readTextItem(); }), 4);
  // Rewinding works even after a read has run off the end.
  s.rewindTextTable();
  EXPECT_EQ(s.readTextItem(), "FIRST");
}

TEST_F(Values, TextTableEndByteIsNotConsumed) {
  // A comma right before the end byte adds no empty item, but two commas in a row do. A table
  // without an end byte ends where its text does.
  struct Case {
    std::string table;
    std::vector<std::string> items;  // then error 4
  } cases[] = {
      {"\x1a", {}},
      {"one\x1a", {"one"}},
      {"one  \x1a", {"one"}},
      {"one,\x1a", {"one"}},
      {"a,,b\x1a", {"a", "", "b"}},
      {"\"q\"\x1a", {"q"}},
      {"\"q\" tail\x1a", {"q"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // No rewind follows, so defining a table must itself start the reading at its first item.
    s.defineTextTable(c.table);
    for (const std::string& item : c.items) EXPECT_EQ(s.readTextItem(), item);
    // The place is saved first so that the line number expected in the report can be taken from it
    // instead of being written out.
    auto where = svc::Where::current();
    try {
      s.readTextItem(where);
      // Without this, a read that simply returned would pass unnoticed.
      ADD_FAILURE() << "no error 4";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.error, 4);
      EXPECT_EQ(ended.report, "Error 4 at pgm-ctr: " + std::to_string(where.line()));
    }
  }
}

}  // namespace
