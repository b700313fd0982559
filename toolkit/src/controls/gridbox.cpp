// gridbox: a container without a widget that puts its children in a grid,
// line by line (ORIENTATION=HORIZONTAL, NUMDIV columns) or column by
// column (VERTICAL, NUMDIV lines). As documented, a column is as wide as
// its child in the reference line (SIZELIN) and a line as high as its
// child in the reference column (SIZECOL); HOMOGENEOUSCOL/LIN make them
// all the largest. Space beyond the natural size goes in equal parts to
// the columns and lines that hold an expanding child. NUMDIV=AUTO puts
// as many children in a line as the box's own width holds, or all of them
// when it has none (the same for columns by height).
#include "boxes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using tk::Element;

struct Grid {
  bool horizontal;
  int lines, cols;
  std::vector<int> widths, heights;  // of each column and line
  int mx, my, gap_col, gap_lin;
};

bool expands_children(Element& e, bool horizontal) {
  const char* v = tk::get_attribute(e, "EXPANDCHILDREN");
  if (!v) return false;
  return strcasecmp(v, "YES") == 0 || strcasecmp(v, horizontal ? "HORIZONTAL" : "VERTICAL") == 0;
}

int int_attr(Element& e, const char* name, int def) {
  const char* v = tk::get_attribute(e, name);
  return v && *v ? std::atoi(v) : def;
}

// Where child i goes.
void cell(const Grid& g, size_t i, int& lin, int& col) {
  const int n = static_cast<int>(i);
  lin = g.horizontal ? n / g.cols : n % g.lines;
  col = g.horizontal ? n % g.cols : n / g.lines;
}

int numdiv(Element& e, bool horizontal, int gap) {
  const int n = static_cast<int>(e.children.size());
  const char* v = tk::get_attribute(e, "NUMDIV");
  if (v && strcasecmp(v, "AUTO") != 0) return std::clamp(std::atoi(v), 1, std::max(1, n));
  const int room = horizontal ? e.user_w : e.user_h;
  if (!room) return std::max(1, n);
  int used = 0, fit = 0;
  for (Element* c : e.children) {
    used += (fit ? gap : 0) + (horizontal ? c->nat_w : c->nat_h);
    if (used > room) break;
    ++fit;
  }
  return std::max(1, fit);
}

// The grid from the children's natural sizes.
Grid layout(Element& e) {
  Grid g{};
  const char* o = tk::get_attribute(e, "ORIENTATION");
  g.horizontal = !(o && strcasecmp(o, "VERTICAL") == 0);
  tk::box_margin(e, g.mx, g.my);
  g.gap_col = tk::box_gap(e, "GAPCOL", false);
  g.gap_lin = tk::box_gap(e, "GAPLIN", true);
  const int n = static_cast<int>(e.children.size());
  const int div = numdiv(e, g.horizontal, g.horizontal ? g.gap_col : g.gap_lin);
  const int other = n ? (n + div - 1) / div : 0;
  g.cols = g.horizontal ? div : other;
  g.lines = g.horizontal ? other : div;
  g.widths.assign(static_cast<size_t>(std::max(0, g.cols)), 0);
  g.heights.assign(static_cast<size_t>(std::max(0, g.lines)), 0);
  const int ref_lin = int_attr(e, "SIZELIN", 0), ref_col = int_attr(e, "SIZECOL", 0);
  for (size_t i = 0; i < e.children.size(); ++i) {
    int lin, col;
    cell(g, i, lin, col);
    if (lin == ref_lin) g.widths[static_cast<size_t>(col)] = e.children[i]->nat_w;
    if (col == ref_col) g.heights[static_cast<size_t>(lin)] = e.children[i]->nat_h;
  }
  auto homogeneous = [](std::vector<int>& v) {
    const int m = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    std::fill(v.begin(), v.end(), m);
  };
  if (tk::is_yes(tk::get_attribute(e, "HOMOGENEOUSCOL"))) homogeneous(g.widths);
  if (tk::is_yes(tk::get_attribute(e, "HOMOGENEOUSLIN"))) homogeneous(g.heights);
  return g;
}

int total(const std::vector<int>& v, int gap) {
  int t = 0;
  for (int x : v) t += x;
  return t + (v.size() > 1 ? gap * static_cast<int>(v.size() - 1) : 0);
}

void natural(Element& e, int& w, int& h) {
  tk::normalize_children(e);
  const Grid g = layout(e);
  w = total(g.widths, g.gap_col) + 2 * g.mx;
  h = total(g.heights, g.gap_lin) + 2 * g.my;
  // EXPANDCHILDREN counts as the children's EXPAND.
  bool own_h, own_v;
  tk::expand_flags(e, own_h, own_v);
  if (expands_children(e, true)) e.expand_h = own_h;
  if (expands_children(e, false)) e.expand_v = own_v;
}

// Shares `extra` out to the entries of `sizes` that `grows` marks.
void share(std::vector<int>& sizes, const std::vector<bool>& grows, int extra) {
  const int n = static_cast<int>(std::count(grows.begin(), grows.end(), true));
  if (extra <= 0 || n == 0) return;
  int left = extra % n;
  for (size_t i = 0; i < sizes.size(); ++i)
    if (grows[i]) sizes[i] += extra / n + (left-- > 0 ? 1 : 0);
}

// 0 at the start, 1 centred, 2 at the end: ALIGNMENTCOLn (or LINn), else
// ALIGNMENTCOL (LIN).
int align(Element& e, const char* base, int index, const char* centre_end[2]) {
  const std::string own = base + std::to_string(index);
  const char* v = tk::stored(e, own.c_str());
  if (!v) v = tk::get_attribute(e, base);
  if (v && strcasecmp(v, centre_end[0]) == 0) return 1;
  if (v && strcasecmp(v, centre_end[1]) == 0) return 2;
  return 0;
}

void arrange(Element& e) {
  Grid g = layout(e);
  const bool fill_h = expands_children(e, true), fill_v = expands_children(e, false);
  std::vector<bool> col_grows(g.widths.size()), lin_grows(g.heights.size());
  for (size_t i = 0; i < e.children.size(); ++i) {
    int lin, col;
    cell(g, i, lin, col);
    col_grows[static_cast<size_t>(col)] = col_grows[static_cast<size_t>(col)] || fill_h || e.children[i]->expand_h;
    lin_grows[static_cast<size_t>(lin)] = lin_grows[static_cast<size_t>(lin)] || fill_v || e.children[i]->expand_v;
  }
  share(g.widths, col_grows, e.cur_w - 2 * g.mx - total(g.widths, g.gap_col));
  share(g.heights, lin_grows, e.cur_h - 2 * g.my - total(g.heights, g.gap_lin));
  const char* col_words[2] = {"ACENTER", "ARIGHT"};
  const char* lin_words[2] = {"ACENTER", "ABOTTOM"};
  for (size_t i = 0; i < e.children.size(); ++i) {
    Element& c = *e.children[i];
    int lin, col;
    cell(g, i, lin, col);
    int x = e.x + g.mx + col * g.gap_col, y = e.y + g.my + lin * g.gap_lin;
    for (int k = 0; k < col; ++k) x += g.widths[static_cast<size_t>(k)];
    for (int k = 0; k < lin; ++k) y += g.heights[static_cast<size_t>(k)];
    const int cell_w = g.widths[static_cast<size_t>(col)], cell_h = g.heights[static_cast<size_t>(lin)];
    const int w = fill_h || c.expand_h ? cell_w : c.nat_w, h = fill_v || c.expand_v ? cell_h : c.nat_h;
    x += (cell_w - w) * align(e, "ALIGNMENTCOL", col, col_words) / 2;
    y += (cell_h - h) * align(e, "ALIGNMENTLIN", lin, lin_words) / 2;
    tk::place_child(c, x, y, w, h);
  }
}

const char* get_numcol(Element& e) {
  tk::compute_natural(e);
  return tk::ret_printf("%d", layout(e).cols);
}

const char* get_numlin(Element& e) {
  tk::compute_natural(e);
  return tk::ret_printf("%d", layout(e).lines);
}

const tk::AttrDef attributes[] = {
    {"ORIENTATION", "HORIZONTAL", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"NUMDIV", "AUTO", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"NUMCOL", nullptr, nullptr, get_numcol, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"NUMLIN", nullptr, nullptr, get_numlin, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"SIZELIN", "0", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"SIZECOL", "0", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"HOMOGENEOUSLIN", "NO", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"HOMOGENEOUSCOL", "NO", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"EXPANDCHILDREN", "NO", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"NORMALIZESIZE", "NO", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"ALIGNMENTLIN", "ATOP", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"ALIGNMENTCOL", "ALEFT", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"MARGIN", "0x0", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},
    {"CMARGIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},
    {"NMARGIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"NCMARGIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"GAPLIN", "0", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},
    {"CGAPLIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},
    {"NGAPLIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"NCGAPLIN", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"GAPCOL", "0", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},
    {"CGAPCOL", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_INHERIT},
    {"NGAPCOL", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"NCGAPCOL", nullptr, tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef gridbox_class{
    .name = "gridbox",
    .children = tk::Children::MANY,
    .attributes = attributes,
    .layout = {natural, arrange},
};

}  // namespace

extern const tk::Module gridbox_module{&gridbox_class, nullptr};
