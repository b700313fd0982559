// Input masks: the toolkit's mask language, compiled once per mask, and the
// checks that text controls and matrix cells make on every edit. Plain C++,
// no GTK.
//
// A mask describes the whole text. While the user types, a text is allowed
// when it is the beginning of some text that matches (so "-" may be typed
// towards "-12" under MASK_INT); MASKNOEMPTY refuses the empty text. The
// full check (iup.maskCheck) wants a complete match.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tk {

// The predefined patterns, with the toolkit's documented values.
inline constexpr const char* MASK_INT = "[+/-]?/d+";
inline constexpr const char* MASK_UINT = "/d+";
inline constexpr const char* MASK_FLOAT = "[+/-]?(/d+/.?/d*|/./d+)";
inline constexpr const char* MASK_UFLOAT = "(/d+/.?/d*|/./d+)";
inline constexpr const char* MASK_EFLOAT = "[+/-]?(/d+/.?/d*|/./d+)([eE][+/-]?/d+)?";

class Mask {
 public:
  // Null when the pattern is not valid in the mask language.
  static std::unique_ptr<Mask> compile(std::string_view pattern);
  // MASKINT / MASKFLOAT values, "min:max"; null when the text is not of
  // that form or min > max. The pattern is MASK_INT (MASK_UINT when min >= 0)
  // or MASK_FLOAT (MASK_UFLOAT), and a complete number must lie within the
  // limits.
  static std::unique_ptr<Mask> int_range(const char* value);
  static std::unique_ptr<Mask> float_range(const char* value);

  ~Mask();
  Mask(const Mask&) = delete;
  Mask& operator=(const Mask&) = delete;

  // MASKCASEI and MASKNOEMPTY; both off by default.
  void set_casei(bool on) { casei_ = on; }
  void set_noempty(bool on) { noempty_ = on; }
  bool casei() const { return casei_; }
  bool noempty() const { return noempty_; }

  // The pattern it was made from (what MASK reads back).
  const std::string& pattern() const { return pattern_; }

  // May an edit leave this text (UTF-8) in the control? True when the text
  // is a complete match or can still become one by typing more.
  bool allows(std::string_view text) const;
  // Is the text a complete match (and, for ranges, within the limits)?
  bool matches(std::string_view text) const;

  struct Program;  // the compiled automaton (mask.cpp)

 private:
  Mask();
  enum class Fit { FAIL, PREFIX, FULL };
  Fit fit(std::string_view text) const;
  bool in_range(std::string_view text) const;

  std::string pattern_;
  std::unique_ptr<Program> program_;
  bool casei_ = false;
  bool noempty_ = false;
  enum class Range { NONE, INT, FLOAT } range_ = Range::NONE;
  long long int_min_ = 0, int_max_ = 0;
  double float_min_ = 0, float_max_ = 0;
};

}  // namespace tk
