/*
 * Pins down the value types by exact results: decimal arithmetic on texts, money in whole cents,
 * accounting periods, the coding of doubles on file, and the start-up parameters. Most checks are
 * direct calls with literal answers and need no station or disk. Results that cannot be
 * represented come back as an empty optional or, from calculate_decimal, as the text OVERFLOW, so
 * callers have to test for them.
 */
#include <gtest/gtest.h>

#include "core/decimal.h"
#include "core/money.h"
#include "core/period.h"
#include "core/shared_common.h"
#include "core/start_up.h"
#include "core/text.h"

namespace tresk {
namespace {

TEST(CalculateDecimal, WorksOnTheDigitsAndRoundsHalvesAwayFromZero) {
  // Halves move away from zero on either side: 1.5 times 2.25 is 3.375 and gives 3.38, and 1.00
  // less 3.005 is -2.005 and gives -2.01. A negative result that rounds to zero keeps its sign, as
  // in -0.00. An empty text counts as zero, while a sum of 17 digits and an unreadable operand
  // such as 1A both give OVERFLOW.
  const struct {
    const char* first;
    const char* second;
    DecimalOperation operation;
    int decimals;
    const char* result;
  } cases[] = {
      {"12.345", "1.2", DecimalOperation::Add, 2, "13.55"},
      {"1.5", "2.25", DecimalOperation::Multiply, 2, "3.38"},
      {"1.00", "3.005", DecimalOperation::Subtract, 2, "-2.01"},
      {"3.4", "2", DecimalOperation::Add, 0, "5"},
      {"", "", DecimalOperation::Add, 2, "0.00"},
      {"0.000", "0.003", DecimalOperation::Subtract, 2, "-0.00"},
      {"9999999999999999", "1", DecimalOperation::Add, 0, "OVERFLOW"},
      {"007.5", "0", DecimalOperation::Add, 1, "7.5"},
      {"       12.50", "        0.10", DecimalOperation::Add, 2, "12.60"},
      {"0.10", "0.70", DecimalOperation::Add, 2, "0.80"},
      {"-25.00", "0", DecimalOperation::Subtract, 2, "-25.00"},
      {"0.00", "-25.00", DecimalOperation::Subtract, 2, "25.00"},
      {"12", "1A", DecimalOperation::Add, 2, "OVERFLOW"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calculate_decimal(c.operation, c.first, c.second, c.decimals), c.result)
        << c.first << " " << static_cast<int>(c.operation) << " " << c.second;
  }
}

// calculate_decimal on amount texts is Money's arithmetic: the same texts give the same sums.
TEST(CalculateDecimal, OnAmountTextsAgreesWithMoney) {
  // Each text has at most two decimals, so from_text yields a value and may be dereferenced
  // unchecked below. The sums are compared through plain_text, since 999999999.99 added to itself
  // is wider than an amount field.
  const char* texts[] = {"", "   12.50", "-0.05", "999999999.99", "7", "0.1", "-1234.5", "+3.00"};
  for (const char* a : texts) {
    for (const char* b : texts) {
      const Money x = *Money::from_text(a);
      const Money y = *Money::from_text(b);
      EXPECT_EQ(calculate_decimal(DecimalOperation::Add, a, b, 2), (x + y).plain_text())
          << a << " + " << b;
      EXPECT_EQ(calculate_decimal(DecimalOperation::Subtract, a, b, 2), (x - y).plain_text())
          << a << " - " << b;
    }
  }
}

TEST(Money, ReadsAndWritesAmountTextsInWholeCents) {
  EXPECT_EQ(Money::from_text("        0.10")->cents() + Money::from_text("0.70")->cents(), 80);
  // In binary 0.1 + 0.7 comes out slightly below 0.8, so cutting it to cents would give 79;
  // from_double has to round.
  EXPECT_EQ(Money::from_double(0.1 + 0.7).cents(), 80) << "a double sum is not cut to 0.79";
  EXPECT_EQ(Money::from_text("   -1234.5")->cents(), -123450);
  EXPECT_EQ(Money::from_text("")->cents(), 0);
  EXPECT_FALSE(Money::from_text("OVERFLOW"));
  EXPECT_FALSE(Money::from_text("12.345"));
  EXPECT_FALSE(Money::from_text("1-2"));
  EXPECT_EQ(Money::from_cents(-5).text(), "       -0.05");
  // The widest amount that fits: 12 characters. One cent more needs 13, and text() then returns
  // nothing instead of a shortened figure.
  EXPECT_EQ(Money::from_cents(99999999999).text(), "999999999.99");
  EXPECT_FALSE(Money::from_cents(100000000000).text()) << "too wide for its field: refused";
  // The width of 10 covers the number alone; CR is added after it and takes the place of the minus
  // sign.
  EXPECT_EQ(Money::from_cents(-1250).credit_marked_text(10), "     12.50CR");
}

TEST(Period, CountsMonthsAcrossYearsAndKeepsLeadingZeros) {
  const Period june = *Period::from_yymm("0706");
  EXPECT_EQ(june.screen(), "06-07");
  EXPECT_EQ(june.full_year(), "2007");
  EXPECT_EQ(Period::from_yymm("8712")->full_year(), "1987");
  EXPECT_EQ(Period::from_yymm("8712")->next()->yymm(), "8801");
  EXPECT_EQ(Period::from_yymm("0001")->previous(), std::nullopt);
  EXPECT_EQ(Period::from_yymm("9912")->next(), std::nullopt) << "nothing goes past 12-99";
  // Slots count backwards from the given period, which is itself slot 1: 8706 is 1, 8705 is 2 and
  // 8704 is 3. Going the other way, slot 3 from 8702 passes 8701 and crosses the year to 8612.
  EXPECT_EQ(Period::from_yymm("8704")->slot(*Period::from_yymm("8706")), 3);
  EXPECT_EQ(Period::of_slot(*Period::from_yymm("8702"), 3)->yymm(), "8612");
  EXPECT_FALSE(Period::from_yymm("8713"));
  EXPECT_FALSE(Period::from_screen("13-87"));
  EXPECT_EQ(Period::from_screen("03-87")->yymm(), "8703");
}

TEST(StoredDouble, IsLittleEndianOnFileWhateverTheHost) {
  StoredDouble stored;
  stored.set(-2.5);  // 0xC004000000000000
  // The length 8 is passed explicitly because the text begins with zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(std::string(stored.bytes, 8), std::string("\0\0\0\0\0\0\x04\xc0", 8));
  EXPECT_EQ(stored.get(), -2.5);
  StoredMoney amount;
  // The amount is stored in whole units, not in cents: -250 cents gives the same bytes as the
  // double -2.5.
  amount.set(Money::from_cents(-250));
  EXPECT_EQ(std::string(amount.bytes, 8), std::string(stored.bytes, 8)) << "one coding";
}

TEST(StartUp, RefusesToRunUnlessChainedToAndUnpacksTheParameters) {
  SharedCommon common;
  FixedClock clock({2026, 12, 29}, {9, 5, 0});
  // The common area is still untouched here, so this call must come before the selection code and
  // parameters are filled in.
  EXPECT_THROW(run_start_up(common, clock), std::exception);
  common.selection_code = "1";
  common.chain_parameters.set_multi_user_code('\x01');
  common.chain_parameters.set_user_id("007");
  common.chain_parameters.set_colour_codes("\x0f\x01\x0e\x01");  // the frame's two, the box pair
  common.chain_parameters.set_setup_level(" 3");
  const StartUpValues values = run_start_up(common, clock);
  EXPECT_EQ(values.user_id, "007");
  EXPECT_EQ(values.multi_user_code, 1);
  EXPECT_EQ(values.today_year, "26");
  // The third colour byte, 0x0e, is the box foreground, hence 14.
  EXPECT_EQ(common.box_colours.foreground, 14);
  EXPECT_EQ(common.chain_parameters.setup_level(), 3) << "right-justified levels read as numbers";
  // A level of two digits must fill its field without lengthening the parameter text, whose size
  // is fixed.
  common.chain_parameters.set_setup_level(12);
  EXPECT_EQ(common.chain_parameters.text().size(), ChainParameters::kLength);
}

TEST(StartUp, NumberTextAndBlankness) {
  // A positive number gets no leading space for its sign.
  EXPECT_EQ(number_text(12), "12");
  EXPECT_EQ(number_text(-12), "-12");
  EXPECT_EQ(number_text(0), "0");
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("   "));
  EXPECT_FALSE(is_blank(" a "));
}

}  // namespace
}  // namespace tresk
