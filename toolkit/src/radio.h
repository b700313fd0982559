// What toggles need of the radio around them (controls/radio.cpp).
#pragma once

#include "element.h"

namespace tk {

// The nearest radio that e is inside, or null.
Element* radio_of(Element& e);
// A mapped toggle of `radio` other than `except` (whose group a toggle
// joins when it maps), or null.
GtkWidget* radio_member(Element& radio, Element& except);

}  // namespace tk
