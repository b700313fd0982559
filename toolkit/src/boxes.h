// What the boxes share (controls/box.cpp): margins, gaps and NORMALIZESIZE
// as the vbox and hbox read them, for the other boxes that have them
// (gridbox, normalizer).
#pragma once

#include "element.h"

namespace tk {

// NCMARGIN, NMARGIN, CMARGIN or MARGIN, the first that is set (the last
// two inherited), in pixels.
void box_margin(Element& e, int& mx, int& my);
// The same for a gap: NC<name>, N<name>, C<name> or <name> ("GAP",
// "GAPLIN"...), in pixels; the character forms are a height when
// `vertical`, else a width.
int box_gap(Element& e, const char* name, bool vertical);

// The ways a NORMALIZESIZE (or NORMALIZE) value asks for: HORIZONTAL,
// VERTICAL or BOTH.
void normalize_ways(const char* how, bool& w, bool& h);
// NORMALIZESIZE: the children's natural sizes become the largest among them.
void normalize_children(Element& e);

}  // namespace tk
