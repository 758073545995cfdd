/*
 * Pins down the conversion and memory rules of the VARIANT, BSTR and SAFEARRAY functions.
 * VariantChangeType cases are written as table rows: Make builds a source VARIANT of a numeric
 * type from a double, and Convert runs the conversion and turns the result, or the failure, into
 * text to compare. The remaining tests check that copies are deep, that UTF-8 and UTF-16 convert
 * with replacement characters for bad input, and how array bounds, locks and owned elements
 * behave.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Utf16.h"

namespace kelm::com {
namespace {

// Casts truncate toward zero, so Make(VT_I4, -2.7) holds -2. Types not listed, such as VT_EMPTY
// and VT_NULL, get only their vt.
VARIANT Make(VARTYPE vt, double real) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_R8: v.dblVal = real; break;
    case VT_R4: v.fltVal = static_cast<float>(real); break;
    case VT_I4: v.lVal = static_cast<LONG>(real); break;
    case VT_I2: v.iVal = static_cast<SHORT>(real); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(real); break;
    // True is VARIANT_TRUE, with all bits set, which is why true converts to -1, 255 or 4294967295
    // depending on the target.
    case VT_BOOL: v.boolVal = real != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_I8: v.llVal = static_cast<LONGLONG>(real); break;
    default: break;
    }
    return v;
}

// The converted value as text, or the failure.
std::string Convert(const VARIANT& from, VARTYPE to, USHORT flags = 0) {
    // A Variant, so the converted value is freed on return.
    Variant out;
    const HRESULT hr = VariantChangeType(&out, &from, flags, to);
    if (hr == DISP_E_OVERFLOW) return "overflow";
    if (hr == DISP_E_TYPEMISMATCH) return "mismatch";
    if (FAILED(hr)) return "failed";
    switch (out.vt) {
    // cVal is a plain char. Going through signed char prints bytes above 127 as negative, whatever
    // char's signedness.
    case VT_I1: return std::to_string(static_cast<int>(static_cast<signed char>(out.cVal)));
    case VT_UI1: return std::to_string(out.bVal);
    case VT_I2: return std::to_string(out.iVal);
    case VT_UI2: return std::to_string(out.uiVal);
    case VT_I4: case VT_INT: return std::to_string(out.lVal);
    case VT_UI4: case VT_UINT: return std::to_string(out.ulVal);
    case VT_I8: return std::to_string(out.llVal);
    case VT_UI8: return std::to_string(out.ullVal);
    case VT_R4: return "r4:" + std::to_string(out.fltVal);
    case VT_R8: return "r8:" + std::to_string(out.dblVal);
    // A true value other than VARIANT_TRUE shows as "bad bool", so a conversion that wrote 1 would
    // be caught.
    case VT_BOOL: return out.boolVal == VARIANT_TRUE ? "TRUE" : out.boolVal == 0 ? "FALSE" : "bad bool";
    case VT_BSTR: return "'" + Utf8FromBstr(out.bstrVal) + "'";
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    default: return "vt " + std::to_string(out.vt);
    }
}

std::string ConvertText(const char* text, VARTYPE to) {
    Variant v(text);
    return Convert(v, to);
}

TEST(VariantChangeType, NumbersFollowThePlatformRules) {
    struct Case {
        VARIANT from;
        VARTYPE to;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding is half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, and -0.5 gives 0, which
    // fits VT_UI1. 2147483647.5 rounds up to 2^31 and overflows, while -2147483648.5 rounds to the
    // even -2147483648 and fits. NaN and infinity overflow rather than mismatch. Unsigned
    // 4294967295 fits only a wider type. Text takes short digits, so R4 0.1 prints 0.1 and 1e20
    // prints 1E+20.
    const Case cases[] = {
        {Make(VT_R8, 2.5), VT_I4, "2"},
        {Make(VT_R8, 3.5), VT_I4, "4"},
        {Make(VT_R8, -2.5), VT_I4, "-2"},
        {Make(VT_R8, -0.5), VT_UI1, "0"},
        {Make(VT_R8, 2147483647.4), VT_I4, "2147483647"},
        {Make(VT_R8, 2147483647.5), VT_I4, "overflow"},
        {Make(VT_R8, -2147483648.5), VT_I4, "-2147483648"},
        {Make(VT_R8, nan), VT_I4, "overflow"},
        {Make(VT_R8, inf), VT_I2, "overflow"},
        {Make(VT_R8, 1e300), VT_R4, "overflow"},
        {Make(VT_R8, 32767), VT_I2, "32767"},
        {Make(VT_I4, 32768), VT_I2, "overflow"},
        {Make(VT_I4, -1), VT_UI4, "overflow"},
        {Make(VT_I4, 256), VT_UI1, "overflow"},
        {Make(VT_UI4, 4294967295.0), VT_I4, "overflow"},
        {Make(VT_UI4, 4294967295.0), VT_I8, "4294967295"},
        {Make(VT_I8, -5), VT_UI8, "overflow"},
        {Make(VT_BOOL, 1), VT_I4, "-1"},
        {Make(VT_BOOL, 1), VT_UI1, "255"},
        {Make(VT_BOOL, 1), VT_UI4, "4294967295"},
        {Make(VT_BOOL, 1), VT_R8, "r8:-1.000000"},
        {Make(VT_I4, 7), VT_BOOL, "TRUE"},
        {Make(VT_R8, 0.0), VT_BOOL, "FALSE"},
        {Make(VT_EMPTY, 0), VT_I4, "0"},
        {Make(VT_EMPTY, 0), VT_BSTR, "''"},
        {Make(VT_NULL, 0), VT_I4, "mismatch"},
        {Make(VT_I4, -12), VT_BSTR, "'-12'"},
        {Make(VT_R8, 0.1), VT_BSTR, "'0.1'"},
        {Make(VT_R8, 1e20), VT_BSTR, "'1E+20'"},
        {Make(VT_R4, 0.1), VT_BSTR, "'0.1'"},
        {Make(VT_BOOL, 1), VT_BSTR, "'-1'"},
        {Make(VT_I4, 5), VT_DISPATCH, "mismatch"},
        {Make(VT_I4, 5), VT_ARRAY | VT_UI1, "mismatch"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(c.from, c.to), c.expected) << "from vt " << c.from.vt << " to " << c.to;
    }
    // With VARIANT_ALPHABOOL, a boolean becomes the word 'False' instead of the number shown for
    // true above.
    EXPECT_EQ(Convert(Make(VT_BOOL, 0), VT_BSTR, VARIANT_ALPHABOOL), "'False'");
}

TEST(VariantChangeType, TextIsReadWithoutTheLocale) {
    struct Case {
        const char* text;
        VARTYPE to;
        const char* expected;
    };
    // Surrounding spaces, a leading + and an exponent are accepted, and fractions round half to
    // even. A comma, hex, nan, inf and trailing letters are refused. One past the UI8 maximum
    // overflows, while 1e-400 underflows to 0 instead of failing. Booleans accept true and false
    // in any case, or a number, with any nonzero number being true.
    const Case cases[] = {
        {" 42 ", VT_I4, "42"},
        {"+7", VT_I2, "7"},
        {"-2.5", VT_I4, "-2"},
        {"1e3", VT_I4, "1000"},
        {"1.5E-1", VT_R8, "r8:0.150000"},
        {"9223372036854775807", VT_I8, "9223372036854775807"},
        {"18446744073709551615", VT_UI8, "18446744073709551615"},
        {"18446744073709551616", VT_UI8, "overflow"},
        {"1e400", VT_R8, "overflow"},
        {"1e-400", VT_R8, "r8:0.000000"},
        {"40000", VT_I2, "overflow"},
        {"", VT_I4, "mismatch"},
        {"1,5", VT_R8, "mismatch"},
        {"0x10", VT_I4, "mismatch"},
        {"nan", VT_R8, "mismatch"},
        {"inf", VT_R8, "mismatch"},
        {"12abc", VT_I4, "mismatch"},
        {"true", VT_BOOL, "TRUE"},
        {"False", VT_BOOL, "FALSE"},
        {"0", VT_BOOL, "FALSE"},
        {"2", VT_BOOL, "TRUE"},
        {"yes", VT_BOOL, "mismatch"},
        {"\xE4\xB8\xAD", VT_I4, "mismatch"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertText(c.text, c.to), c.expected) << c.text;
}

TEST(VariantChangeType, ByReferenceSourcesAndInPlaceConversion) {
    LONG value = 300;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &value;
    // The VT_BYREF source is followed to value; 300 exceeds VT_UI1's 255.
    EXPECT_EQ(Convert(ref, VT_R8), "r8:300.000000");
    EXPECT_EQ(Convert(ref, VT_UI1), "overflow");

    Variant inner(DOUBLE{1.5});
    VARIANT refVariant;
    VariantInit(&refVariant);
    refVariant.vt = VT_VARIANT | VT_BYREF;
    refVariant.pvarVal = &inner;
    // A by-reference VARIANT is followed to its inner double, and 1.5 rounds half to even to 2.
    EXPECT_EQ(Convert(refVariant, VT_I4), "2");

    Variant same("17");
    // Source and destination may be the same VARIANT: the BSTR "17" is replaced by the I4 17.
    EXPECT_EQ(VariantChangeType(&same, &same, 0, VT_I4), S_OK);
    EXPECT_EQ(same.vt, VT_I4);
    EXPECT_EQ(same.lVal, 17);
    // A failed conversion leaves the destination as it was.
    Variant keep(LONG{5});
    Variant text("x");
    EXPECT_EQ(VariantChangeType(&keep, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(keep.lVal, 5);
}

TEST(Variant, CopyIsDeepAndClearFrees) {
    Variant text("abc");
    Variant copy(text);
    ASSERT_EQ(copy.vt, VT_BSTR);
    // Different BSTR pointers holding the same text show that the copy allocated its own string.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(Utf8FromBstr(copy.bstrVal), "abc");

    Variant array;
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG index = 1;
    // For a VT_BSTR array, the element is passed as the BSTR itself, not its address; element 0
    // stays null.
    SafeArrayPutElement(array.parray, &index, text.bstrVal);
    Variant arrayCopy(array);
    // Copying a Variant that holds an array duplicates the array.
    ASSERT_NE(arrayCopy.parray, array.parray);
    BSTR element = nullptr;
    // GetElement hands back a fresh BSTR, which the caller frees.
    ASSERT_EQ(SafeArrayGetElement(arrayCopy.parray, &index, &element), S_OK);
    EXPECT_EQ(Utf8FromBstr(element), "abc");
    SysFreeString(element);

    VARIANT bad;
    VariantInit(&bad);
    // Not a valid VARTYPE, so both clearing and copying refuse it.
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
}

TEST(Bstr, NullIsTheEmptyTextAndTextsConvert) {
    // A null BSTR reads as empty text.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(Utf8FromBstr(nullptr), "");
    Bstr empty("");
    // An empty Bstr is still allocated, so it is not null.
    ASSERT_NE(empty.Get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.Get()), 0u);

    Bstr text("a\xE4\xB8\xAD\xF0\x9F\x98\x80");  // a, U+4E2D, U+1F600
    // Lengths count UTF-16 units: a and U+4E2D take one each and U+1F600 takes a surrogate pair,
    // giving 4 units or 8 bytes, with the terminator at index 4.
    EXPECT_EQ(SysStringLen(text.Get()), 4u);
    EXPECT_EQ(SysStringByteLen(text.Get()), 8u);
    EXPECT_EQ(text.Get()[4], 0);
    EXPECT_EQ(text.ToUtf8(), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");

    // Embedded zeros are part of the text.
    const OLECHAR units[] = {u'x', 0, u'y'};
    Bstr withZero = Bstr::Adopt(SysAllocStringLen(units, 3));
    // The length comes from the stored size, not the first zero, so all 3 units count.
    EXPECT_EQ(withZero.View().size(), 3u);
}

TEST(Bstr, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // Each invalid sequence becomes U+FFFD per offending byte: the overlong C0 AF gives two, an
    // encoded surrogate gives three, and a value above U+10FFFF gives four. A sequence cut short
    // gives a single U+FFFD.
    const Case cases[] = {
        {"\x80", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xE4\xB8", u"\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a\xFF" "b", u"a\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
    // Unpaired surrogates, here a high one followed by a letter and a low one at the end, each
    // become U+FFFD, encoded as EF BF BD.
    const OLECHAR lone[] = {u'a', 0xD800, u'b', 0xDC00};
    Bstr text = Bstr::Adopt(SysAllocStringLen(lone, 4));
    EXPECT_EQ(text.ToUtf8(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(SafeArray, BoundsLocksAndElements) {
    // Three elements starting at -1, so valid indices run from -1 to 1.
    SAFEARRAYBOUND bound{3, -1};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 1, &bound);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    LONG lower = 0;
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, -1);
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);

    LONG index = 1;
    const LONG value = 77;
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
    // 2 lies past the upper bound of 1.
    index = 2;
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // The data is laid out from the lower bound, so index 1 sits at offset 1 - (-1) = 2.
    EXPECT_EQ(static_cast<LONG*>(data)[2], 77);
    // AccessData holds a lock, and a locked array cannot be destroyed.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // Unaccess released the only lock, so a further Unlock has nothing to release.
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    SAFEARRAYBOUND two[2] = {{1, 0}, {1, 0}};
    // Two-dimensional creation and a VT_EMPTY element type both give null.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);

    SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
    ASSERT_NE(empty, nullptr);
    // An empty vector's upper bound is one below its lower bound: 0 - 1 = -1.
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1);
    SafeArrayDestroy(empty);
}

TEST(SafeArray, VariantElementsAreOwned) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(array, nullptr);
    Variant text("owned");
    LONG index = 0;
    // The array stores its own copy of the VARIANT, so text and the array free their strings
    // separately.
    EXPECT_EQ(SafeArrayPutElement(array, &index, &text), S_OK);
    Variant out;
    // GetElement copies again, so out gets a BSTR distinct from text's.
    EXPECT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(Utf8FromBstr(out.bstrVal), "owned");
    EXPECT_NE(out.bstrVal, text.bstrVal);
    // Destroy frees the VARIANT copies the array owns.
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

}  // namespace
}  // namespace kelm::com
