// The mask language compiled to a Thompson automaton and run over the whole
// text: one pass, no backtracking, so a check costs the same on every key.
#include "mask.h"

#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

namespace tk {

namespace {

using Code = char32_t;

// One UTF-8 character of s at i, advancing i; a byte that does not start a
// valid sequence stands for itself.
Code next_char(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return b;
  }
  Code c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont >> 6) != 2) {
      ++i;
      return b;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += len;
  return c;
}

Code ascii_lower(Code c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
Code ascii_upper(Code c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// The mask language's "alphanumeric" includes the space, as its table says.
bool is_word(Code c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
}

struct CharSet {
  std::vector<std::pair<Code, Code>> ranges;
  bool negate = false;

  bool has(Code c) const {
    bool in = false;
    for (const auto& [lo, hi] : ranges)
      if (c >= lo && c <= hi) in = true;
    return in != negate;
  }
  bool test(Code c, bool casei) const {
    return has(c) || (casei && (has(ascii_lower(c)) || has(ascii_upper(c))));
  }
  bool empty() const { return !negate && ranges.empty(); }
};

enum class Op { CHAR, SPLIT, JUMP, LINE_START, LINE_END, BOUNDARY, NOT_BOUNDARY, MATCH };

struct Node {
  Op op;
  int out = -1, out2 = -1;  // SPLIT uses both; CHAR, JUMP and assertions out
  int set = -1;             // CHAR: index into Program::sets
};

}  // namespace

struct Mask::Program {
  std::vector<Node> nodes;
  std::vector<CharSet> sets;
  std::vector<char> live;  // can still reach MATCH
  int start = -1;
};

namespace {

// Recursive descent over the pattern, building the automaton fragment by
// fragment. A fragment is its entry node and the list of dangling exits
// (node index, which out) to patch to whatever follows.
class Compiler {
 public:
  Compiler(std::string_view p, Mask::Program& prog) : p_(p), prog_(prog) {}

  bool run() {
    if (!p_.empty() && (p_[0] == '@' || p_[0] == '%')) pos_ = 1;  // search modes: moot for a whole text
    Frag f;
    if (!alternation(f, 0) || pos_ != p_.size()) return false;
    const int m = add({Op::MATCH});
    patch(f.exits, m);
    prog_.start = f.entry;
    return true;
  }

 private:
  struct Exit {
    int node;
    bool second;
  };
  struct Frag {
    int entry = -1;
    std::vector<Exit> exits;
  };

  static constexpr int MAX_DEPTH = 100;

  int add(Node n) {
    prog_.nodes.push_back(n);
    return static_cast<int>(prog_.nodes.size()) - 1;
  }
  void patch(const std::vector<Exit>& exits, int to) {
    for (const Exit& x : exits) (x.second ? prog_.nodes[x.node].out2 : prog_.nodes[x.node].out) = to;
  }
  // A fragment that matches the empty text: a jump to be patched.
  Frag empty() {
    const int j = add({Op::JUMP});
    return {j, {{j, false}}};
  }

  bool at_end() const { return pos_ >= p_.size(); }
  char peek() const { return p_[pos_]; }

  bool alternation(Frag& out, int depth) {
    if (depth > MAX_DEPTH) return false;
    Frag left;
    if (!sequence(left, depth)) return false;
    while (!at_end() && peek() == '|') {
      ++pos_;
      Frag right;
      if (!sequence(right, depth)) return false;
      const int s = add({Op::SPLIT, left.entry, right.entry});
      left.entry = s;
      left.exits.insert(left.exits.end(), right.exits.begin(), right.exits.end());
    }
    out = std::move(left);
    return true;
  }

  bool sequence(Frag& out, int depth) {
    Frag seq;
    bool any = false;
    while (!at_end() && peek() != '|' && peek() != ')' && peek() != '}') {
      Frag item;
      if (!repeated(item, depth)) return false;
      if (!any) {
        seq = std::move(item);
        any = true;
      } else {
        patch(seq.exits, item.entry);
        seq.exits = std::move(item.exits);
      }
    }
    out = any ? std::move(seq) : empty();
    return true;
  }

  bool repeated(Frag& out, int depth) {
    Frag f;
    if (!atom(f, depth)) return false;
    while (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?')) {
      const char q = p_[pos_++];
      const int s = add({Op::SPLIT, f.entry, -1});
      if (q == '?') {
        f.entry = s;
        f.exits.push_back({s, true});
      } else {
        patch(f.exits, s);  // loop back
        if (q == '*') f.entry = s;
        f.exits = {{s, true}};
      }
    }
    out = std::move(f);
    return true;
  }

  Frag char_node(CharSet set) {
    prog_.sets.push_back(std::move(set));
    const int n = add({Op::CHAR, -1, -1, static_cast<int>(prog_.sets.size()) - 1});
    return {n, {{n, false}}};
  }
  Frag assertion(Op op) {
    const int n = add({op});
    return {n, {{n, false}}};
  }

  static CharSet single(Code c) { return {{{c, c}}, false}; }
  static CharSet of(std::initializer_list<std::pair<Code, Code>> r, bool negate) {
    return {std::vector<std::pair<Code, Code>>(r), negate};
  }

  // After a '/': a numeric code (decimal "nnn" or hex "xnn") or the character.
  bool escaped_char(Code& c) {
    if (at_end()) return false;
    const char ch = peek();
    if (ch >= '0' && ch <= '9') {
      unsigned v = 0;
      for (int k = 0; k < 3 && !at_end() && peek() >= '0' && peek() <= '9'; ++k) v = v * 10 + (p_[pos_++] - '0');
      c = v;
      return true;
    }
    if (ch == 'x' && pos_ + 2 < p_.size() && is_hex(p_[pos_ + 1]) && is_hex(p_[pos_ + 2])) {
      c = hex(p_[pos_ + 1]) * 16 + hex(p_[pos_ + 2]);
      pos_ += 3;
      return true;
    }
    if (ch == 'n') {
      ++pos_;
      c = '\n';
      return true;
    }
    if (ch == 't') {
      ++pos_;
      c = '\t';
      return true;
    }
    c = next_char(p_, pos_);
    return true;
  }
  static bool is_hex(char h) { return (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'); }
  static unsigned hex(char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; }

  bool atom(Frag& out, int depth) {
    const char ch = peek();
    switch (ch) {
      case '(':
      case '{': {  // a group; braces (captures) group the same way
        const char close = ch == '(' ? ')' : '}';
        ++pos_;
        if (!alternation(out, depth + 1) || at_end() || peek() != close) return false;
        ++pos_;
        return true;
      }
      case ')':
      case '}':
      case '*':
      case '+':
      case '?':
        return false;  // nothing to repeat, or unbalanced
      case '[':
        ++pos_;
        return char_class(out);
      case '.':
        ++pos_;
        out = char_node(of({}, true));
        return true;
      case '^':
        ++pos_;
        out = assertion(Op::LINE_START);
        return true;
      case '$':
        ++pos_;
        out = assertion(Op::LINE_END);
        return true;
      case '/':
        ++pos_;
        return escape(out);
      default:
        out = char_node(single(next_char(p_, pos_)));
        return true;
    }
  }

  bool escape(Frag& out) {
    if (at_end()) return false;
    switch (peek()) {
      case 'd': ++pos_; out = char_node(of({{'0', '9'}}, false)); return true;
      case 'D': ++pos_; out = char_node(of({{'0', '9'}}, true)); return true;
      case 'l': ++pos_; out = char_node(of({{'a', 'z'}, {'A', 'Z'}}, false)); return true;
      case 'L': ++pos_; out = char_node(of({{'a', 'z'}, {'A', 'Z'}}, true)); return true;
      case 'w': ++pos_; out = char_node(of({{'0', '9'}, {'a', 'z'}, {'A', 'Z'}, {' ', ' '}}, false)); return true;
      case 'W': ++pos_; out = char_node(of({{'0', '9'}, {'a', 'z'}, {'A', 'Z'}, {' ', ' '}}, true)); return true;
      case 's': ++pos_; out = char_node(of({{'\t', '\t'}, {' ', ' '}, {'\r', '\r'}}, false)); return true;
      case 'S': ++pos_; out = char_node(of({{'\t', '\t'}, {' ', ' '}, {'\r', '\r'}}, true)); return true;
      case 'b': ++pos_; out = assertion(Op::BOUNDARY); return true;
      case 'B': ++pos_; out = assertion(Op::NOT_BOUNDARY); return true;
      default: {
        Code c;
        if (!escaped_char(c)) return false;
        out = char_node(single(c));
        return true;
      }
    }
  }

  // After '[': members up to ']'. Inside a class '/' only quotes the next
  // character (or gives a numeric code); the function codes do not apply.
  bool char_class(Frag& out) {
    CharSet set;
    if (!at_end() && peek() == '^') {
      set.negate = true;
      ++pos_;
    }
    bool first = true;
    while (!at_end() && (peek() != ']' || first)) {
      first = false;
      Code lo;
      if (!member(lo)) return false;
      Code hi = lo;
      if (pos_ + 1 < p_.size() && peek() == '-' && p_[pos_ + 1] != ']') {
        ++pos_;
        if (!member(hi) || hi < lo) return false;
      }
      set.ranges.push_back({lo, hi});
    }
    if (at_end()) return false;
    ++pos_;  // ']'
    out = char_node(std::move(set));
    return true;
  }
  bool member(Code& c) {
    if (peek() == '/') {
      ++pos_;
      return escaped_char(c);
    }
    c = next_char(p_, pos_);
    return true;
  }

  std::string_view p_;
  size_t pos_ = 0;
  Mask::Program& prog_;
};

// Which nodes can still reach MATCH, so that a text that stops midway is
// known to be the beginning of a match.
void mark_live(Mask::Program& prog) {
  const size_t n = prog.nodes.size();
  prog.live.assign(n, 0);
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = 0; i < n; ++i) {
      if (prog.live[i]) continue;
      const Node& nd = prog.nodes[i];
      bool l = false;
      if (nd.op == Op::MATCH) l = true;
      else if (nd.op == Op::SPLIT) l = prog.live[nd.out] || prog.live[nd.out2];
      else if (nd.op == Op::CHAR) l = !prog.sets[nd.set].empty() && prog.live[nd.out];
      else l = prog.live[nd.out];
      if (l) {
        prog.live[i] = 1;
        changed = true;
      }
    }
  }
}

// Where the run stands between two characters: the one before (0 at the
// start) and the one after (END at the end of a complete text, UNKNOWN at
// the end of a text that may go on).
constexpr Code END = 0xFFFFFFFF;
constexpr Code UNKNOWN = 0xFFFFFFFE;

bool assertion_holds(Op op, Code before, Code after) {
  if (after == UNKNOWN) return true;  // what follows could make it hold
  const bool w1 = before != 0 && is_word(before);
  const bool w2 = after != END && is_word(after);
  switch (op) {
    case Op::LINE_START: return before == 0 || before == '\n';
    case Op::LINE_END: return after == END || after == '\n';
    case Op::BOUNDARY: return w1 != w2;
    case Op::NOT_BOUNDARY: return w1 == w2;
    default: return false;
  }
}

// The closure of a set of nodes: every CHAR or MATCH node they reach
// without consuming a character, between `before` and `after`.
class Closure {
 public:
  explicit Closure(const Mask::Program& prog) : prog_(prog), mark_(prog.nodes.size(), 0) {}

  void operator()(const std::vector<int>& seeds, Code before, Code after, std::vector<int>& out) {
    ++gen_;
    out.clear();
    stack_.assign(seeds.begin(), seeds.end());
    while (!stack_.empty()) {
      const int i = stack_.back();
      stack_.pop_back();
      if (i < 0 || mark_[i] == gen_) continue;
      mark_[i] = gen_;
      const Node& n = prog_.nodes[i];
      switch (n.op) {
        case Op::SPLIT:
          stack_.push_back(n.out2);
          stack_.push_back(n.out);
          break;
        case Op::JUMP:
          stack_.push_back(n.out);
          break;
        case Op::CHAR:
        case Op::MATCH:
          out.push_back(i);
          break;
        default:
          if (assertion_holds(n.op, before, after)) stack_.push_back(n.out);
          break;
      }
    }
  }

 private:
  const Mask::Program& prog_;
  std::vector<unsigned> mark_;
  std::vector<int> stack_;
  unsigned gen_ = 0;
};

}  // namespace

Mask::Mask() = default;
Mask::~Mask() = default;

std::unique_ptr<Mask> Mask::compile(std::string_view pattern) {
  std::unique_ptr<Mask> m(new Mask());
  m->program_ = std::make_unique<Program>();
  if (!Compiler(pattern, *m->program_).run()) return nullptr;
  mark_live(*m->program_);
  m->pattern_ = std::string(pattern);
  return m;
}

Mask::Fit Mask::fit(std::string_view text) const {
  const Program& prog = *program_;
  Closure closure(prog);
  std::vector<int> seeds{prog.start}, states;
  Code before = 0;
  for (size_t i = 0; i < text.size();) {
    const Code c = next_char(text, i);
    closure(seeds, before, c, states);
    seeds.clear();
    for (int s : states) {
      const Node& n = prog.nodes[s];
      if (n.op == Op::CHAR && prog.sets[n.set].test(c, casei_)) seeds.push_back(n.out);
    }
    if (seeds.empty()) return Fit::FAIL;
    before = c;
  }
  closure(seeds, before, END, states);
  for (int s : states)
    if (prog.nodes[s].op == Op::MATCH) return Fit::FULL;
  closure(seeds, before, UNKNOWN, states);
  for (int s : states)
    if (prog.live[s]) return Fit::PREFIX;
  return Fit::FAIL;
}

namespace {

// A number of the whole of s, as the C locale writes it (a leading '+' too).
template <class T>
bool parse_number(std::string_view s, T& v) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// "min:max", with min <= max.
template <class T>
bool parse_limits(const char* value, T& min, T& max) {
  if (!value) return false;
  const std::string_view v(value);
  const size_t colon = v.find(':');
  return colon != std::string_view::npos && parse_number(v.substr(0, colon), min) &&
         parse_number(v.substr(colon + 1), max) && min <= max;
}

}  // namespace

std::unique_ptr<Mask> Mask::int_range(const char* value) {
  long long min, max;
  if (!parse_limits(value, min, max)) return nullptr;
  auto m = compile(min >= 0 ? MASK_UINT : MASK_INT);
  m->range_ = Range::INT;
  m->int_min_ = min;
  m->int_max_ = max;
  return m;
}

std::unique_ptr<Mask> Mask::float_range(const char* value) {
  double min, max;
  if (!parse_limits(value, min, max)) return nullptr;
  auto m = compile(min >= 0 ? MASK_UFLOAT : MASK_FLOAT);
  m->range_ = Range::FLOAT;
  m->float_min_ = min;
  m->float_max_ = max;
  return m;
}

bool Mask::in_range(std::string_view text) const {
  if (range_ == Range::INT) {
    long long v;
    return parse_number(text, v) && v >= int_min_ && v <= int_max_;
  }
  if (range_ == Range::FLOAT) {
    double v;
    return parse_number(text, v) && v >= float_min_ && v <= float_max_;
  }
  return true;
}

// Limits apply to complete numbers only: "-" on the way to "-5" passes, and
// so does an intermediate number that is itself within them.
bool Mask::allows(std::string_view text) const {
  if (text.empty()) return !noempty_;
  const Fit f = fit(text);
  return f == Fit::PREFIX || (f == Fit::FULL && in_range(text));
}

bool Mask::matches(std::string_view text) const {
  if (text.empty() && noempty_) return false;
  return fit(text) == Fit::FULL && in_range(text);
}

}  // namespace tk
