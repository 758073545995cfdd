#pragma once

#include <string>
#include <string_view>

#include "view/PressureCurveTable.h"

namespace kelm {

// The control's handle on its view's pressure curve, with the curve's text:
// the points in order as "(x y)" with "%4.3f" numbers, joined by ", ", e.g.
// "(0.000 0.000), (1.000 1.000)"; no curve is the empty text.
class PressureCurveRef {
public:
    PressureCurveRef() = default;
    explicit PressureCurveRef(PressureCurveTable* table) : m_table(table) {}

    PressureCurveTable* Table() const { return m_table; }

    // Empty without a table or without a curve. Prints the same in every locale.
    std::string ToText() const;

    // Reads a curve text: tokens between commas (empty ones skipped), each
    // split at "(", ")" and spaces into exactly two decimal numbers. No point
    // switches the curve off; 2 to 16 points replace it. Anything else is
    // malformed: white space alone between commas, one number or three, a
    // piece that is not wholly a finite number in the float range, one point,
    // more than 16 points. A malformed text, or no table, changes nothing and
    // gives false. Reads the same in every locale.
    bool FromText(std::string_view text);

private:
    PressureCurveTable* m_table = nullptr;
};

}  // namespace kelm
