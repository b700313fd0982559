// The mask engine on its own: patterns of the mask language against texts,
// both while typing (allows: a text that can still become a match) and as a
// complete check (matches).
#include "mask.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool allows;
  bool matches;
};

// clang-format off
const Case cases[] = {
    // The predefined patterns.
    {tk::MASK_INT, "", true, false},
    {tk::MASK_INT, "-", true, false},
    {tk::MASK_INT, "+12", true, true},
    {tk::MASK_INT, "-12", true, true},
    {tk::MASK_INT, "1-2", false, false},
    {tk::MASK_INT, "12a", false, false},
    {tk::MASK_UINT, "-1", false, false},
    {tk::MASK_UINT, "0042", true, true},
    {tk::MASK_FLOAT, "1.", true, true},
    {tk::MASK_FLOAT, ".", true, false},
    {tk::MASK_FLOAT, ".5", true, true},
    {tk::MASK_FLOAT, "-3.25", true, true},
    {tk::MASK_FLOAT, "1.2.", false, false},
    {tk::MASK_FLOAT, "1e5", false, false},
    {tk::MASK_UFLOAT, "-1", false, false},
    {tk::MASK_EFLOAT, "1.5e", true, false},
    {tk::MASK_EFLOAT, "1.5e-", true, false},
    {tk::MASK_EFLOAT, "1.5E-3", true, true},
    {tk::MASK_EFLOAT, "1.5e3.", false, false},
    // Classes, ranges, negation, quoting inside a class.
    {"[a-c]+", "abcab", true, true},
    {"[a-c]+", "abd", false, false},
    {"[^a-c]", "d", true, true},
    {"[^a-c]", "b", false, false},
    {"[+/-]", "-", true, true},
    {"[/]]", "]", true, true},
    {"[]a]", "]", true, true},
    // The function codes.
    {"/d/D", "1x", true, true},
    {"/d/D", "12", false, false},
    {"/l/L", "a1", true, true},
    {"/l", "1", false, false},
    {"/w+", "ab 12", true, true},
    {"/W", "-", true, true},
    {"/s/S", "\tx", true, true},
    {"/s", "x", false, false},
    {"a/nb", "a\nb", true, true},
    {"a/tb", "a\tb", true, true},
    {"/65/x42", "AB", true, true},
    {"/./*//", ".*/", true, true},
    {"/q", "q", true, true},
    // Sequences, alternatives, groups, repetition.
    {"(my|his) car", "his car", true, true},
    {"(my|his) car", "her", false, false},
    {"(my|his) car", "hi", true, false},
    {"/d/d:/d/d(:/d/d)?", "01:25:32", true, true},
    {"/d/d:/d/d(:/d/d)?", "02:30", true, true},
    {"/d/d:/d/d(:/d/d)?", "02:3", true, false},
    {"/d/d:/d/d(:/d/d)?", "02:30:", true, false},
    {"/d/d:/d/d(:/d/d)?", "0230", false, false},
    {"[A-D]/l+", "Bolivia", true, true},
    {"[A-D]/l+", "Egypt", false, false},
    {"ab|cd|ef", "cd", true, true},
    {"a(b|)c", "ac", true, true},
    {"(ab)*", "abab", true, true},
    {"(ab)*", "aba", true, false},
    {"(ab)*", "abb", false, false},
    {"x?y+", "yy", true, true},
    {"{ab}c", "abc", true, true},
    {".", "\xc3\xa9", true, true},  // one character, two bytes
    {"..", "\xc3\xa9", true, false},
    // Anchors and boundaries.
    {"^ab$", "ab", true, true},
    {"a/bb", "ab", false, false},
    {"a/b-", "a-", true, true},
    {"a/b b", "a b", false, false},  // the space counts as alphanumeric
    {"a/Bb", "ab", true, true},
    {"@ab", "ab", true, true},
    {"%ab", "ab", true, true},
    {"", "", true, true},
    {"", "a", false, false},
};
// clang-format on

TEST(Mask, Patterns) {
  for (const Case& c : cases) {
    auto m = tk::Mask::compile(c.pattern);
    ASSERT_TRUE(m) << c.pattern;
    EXPECT_EQ(m->allows(c.text), c.allows) << c.pattern << " typing \"" << c.text << '"';
    EXPECT_EQ(m->matches(c.text), c.matches) << c.pattern << " checking \"" << c.text << '"';
  }
}

TEST(Mask, InvalidPatterns) {
  for (const char* p : {"(ab", "ab)", "[ab", "*a", "a|+", "/", "[z-a]", "{a)", "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((a"})
    EXPECT_FALSE(tk::Mask::compile(p)) << p;
  EXPECT_TRUE(tk::Mask::compile("((a))"));
}

TEST(Mask, CaseInsensitive) {
  auto m = tk::Mask::compile("[a-c]x");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->matches("BX"));
  m->set_casei(true);
  EXPECT_TRUE(m->matches("BX"));
  EXPECT_TRUE(m->matches("bX"));
  EXPECT_FALSE(m->matches("DX"));
  m->set_casei(false);
  EXPECT_FALSE(m->matches("bX"));
}

TEST(Mask, NoEmpty) {
  auto m = tk::Mask::compile("/d*");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->allows(""));
  EXPECT_TRUE(m->matches(""));
  m->set_noempty(true);
  EXPECT_FALSE(m->allows(""));
  EXPECT_FALSE(m->matches(""));
  EXPECT_TRUE(m->allows("1"));
}

TEST(Mask, IntRange) {
  auto m = tk::Mask::int_range("-10:250");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pattern(), tk::MASK_INT);
  EXPECT_TRUE(m->allows("-"));
  EXPECT_TRUE(m->allows("-10"));
  EXPECT_FALSE(m->allows("-11"));
  EXPECT_TRUE(m->allows("250"));
  EXPECT_FALSE(m->allows("251"));
  EXPECT_FALSE(m->allows("99999999999999999999999"));
  EXPECT_FALSE(m->matches("-"));
  EXPECT_EQ(tk::Mask::int_range("0:9")->pattern(), tk::MASK_UINT);
  // The documented limit: an intermediate number below min cannot be typed.
  EXPECT_FALSE(tk::Mask::int_range("10:20")->allows("1"));
  for (const char* bad : {"", "5", "1:x", "x:1", "5:1", "1.5:3", ":"}) EXPECT_FALSE(tk::Mask::int_range(bad)) << bad;
  EXPECT_FALSE(tk::Mask::int_range(nullptr));
}

TEST(Mask, FloatRange) {
  auto m = tk::Mask::float_range("0:1.5");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pattern(), tk::MASK_UFLOAT);
  EXPECT_TRUE(m->allows("1."));
  EXPECT_TRUE(m->allows("1.5"));
  EXPECT_FALSE(m->allows("1.51"));
  EXPECT_FALSE(m->allows("-0"));
  EXPECT_TRUE(m->matches(".25"));
  auto neg = tk::Mask::float_range("-2.5:-1e-1");
  ASSERT_TRUE(neg);
  EXPECT_EQ(neg->pattern(), tk::MASK_FLOAT);
  EXPECT_TRUE(neg->allows("-0.1"));
  EXPECT_FALSE(neg->allows("-0.01"));
  EXPECT_FALSE(tk::Mask::float_range("2:1"));
}

}  // namespace
