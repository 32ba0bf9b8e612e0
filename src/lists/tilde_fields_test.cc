/*
 * Checks field filling and byte count formats against tables of input and expected text. The cases
 * cover both alignments, unknown letters, and a "~" that begins no field.
 */
#include "lists/tilde_fields.h"

#include <gtest/gtest.h>

namespace tyd::lists {
namespace {

TEST(TildeFields, FillsFieldsToTheirWrittenWidth) {
  TildeValues values;
  SetField(values, 'F', "17", true);
  SetField(values, 'A', "Programming");
  // The value itself looks like it holds a field, which shows that filled text is not scanned
  // again.
  SetField(values, 'N', "A~Nb");
  struct Case {
    std::string_view line;
    std::string expected;
  } cases[] = {
      {"Files: ~F####", "Files:     17"},
      {"~A##|", "Prog|"},
      {"~a##########|", "Programming |"},
      {"~N#####|", "A~Nb   |"},  // inserted once, not expanded again
      {"~Q#|", "   |"},          // unknown letter: spaces
      {"~F", "17"},
      {"~F#", " 17"},
      {"end ~", "end ~"},
      {"~1 ~ ~~A", "~1 ~ ~Pr"},
      {"no fields", "no fields"},
  };
  for (const Case& c : cases) {
    // The template line is added to the message, since all cases share this one check.
    EXPECT_EQ(FillTildeFields(c.line, values), c.expected) << c.line;
  }
}

TEST(TildeFields, RightAlignedValueIsCutFirst) {
  TildeValues values;
  SetField(values, 'K', "1234.567", true);
  // The field is nine wide and the value eight, so one space goes in front. At four wide, the
  // value loses its right end despite its right alignment.
  EXPECT_EQ(FillTildeFields("[~K#######]", values), "[ 1234.567]");
  EXPECT_EQ(FillTildeFields("[~K##]", values), "[1234]");
}

TEST(ByteCounts, ThousandsDotAndGroups) {
  struct Case {
    std::uint64_t bytes;
    std::string thousandsDot;
    std::string grouped;
  } cases[] = {
      {0, "0.000", "0.000"},
      {999, "0.999", "0.999"},
      {1300, "1.300", "1.300"},
      {1234567, "1234.567", "1.234.567"},
      {1000000000000ULL, "1000000000.000", "1.000.000.000.000"},
  };
  for (const Case& c : cases) {
    filesbbs::SizeTally t;
    // Splits the count the way the tally holds it: 1234567 becomes 1234 thousands and 567 units.
    t.thousands = static_cast<std::int64_t>(c.bytes / 1000);
    t.units = static_cast<std::int32_t>(c.bytes % 1000);
    EXPECT_EQ(FormatThousandsDot(t), c.thousandsDot) << c.bytes;
    EXPECT_EQ(FormatGroupedBytes(t), c.grouped) << c.bytes;
  }
}

}  // namespace
}  // namespace tyd::lists
