// What the mask functions need of text controls (controls/text.cpp).
#pragma once

#include "element.h"
#include "mask.h"

namespace tk {

// True for the elements of the text and multiline classes.
bool is_text(const Element& e);
// The mask that MASK, MASKINT or MASKFLOAT gave the text control, or null.
const Mask* text_mask(Element& e);

}  // namespace tk
