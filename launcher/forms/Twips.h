#pragma once

#include <Qt>

namespace forms {

// Every position and size at the layer's interfaces is in twips (1/1440
// inch). This is the one place where they become pixels and back, at the
// screen's logical DPI (15 twips to the pixel at 96 DPI).
int toPixels(float twips, Qt::Orientation orientation);
float toTwips(int pixels, Qt::Orientation orientation);

// HIMETRIC (2540 to the inch), in which the status bar keeps its panel widths.
constexpr float himetricToTwips(float himetric) { return himetric * 1440.0f / 2540.0f; }

} // namespace forms
