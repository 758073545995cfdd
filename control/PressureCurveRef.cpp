#include "control/PressureCurveRef.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "pens/PropertiesText.h"

namespace kelm {

namespace {

constexpr int kMaxPoints = PressureCurveTable::kMaxPoints;

// A whole piece as one finite float: an optional sign, decimal digits with an
// optional point and exponent. A value too small for a float reads as zero;
// one beyond the float range, one the double range cannot hold at all,
// "inf", "nan", hexadecimal and trailing characters are refused.
bool ReadNumber(std::string_view piece, float* value) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (!piece.empty() && piece.front() == '-') return false;
    }
    const char* const first = piece.data();
    const char* const last = first + piece.size();
    double wide = 0.0;
    const std::from_chars_result checked = std::from_chars(first, last, wide, std::chars_format::general);
    if (piece.empty() || checked.ptr != last || checked.ec != std::errc()) return false;
    if (!std::isfinite(wide) || std::fabs(wide) > std::numeric_limits<float>::max()) return false;
    // Read again as float, so the value is the float nearest the text.
    float narrow = 0.0f;
    const std::from_chars_result result = std::from_chars(first, last, narrow, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        narrow = std::signbit(wide) ? -0.0f : 0.0f;
    } else if (result.ec != std::errc()) {
        return false;
    }
    *value = narrow;
    return true;
}

// Reads "(x y)" and its looser forms: the pieces between "(", ")" and spaces.
bool ReadPoint(std::string_view token, float* x, float* y) {
    float values[2] = {};
    int count = 0;
    std::size_t begin = 0;
    while (begin < token.size()) {
        std::size_t end = token.find_first_of("() ", begin);
        if (end == std::string_view::npos) end = token.size();
        if (end > begin) {
            if (count == 2) return false;
            if (!ReadNumber(PropertiesText::Trim(token.substr(begin, end - begin)), &values[count])) return false;
            ++count;
        }
        begin = end + 1;
    }
    if (count != 2) return false;
    *x = values[0];
    *y = values[1];
    return true;
}

}  // namespace

std::string PressureCurveRef::ToText() const {
    std::string text;
    if (m_table == nullptr || m_table->count <= 0 || m_table->count > kMaxPoints) return text;
    for (int i = 0; i < m_table->count; ++i) {
        if (i > 0) text += ", ";
        text += '(';
        text += PropertiesText::FormatReal(m_table->x[i]);
        text += ' ';
        text += PropertiesText::FormatReal(m_table->y[i]);
        text += ')';
    }
    return text;
}

bool PressureCurveRef::FromText(std::string_view text) {
    if (m_table == nullptr) return false;
    float xs[kMaxPoints];
    float ys[kMaxPoints];
    int count = 0;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(',', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view token = text.substr(begin, end - begin);
        begin = end + 1;
        if (token.empty()) continue;
        if (count == kMaxPoints) return false;
        if (!ReadPoint(PropertiesText::Trim(token), &xs[count], &ys[count])) return false;
        ++count;
    }
    if (count == 1) return false;
    m_table->count = count;
    for (int i = 0; i < count; ++i) {
        m_table->x[i] = xs[i];
        m_table->y[i] = ys[i];
    }
    return true;
}

}  // namespace kelm
