// The parameter dialog behind iup.GetParam, iup.Scanf and iup.GetText: a
// dialog of the toolkit's own elements, one row per line (a label and the
// line's control), the elements a script hands over below them, and the
// buttons. Each parameter also has an element of its own (class "param",
// made here and never by the script) that keeps its VALUE while the dialog
// runs, as the script's param callback sees it; iup.GetParamParam and
// iup.GetParamHandle reach those and their controls.
//
// The controls' callbacks are native functions, put in the elements' Lua
// fields as a script's would be; each has its Param as an upvalue.
#include "binding.h"
#include "callback.h"
#include "canvas.h"
#include "dialogs.h"
#include "element.h"
#include "mask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Dialog;

struct Param : tk::State {
  Dialog* dlg = nullptr;
  tk::Element* self = nullptr;
  tk::ParamLine* line = nullptr;
  int index = 0;
  tk::Element* control = nullptr;  // the text, toggle or list that holds the value
  tk::Element* aux = nullptr;      // a valuator or dial beside it
  tk::Element* button = nullptr;   // opens a file, colour or font dialog
  std::vector<tk::Element*> options;
  bool has_min = false, has_max = false;
  double min = 0, max = 0, step = 0;
};

struct Dialog {
  tk::Element* dialog = nullptr;
  std::vector<tk::Element*> params;
  tk::Element* buttons[3] = {};
  std::vector<tk::Element*> labels;
};

Param& param(tk::Element& p) { return p.data<Param>(); }

// --- Elements ----------------------------------------------------------------

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

// An element of a class of the toolkit, or null when that class is not open
// (the dial without the additional controls).
tk::Element* make(const char* cls, Attrs attrs = {}) {
  const tk::ClassDef* c = tk::find_class(cls);
  if (!c) return nullptr;
  tk::Element* e = tk::create(*c);
  for (const auto& [name, value] : attrs)
    if (value) tk::set_attribute(*e, name, value);
  return e;
}

tk::Element* box(const char* cls, std::initializer_list<tk::Element*> children, Attrs attrs = {}) {
  tk::Element* b = make(cls, attrs);
  for (tk::Element* c : children)
    if (c) tk::append(*b, *c);
  return b;
}

void on(tk::Element* e, const char* name, lua_CFunction f, void* data) {
  if (e) tk::set_native_callback(*e, name, f, data);
}

void* upvalue(lua_State* L) { return lua_touserdata(L, lua_upvalueindex(1)); }

int result(lua_State* L, int r) {
  lua_pushinteger(L, r);
  return 1;
}

const char* value_of(tk::Element& e) {
  const char* v = tk::get_attribute(e, "VALUE");
  return v ? v : "";
}

// The parts of s between the separators: "a,,b" is "a", "" and "b"; an
// empty s is one empty part.
std::vector<std::string> parts_of(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t b = 0;
  for (size_t end; (end = s.find(sep, b)) != std::string::npos; b = end + 1) parts.push_back(s.substr(b, end - b));
  parts.push_back(s.substr(b));
  return parts;
}

// --- Numbers -----------------------------------------------------------------

bool is_number_type(char t) { return t == 'i' || t == 'r' || t == 'R' || t == 'a' || t == 'A'; }
bool is_angle(char t) { return t == 'a' || t == 'A'; }

// The digits shown after an interactive change: the param's PRECISION, the
// global DEFAULTPRECISION, or 2.
std::string number_text(Param& p, double v) {
  if (p.line->type == 'i') return std::to_string(std::lround(v));
  const char* prec = tk::get_attribute(*p.self, "PRECISION");
  if (!prec) prec = tk::get_global("DEFAULTPRECISION");
  const int digits = std::clamp(prec ? std::atoi(prec) : 2, 0, 17);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

double clamp_to(const Param& p, double v) {
  if (p.has_min && v < p.min) v = p.min;
  if (p.has_max && v > p.max) v = p.max;
  return v;
}

// "[min,max,step]": any part may be empty.
void parse_interval(Param& p) {
  double* const slots[] = {&p.min, &p.max, &p.step};
  bool* const given[] = {&p.has_min, &p.has_max, nullptr};
  const std::vector<std::string> parts = parts_of(p.line->extra, ',');
  for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
    char* stop = nullptr;
    const double v = std::strtod(parts[i].c_str(), &stop);
    if (stop != parts[i].c_str()) {
      *slots[i] = v;
      if (given[i]) *given[i] = true;
    }
  }
  // An interval the wrong way round is none; only a whole one has a step.
  if (p.has_min && p.has_max && p.max < p.min) p.has_min = p.has_max = false;
  if (!p.has_min || !p.has_max)
    p.step = 0;
  else if (p.step <= 0)
    p.step = p.line->type == 'i' ? 1 : (p.max - p.min) / 100;
}

// The mask that keeps a number's text a number (within the limits when
// both are given).
void number_mask(Param& p, tk::Element& text) {
  const bool integer = p.line->type == 'i';
  if (p.has_min && p.has_max) {
    char range[96];
    if (integer)
      std::snprintf(range, sizeof range, "%lld:%lld", std::llround(p.min), std::llround(p.max));
    else
      std::snprintf(range, sizeof range, "%.17g:%.17g", p.min, p.max);
    tk::set_attribute(text, integer ? "MASKINT" : "MASKFLOAT", range);
    return;
  }
  const bool unsigned_only = p.has_min && p.min >= 0;
  tk::set_attribute(text, "MASK",
                    integer ? (unsigned_only ? tk::MASK_UINT : tk::MASK_INT)
                            : (unsigned_only ? tk::MASK_UFLOAT : tk::MASK_FLOAT));
}

// The valuator or dial beside a number shows the number.
void show_in_aux(Param& p, double v) {
  if (!p.aux) return;
  if (is_angle(p.line->type))
    tk::set_attribute(*p.aux, "VALUE", tk::ret_printf("%.17g", v * G_PI / 180));
  else
    tk::set_attribute(*p.aux, "VALUE", tk::ret_printf("%.17g", v));
}

// --- The script's callback ---------------------------------------------------

enum class Answer { ACCEPTED, REFUSED, GONE };

// Asks the script's param callback about `index`; a 0 refuses. GONE when
// the callback destroyed the dialog.
Answer ask(Dialog& d, int index) {
  const int r = tk::call(*d.dialog, "param_cb", {index});
  if (!tk::alive(d.dialog)) return Answer::GONE;
  return r == 0 ? Answer::REFUSED : Answer::ACCEPTED;
}

// The user changed p to `value`: the param's VALUE holds it while the
// callback decides, and goes back when it refuses.
Answer propose(Param& p, const std::string& value) {
  const std::string old = value_of(*p.self);
  tk::set_attribute(*p.self, "VALUE", value.c_str());
  const Answer a = ask(*p.dlg, p.index);
  if (a == Answer::REFUSED) tk::set_attribute(*p.self, "VALUE", old.c_str());
  return a;
}

// --- Callbacks of the controls -------------------------------------------------

// text action(c, new_value): the edit goes ahead only when accepted.
int on_text(lua_State* L) {
  Param& p = *static_cast<Param*>(upvalue(L));
  const std::string after = luaL_optstring(L, 3, "");
  if (propose(p, after) != Answer::ACCEPTED) return result(L, tk::IGNORE);
  char* end = nullptr;
  const double v = std::strtod(after.c_str(), &end);
  if (is_number_type(p.line->type) && end != after.c_str()) show_in_aux(p, v);
  GdkRGBA c;
  if (p.line->type == 'c' && tk::parse_color(after.c_str(), c))
    tk::set_attribute(*p.button, "BGCOLOR", after.c_str());
  return result(L, tk::DEFAULT);
}

// The names of a boolean follow its state: "[false,true]".
void show_boolean_title(Param& p) {
  const std::string& x = p.line->extra;
  const size_t comma = x.find(',');
  if (comma == std::string::npos) return;
  const bool on = std::strcmp(value_of(*p.self), "1") == 0;
  tk::set_attribute(*p.control, "TITLE", (on ? x.substr(comma + 1) : x.substr(0, comma)).c_str());
}

int on_boolean(lua_State* L) {
  Param& p = *static_cast<Param*>(upvalue(L));
  const bool on = luaL_optinteger(L, 2, 0) != 0;
  const Answer a = propose(p, on ? "1" : "0");
  if (a == Answer::GONE) return result(L, tk::DEFAULT);
  if (a == Answer::REFUSED) tk::set_attribute(*p.control, "VALUE", on ? "OFF" : "ON");
  show_boolean_title(p);
  return result(L, tk::DEFAULT);
}

// The options are toggles in a radio: the one chosen (state 1) gives the
// index; a refusal turns the old one on again.
int on_option(lua_State* L) {
  Param& p = *static_cast<Param*>(upvalue(L));
  tk::Element* t = tk::check_element(L, 1);
  if (luaL_optinteger(L, 2, 0) != 1) return result(L, tk::DEFAULT);
  const int old = std::atoi(value_of(*p.self));
  const auto chosen = std::find(p.options.begin(), p.options.end(), t) - p.options.begin();
  if (propose(p, std::to_string(chosen)) == Answer::REFUSED && old >= 0 &&
      old < static_cast<int>(p.options.size()))
    tk::set_attribute(*p.control, "VALUE", tk::name_of(*p.options[static_cast<size_t>(old)]));
  return result(L, tk::DEFAULT);
}

// An integer's spin moved (spin_cb(value)): SPINNING is set on the param
// while the callback decides; a refusal puts the old value back.
int on_spin(lua_State* L) {
  Param& p = *static_cast<Param*>(upvalue(L));
  const lua_Integer v = luaL_optinteger(L, 2, 0);
  const std::string old = value_of(*p.self);
  tk::set_attribute(*p.self, "SPINNING", "1");
  const Answer a = propose(p, std::to_string(v));
  if (a == Answer::GONE) return result(L, tk::DEFAULT);
  tk::set_attribute(*p.self, "SPINNING", nullptr);
  if (a == Answer::REFUSED)
    tk::set_attribute(*p.control, "SPINVALUE", old.c_str());
  else
    show_in_aux(p, static_cast<double>(v));
  return result(L, tk::DEFAULT);
}

// list action(text, item, state): the item chosen (state 1).
int on_list(lua_State* L) {
  Param& p = *static_cast<Param*>(upvalue(L));
  if (luaL_optinteger(L, 4, 0) != 1) return result(L, tk::DEFAULT);
  const int old = std::atoi(value_of(*p.self));
  const long item = static_cast<long>(luaL_optinteger(L, 3, 1));
  if (propose(p, std::to_string(item - 1)) == Answer::REFUSED)
    tk::set_attribute(*p.control, "VALUE", std::to_string(old + 1).c_str());
  return result(L, tk::DEFAULT);
}

// A valuator or dial moved: the number follows it.
int on_aux(lua_State* L) {
  Param& p = *static_cast<Param*>(upvalue(L));
  double v = tk::attr_double(*p.aux, "VALUE", 0);
  if (is_angle(p.line->type)) v = v * 180 / G_PI;
  const std::string old = value_of(*p.self);
  const std::string text = number_text(p, clamp_to(p, v));
  const Answer a = propose(p, text);
  if (a == Answer::GONE) return result(L, tk::DEFAULT);
  if (a == Answer::ACCEPTED) {
    tk::set_attribute(*p.control, "VALUE", text.c_str());
  } else {
    char* end = nullptr;
    const double was = std::strtod(old.c_str(), &end);
    show_in_aux(p, end == old.c_str() ? 0 : was);
  }
  return result(L, tk::DEFAULT);
}

// The extra of a file parameter, "dialogtype|filter|directory|nochangedir|
// nooverwriteprompt", as the file dialog's attributes.
void file_attributes(const std::string& extra, tk::Element& fd) {
  static const char* const names[] = {"DIALOGTYPE", "FILTER", "DIRECTORY", "NOCHANGEDIR",
                                      "NOOVERWRITEPROMPT"};
  const std::vector<std::string> parts = parts_of(extra, '|');
  for (size_t i = 0; i < std::size(names) && i < parts.size(); ++i)
    if (!parts[i].empty()) tk::set_attribute(fd, names[i], parts[i].c_str());
}

// The button of a file, colour or font parameter: its predefined dialog,
// opened on the current value.
int on_pick(lua_State* L) {
  Param& p = *static_cast<Param*>(upvalue(L));
  const char type = p.line->type;
  tk::Element* pick = make(type == 'f' ? "filedlg" : type == 'c' ? "colordlg" : "fontdlg");
  const std::string current = value_of(*p.control);
  if (type == 'f') {
    file_attributes(p.line->extra, *pick);
    if (!current.empty()) tk::set_attribute(*pick, "FILE", current.c_str());
  } else if (!current.empty()) {
    tk::set_attribute(*pick, "VALUE", current.c_str());
  }
  tk::set_attribute(*pick, "PARENTDIALOG", tk::name_of(*p.dlg->dialog));
  tk::popup(*pick, tk::CENTERPARENT, tk::CENTERPARENT);
  const char* status = tk::alive(pick) ? tk::get_attribute(*pick, "STATUS") : nullptr;
  const bool chosen = status && (type == 'f' ? std::strcmp(status, "-1") != 0 : std::strcmp(status, "1") == 0);
  const std::string value = chosen ? value_of(*pick) : "";
  if (tk::alive(pick)) tk::destroy(*pick);
  if (chosen && tk::alive(p.dlg->dialog) && propose(p, value) == Answer::ACCEPTED) {
    tk::set_attribute(*p.control, "VALUE", value.c_str());
    if (type == 'c') tk::set_attribute(*p.button, "BGCOLOR", value.c_str());
  }
  return result(L, tk::DEFAULT);
}

// Buttons 1 and 2 close the dialog unless the callback refuses; button 3
// only asks it.
int on_button(lua_State* L) {
  Dialog& d = *static_cast<Dialog*>(upvalue(L));
  tk::Element* b = tk::check_element(L, 1);
  const int which = b == d.buttons[0] ? 1 : b == d.buttons[1] ? 2 : 3;
  const int index = which == 1 ? tk::GETPARAM_BUTTON1 : which == 2 ? tk::GETPARAM_BUTTON2 : tk::GETPARAM_BUTTON3;
  if (ask(d, index) != Answer::ACCEPTED || which == 3) return result(L, tk::DEFAULT);
  tk::set_attribute(*d.dialog, "STATUS", which == 1 ? "1" : "0");
  return result(L, tk::CLOSE);
}

// The window manager's close: as button 2, with its own index.
int on_close(lua_State* L) {
  Dialog& d = *static_cast<Dialog*>(upvalue(L));
  const Answer a = ask(d, tk::GETPARAM_CLOSE);
  if (a == Answer::REFUSED) return result(L, tk::IGNORE);
  if (a == Answer::ACCEPTED) tk::set_attribute(*d.dialog, "STATUS", "0");
  return result(L, tk::DEFAULT);
}

// --- Building the rows -------------------------------------------------------------

const char* const NUMBER_WIDTH = "60x";
const char* const SPIN_WIDTH = "80x";  // the number and the spin's buttons
const char* const TEXT_WIDTH = "120x";

// The longest text of a string parameter (its MAXSTR).
int default_max_chars(char type) { return type == 'm' ? 10240 : type == 'f' ? 4096 : 512; }

const char* datatype(char t) {
  switch (t) {
    case 'b': case 'l': case 'o': case 'i': return "INT";
    case 'r': case 'a': return "FLOAT";
    case 'R': case 'A': return "DOUBLE";
    case 'h': return "HANDLE";
    case 't': case 'u': case 'x': return "NONE";
    default: return "STRING";
  }
}

const char* type_name(char t) {
  switch (t) {
    case 'b': return "BOOLEAN";
    case 'l': return "LIST";
    case 'o': return "OPTIONS";
    case 'r': case 'R': case 'a': case 'A': return "REAL";
    case 'i': return "INTEGER";
    case 'd': return "DATE";
    case 'f': return "FILE";
    case 'c': return "COLOR";
    case 'n': return "FONT";
    case 'h': return "HANDLE";
    default: return "STRING";
  }
}

// The items of a list or options, "|a|b|c|" (the outer bars may be left
// out).
std::vector<std::string> items_of(const std::string& extra) {
  std::vector<std::string> items = parts_of(!extra.empty() && extra[0] == '|' ? extra.substr(1) : extra, '|');
  if (items.back().empty()) items.pop_back();
  return items;
}

// The colour of a colour parameter: three or four numbers of 0 to 255.
const char* const COLOR_MASK =
    "(/d|[1-9]/d|1/d/d|2[0-4]/d|25[0-5]) (/d|[1-9]/d|1/d/d|2[0-4]/d|25[0-5]) "
    "(/d|[1-9]/d|1/d/d|2[0-4]/d|25[0-5])( (/d|[1-9]/d|1/d/d|2[0-4]/d|25[0-5]))?";

// The control(s) of parameter p, in a row after its label.
std::vector<tk::Element*> controls_of(Param& p) {
  tk::ParamLine& line = *p.line;
  const char t = line.type;
  const char* value = line.value.c_str();
  std::vector<tk::Element*> row;
  if (t == 'b') {
    p.control = make("toggle", {{"VALUE", std::atoi(value) ? "ON" : "OFF"}});
    show_boolean_title(p);
    on(p.control, "action", on_boolean, &p);
  } else if (t == 'l') {
    p.control = make("list", {{"DROPDOWN", "YES"}});
    const std::vector<std::string> items = items_of(line.extra);
    for (size_t i = 0; i < items.size(); ++i)
      tk::set_attribute(*p.control, std::to_string(i + 1).c_str(), items[i].c_str());
    tk::set_attribute(*p.control, "VALUE", std::to_string(std::atoi(value) + 1).c_str());
    on(p.control, "action", on_list, &p);
  } else if (t == 'o') {
    tk::Element* group = make("hbox", {{"GAP", "10"}});
    for (const std::string& item : items_of(line.extra)) {
      tk::Element* o = make("toggle", {{"TITLE", item.c_str()}});
      tk::append(*group, *o);
      p.options.push_back(o);
      on(o, "action", on_option, &p);
    }
    p.control = box("radio", {group});
    const size_t chosen = static_cast<size_t>(std::atoi(value));
    if (chosen < p.options.size()) tk::set_attribute(*p.control, "VALUE", tk::name_of(*p.options[chosen]));
  } else {
    const bool multi = t == 'm';
    p.control = make(multi ? "multiline" : "text", {{"VALUE", value}});
    if (is_number_type(t)) {
      parse_interval(p);
      number_mask(p, *p.control);
      tk::set_attribute(*p.control, "SIZE", NUMBER_WIDTH);
      // An integer always has a spin (a real's interval has the valuator).
      if (t == 'i') {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%lld", p.has_min ? std::llround(p.min) : -2147483647LL);
        tk::set_attribute(*p.control, "SPINMIN", limit);
        std::snprintf(limit, sizeof limit, "%lld", p.has_max ? std::llround(p.max) : 2147483647LL);
        tk::set_attribute(*p.control, "SPINMAX", limit);
        tk::set_attribute(*p.control, "SPININC", std::to_string(std::max(1LL, std::llround(p.step))).c_str());
        tk::set_attribute(*p.control, "SPINVALUE", value);
        tk::set_attribute(*p.control, "SPIN", "YES");
        tk::set_attribute(*p.control, "SIZE", SPIN_WIDTH);
        on(p.control, "spin_cb", on_spin, &p);
      }
      if (is_angle(t)) {
        p.aux = make("dial", {{"SIZE", "40x15"}});
      } else if (p.has_min && p.has_max) {
        p.aux = make("val", {{"MIN", tk::ret_printf("%.17g", p.min)},
                             {"MAX", tk::ret_printf("%.17g", p.max)},
                             {"STEP", tk::ret_printf("%.17g", p.step / (p.max - p.min))},
                             {"EXPAND", "HORIZONTAL"}});
      }
      show_in_aux(p, std::strtod(value, nullptr));
      on(p.aux, "valuechanged_cb", on_aux, &p);
    } else {
      if (!line.extra.empty() && (t == 's' || t == 'm')) tk::set_attribute(*p.control, "MASK", line.extra.c_str());
      if (t == 'c') tk::set_attribute(*p.control, "MASK", COLOR_MASK);
      tk::set_attribute(*p.control, "EXPAND", multi ? "YES" : "HORIZONTAL");
      tk::set_attribute(*p.control, "SIZE", multi ? "120x50" : TEXT_WIDTH);
      if (line.max_chars > 0) tk::set_attribute(*p.self, "MAXSTR", std::to_string(line.max_chars).c_str());
    }
    if (line.columns > 0) {
      tk::set_attribute(*p.control, "SIZE", tk::ret_printf("%dx", line.columns * 4 + 8));
      tk::set_attribute(*p.control, "EXPAND", "NO");
    }
    on(p.control, "action", on_text, &p);
    if (t == 'f' || t == 'c' || t == 'n') {
      // The colour's button shows the colour.
      p.button = make("button", {{"TITLE", t == 'c' ? "     " : "..."}});
      if (t == 'c') tk::set_attribute(*p.button, "BGCOLOR", value);
      on(p.button, "action", on_pick, &p);
    }
  }
  if (!line.tip.empty()) tk::set_attribute(*p.control, "TIP", line.tip.c_str());
  row.push_back(p.control);
  if (p.aux) row.push_back(p.aux);
  if (p.button) row.push_back(p.button);
  return row;
}

// --- The param class -----------------------------------------------------------------

// param:GetParamHandle(name): its LABEL, CONTROL or AUXCONTROL.
int l_getparamhandle(lua_State* L) {
  tk::Element* p = tk::check_element(L, 1);
  const char* name = luaL_checkstring(L, 2);
  const char* v = tk::get_attribute(*p, name);
  tk::push_element(L, v ? tk::by_name(v) : nullptr);
  return 1;
}

const luaL_Reg param_methods[] = {{"GetParamHandle", l_getparamhandle}, {nullptr, nullptr}};

const tk::ClassDef param_class{
    .name = "param",
    .children = tk::Children::NONE,
    .methods = param_methods,
};

// The param element of a parameter line, with the attributes the format
// gives it.
tk::Element* new_param(Dialog& d, tk::ParamLine& line) {
  tk::Element* e = tk::create(param_class);
  auto state = std::make_unique<Param>();
  state->dlg = &d;
  state->self = e;
  state->line = &line;
  state->index = static_cast<int>(d.params.size());
  e->state = std::move(state);
  tk::set_attribute(*e, "TITLE", line.title.c_str());
  tk::set_attribute(*e, "TYPE", type_name(line.type));
  tk::set_attribute(*e, "DATATYPE", datatype(line.type));
  tk::set_attribute(*e, "INDEX", std::to_string(d.params.size()).c_str());
  tk::set_attribute(*e, "INDENT", std::to_string(line.indent).c_str());
  tk::set_attribute(*e, "VALUE", line.value.c_str());
  if (!line.tip.empty()) tk::set_attribute(*e, "TIP", line.tip.c_str());
  if (line.type == 'm' || line.type == 's') tk::set_attribute(*e, "MULTILINE", line.type == 'm' ? "YES" : "NO");
  if (is_angle(line.type)) tk::set_attribute(*e, "ANGLE", "YES");
  tk::set_attribute(*e, "MAXSTR", std::to_string(default_max_chars(line.type)).c_str());
  d.params.push_back(e);
  return e;
}

// The widest of the elements' natural widths (at least `least`) becomes
// the width of all of them.
void same_width(const std::vector<tk::Element*>& elements, int least) {
  int w = least;
  for (tk::Element* e : elements) {
    tk::compute_natural(*e);
    w = std::max(w, e->nat_w);
  }
  for (tk::Element* e : elements) tk::set_attribute(*e, "RASTERSIZE", tk::ret_printf("%dx", w));
}

// The MAXSTR of each string parameter, which the callback may have set at
// GETPARAM_INIT, limits its text.
void apply_max_chars(Dialog& d) {
  for (tk::Element* pe : d.params) {
    Param& p = param(*pe);
    const char t = p.line->type;
    if (is_number_type(t) || t == 'b' || t == 'l' || t == 'o' || t == 'h') continue;
    tk::set_attribute(*p.control, "NC", tk::get_attribute(*pe, "MAXSTR"));
  }
}

// The button titles of a 'u' line, "[button1,button2,button3]".
void button_titles(const std::string& extra, std::string titles[3], bool& third) {
  const std::vector<std::string> parts = parts_of(extra, ',');
  for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) titles[i] = part.substr(first, part.find_last_not_of(' ') - first + 1);
  }
  if (parts.size() >= 3) third = true;
}

tk::Element* build(Dialog& d, const char* title, std::vector<tk::ParamLine>& lines) {
  tk::Element* rows = make("vbox", {{"NMARGIN", "10x10"}, {"NGAP", "6"}});
  std::string titles[3] = {"OK", "Cancel", "Help"};
  bool third = false, resizable = false;
  std::vector<tk::Element*> handles;
  for (tk::ParamLine& line : lines) {
    const char t = line.type;
    if (t == 'u') {
      button_titles(line.extra, titles, third);
      continue;
    }
    if (t == 't') {
      if (!line.title.empty()) tk::append(*rows, *make("label", {{"TITLE", line.title.c_str()}}));
      tk::append(*rows, *make("label", {{"SEPARATOR", "HORIZONTAL"}}));
      continue;
    }
    if (!tk::is_parameter(t)) continue;
    tk::Element* pe = new_param(d, line);
    Param& p = param(*pe);
    if (t == 'h') {
      if (line.handle) {
        handles.push_back(line.handle);
        tk::set_attribute(*pe, "CONTROL", tk::name_of(*line.handle));
      }
      continue;
    }
    tk::Element* row = make("hbox", {{"ALIGNMENT", t == 'm' ? "ATOP" : "ACENTER"}, {"NGAP", "6"}});
    if (line.indent > 0) tk::append(*row, *make("fill", {{"RASTERSIZE", tk::ret_printf("%d", line.indent * 16)}}));
    if (!line.title.empty()) {
      tk::Element* label = make("label", {{"TITLE", line.title.c_str()}});
      tk::append(*row, *label);
      d.labels.push_back(label);
      tk::set_attribute(*pe, "LABEL", tk::name_of(*label));
    }
    for (tk::Element* c : controls_of(p)) tk::append(*row, *c);
    tk::set_attribute(*pe, "CONTROL", tk::name_of(*p.control));
    if (p.aux) tk::set_attribute(*pe, "AUXCONTROL", tk::name_of(*p.aux));
    resizable = resizable || t == 's' || t == 'm' || t == 'f' || t == 'c' || t == 'n' || p.aux;
    tk::append(*rows, *row);
  }
  for (tk::Element* h : handles) tk::append(*rows, *h);
  tk::Element* buttons = make("hbox", {{"NGAP", "6"}});
  tk::append(*buttons, *make("fill"));
  for (int i = 0; i < (third ? 3 : 2); ++i) {
    d.buttons[i] = make("button", {{"TITLE", titles[i].c_str()}});
    on(d.buttons[i], "action", on_button, &d);
    tk::append(*buttons, *d.buttons[i]);
  }
  tk::append(*rows, *buttons);

  d.dialog = box("dialog", {rows},
                 {{"TITLE", title},
                  {"RESIZE", resizable ? "YES" : "NO"},
                  {"MINBOX", "NO"},
                  {"MAXBOX", "NO"},
                  {"PARENTDIALOG", tk::get_global("PARENTDIALOG")},
                  {"DEFAULTENTER", tk::name_of(*d.buttons[0])},
                  {"DEFAULTESC", tk::name_of(*d.buttons[1])}});
  on(d.dialog, "close_cb", on_close, &d);
  tk::set_attribute(*d.dialog, "PARAMCOUNT", std::to_string(d.params.size()).c_str());
  for (size_t i = 0; i < d.params.size(); ++i)
    tk::set_attribute(*d.dialog, ("PARAM" + std::to_string(i)).c_str(), tk::name_of(*d.params[i]));
  for (int i = 0; i < 3; ++i)
    if (d.buttons[i])
      tk::set_attribute(*d.dialog, ("BUTTON" + std::to_string(i + 1)).c_str(), tk::name_of(*d.buttons[i]));
  return d.dialog;
}

// The first parameter's control has the focus when the dialog shows.
void focus_first(Dialog& d) {
  for (tk::Element* pe : d.params) {
    Param& p = param(*pe);
    tk::Element* c = p.options.empty() ? p.control : p.options.front();
    if (c && c->widget && gtk_widget_child_focus(c->widget, GTK_DIR_TAB_FORWARD)) return;
  }
}

// After OK: a number in an interval is kept within it.
void settle_numbers(Dialog& d) {
  for (tk::Element* pe : d.params) {
    Param& p = param(*pe);
    if (!is_number_type(p.line->type) || (!p.has_min && !p.has_max)) continue;
    const double v = std::strtod(value_of(*pe), nullptr);
    if (clamp_to(p, v) != v) tk::set_attribute(*pe, "VALUE", number_text(p, clamp_to(p, v)).c_str());
  }
}

// iup.GetParamParam(dialog, index): the param element of a parameter.
int l_getparamparam(lua_State* L) {
  tk::Element* d = tk::check_element(L, 1);
  const lua_Integer i = luaL_checkinteger(L, 2);
  char name[32];
  std::snprintf(name, sizeof name, "PARAM%lld", static_cast<long long>(i));
  const char* v = tk::get_attribute(*d, name);
  tk::Element* p = v ? tk::by_name(v) : nullptr;
  tk::push_element(L, p && p->cls == &param_class ? p : nullptr);
  return 1;
}

const luaL_Reg functions[] = {
    {"GetParamParam", l_getparamparam},
    {"GetParamHandle", l_getparamhandle},
    {nullptr, nullptr},
};

}  // namespace

namespace tk {

bool is_parameter(char type) { return type != 't' && type != 'u' && type != 'x'; }

bool run_param_dialog(lua_State* L, const char* title, int action, std::vector<ParamLine>& lines) {
  Dialog d;
  build(d, title, lines);
  if (action) {
    push_element(L, d.dialog);
    lua_getfenv(L, -1);
    lua_pushvalue(L, action);
    lua_setfield(L, -2, "param_cb");
    lua_pop(L, 2);
  }
  bool ok = false;
  if (ask(d, GETPARAM_MAP) != Answer::GONE) {
    map(*d.dialog);
    same_width(d.labels, 0);
    std::vector<Element*> buttons;
    for (Element* b : d.buttons)
      if (b) buttons.push_back(b);
    same_width(buttons, 80);
    apply_max_chars(d);
    if (ask(d, GETPARAM_INIT) != Answer::GONE) {
      apply_max_chars(d);
      focus_first(d);
      popup(*d.dialog, CENTERPARENT, CENTERPARENT);
      const char* status = alive(d.dialog) ? get_attribute(*d.dialog, "STATUS") : nullptr;
      ok = status && std::strcmp(status, "1") == 0;
    }
  }
  if (ok) settle_numbers(d);
  for (Element* pe : d.params) {
    Param& p = param(*pe);
    if (ok) p.line->value = value_of(*pe);
    // The script's own elements stay the script's.
    if (p.line->handle && alive(p.line->handle)) detach(*p.line->handle);
  }
  if (alive(d.dialog)) destroy(*d.dialog);
  for (Element* pe : d.params) destroy(*pe);
  return ok;
}

}  // namespace tk

extern const tk::Module paramdlg_module{nullptr, functions};
