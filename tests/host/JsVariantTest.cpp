/*
 * Checks ReadVariant and PushVariant, which carry values between a Duktape heap and COM VARIANTs,
 * against a fresh heap for each test. Read evaluates an expression and converts the value on top
 * of the stack. Seen pushes a variant, stores it as the global v and lets the script describe it,
 * so each case compares the script's own view. Both pop what they leave, so the stack stays
 * balanced from case to case.
 */
#include <gtest/gtest.h>

#include <duktape.h>

#include <string>
#include <vector>

#include "host/JsVariant.h"
#include "platform/com/SafeArray.h"

namespace kelm::host {
namespace {

using namespace com;

class JsVariant : public ::testing::Test {
protected:
    void SetUp() override { m_ctx = duk_create_heap_default(); }
    void TearDown() override { duk_destroy_heap(m_ctx); }

    // Evaluates the expression and reads its value as a variant.
    bool Read(const std::string& expression, Variant* out, std::string* error) {
        // Parentheses make the text an expression, so "function () {}" is a function value rather
        // than a declaration.
        EXPECT_EQ(duk_peval_string(m_ctx, ("(" + expression + ")").c_str()), 0) << expression;
        const bool ok = ReadVariant(m_ctx, -1, out, error);
        duk_pop(m_ctx);
        return ok;
    }
    // Pushes the variant and describes it as the script sees it.
    std::string Seen(const VARIANT& value) {
        std::string error;
        if (!PushVariant(m_ctx, value, &error)) return "error: " + error;
        duk_put_global_string(m_ctx, "v");
        // typeof null is "object", which is why a VT_NULL is expected as "object null"; a
        // Uint8Array is listed by its bytes.
        duk_peval_string(m_ctx,
                         "(v instanceof Uint8Array ? 'Uint8Array ' + Array.prototype.join.call(v, ',') :"
                         " typeof v + ' ' + String(v))");
        std::string seen = duk_get_string(m_ctx, -1);
        duk_pop(m_ctx);
        return seen;
    }

    duk_context* m_ctx = nullptr;
};

TEST_F(JsVariant, ScriptValuesBecomeTheirVariants) {
    struct Case {
        const char* expression;
        VARTYPE vt;
    };
    // Every script number, whole or not, is expected as VT_R8; undefined maps to VT_EMPTY and null
    // to VT_NULL.
    const Case cases[] = {
        {"1.5", VT_R8},       {"-7", VT_R8},     {"true", VT_BOOL},       {"false", VT_BOOL},
        {"'text'", VT_BSTR},  {"''", VT_BSTR},   {"undefined", VT_EMPTY}, {"null", VT_NULL},
        {"new Uint8Array([1, 2, 255])", VT_ARRAY | VT_UI1},
    };
    for (const Case& c : cases) {
        Variant value;
        std::string error;
        ASSERT_TRUE(Read(c.expression, &value, &error)) << c.expression << ": " << error;
        EXPECT_EQ(value.vt, c.vt) << c.expression;
    }
    Variant number;
    std::string error;
    ASSERT_TRUE(Read("1.5", &number, &error));
    EXPECT_EQ(number.dblVal, 1.5);
    Variant yes;
    ASSERT_TRUE(Read("true", &yes, &error));
    EXPECT_EQ(yes.boolVal, VARIANT_TRUE);

    Variant bytes;
    ASSERT_TRUE(Read("new Uint8Array([1, 2, 255])", &bytes, &error));
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(bytes.parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, 2);
    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes.parray, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(std::vector<BYTE>(data, data + 3), (std::vector<BYTE>{1, 2, 255}));
    SafeArrayUnaccessData(bytes.parray);
}

TEST_F(JsVariant, ValuesWithoutAVariantAreRefused) {
    for (const char* expression : {"({a: 1})", "[1, 2]", "function () {}", "Symbol('s')"}) {
        Variant value(LONG{5});
        std::string error;
        EXPECT_FALSE(Read(expression, &value, &error)) << expression;
        EXPECT_FALSE(error.empty());
        // A refused value leaves the output variant as it was: the LONG 5 set before the call.
        EXPECT_EQ(value.vt, VT_I4) << "left as it was";
    }
}

TEST_F(JsVariant, VariantsReachTheScriptAsNumbersBooleansStringsAndBytes) {
    Variant byRefTarget(LONG{42});
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_I4 | VT_BYREF;
    // A by-reference VT_I4 that points at another variant's lVal; the script should see the value
    // it points to, 42.
    byRef.plVal = &byRefTarget.lVal;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 2);
    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    data[0] = 7;
    data[1] = 200;
    SafeArrayUnaccessData(array);
    Variant bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = array;
    Variant empty;
    Variant null;
    null.vt = VT_NULL;

    struct Case {
        Variant value;
        const char* seen;
    };
    const Case cases[] = {
        {Variant(SHORT{-3}), "number -3"},
        {Variant(LONG{100000}), "number 100000"},
        {Variant(ULONG{4000000000u}), "number 4000000000"},
        {Variant(FLOAT{0.25f}), "number 0.25"},
        {Variant(DOUBLE{-1.5}), "number -1.5"},
        {Variant(true), "boolean true"},
        {Variant(false), "boolean false"},
        {Variant(std::string_view("KELM 笔")), "string KELM 笔"},
        {empty, "undefined undefined"},
        {null, "object null"},
        {bytes, "Uint8Array 7,200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Seen(c.value), c.seen) << "vt " << c.value.vt;
    }
    EXPECT_EQ(Seen(byRef), "number 42");
    Variant ints;
    ints.vt = VT_ARRAY | VT_I4;
    ints.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    // Only arrays of bytes are pushed; an array of VT_I4 makes Seen return its "error:" text.
    EXPECT_EQ(Seen(ints).substr(0, 6), "error:");
}

TEST_F(JsVariant, TextKeepsCharactersBeyondTheBasicPlaneBothWays) {
    // U+1D11E lies outside the Basic Multilingual Plane and takes a surrogate pair, so the string
    // is 8 UTF-16 units: 1 + 1 + 2 + 1 + 3.
    const std::u16string text = u"永 \U0001D11E end";
    Variant value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    std::string error;
    ASSERT_TRUE(PushVariant(m_ctx, value, &error));
    duk_put_global_string(m_ctx, "s");
    ASSERT_EQ(duk_peval_string(m_ctx, "s.length"), 0);
    // The script's length counts UTF-16 units, so it matches text.size() only if the pair arrived
    // as two units.
    EXPECT_EQ(duk_get_int(m_ctx, -1), static_cast<int>(text.size()));
    duk_pop(m_ctx);
    Variant back;
    ASSERT_TRUE(Read("s", &back, &error));
    EXPECT_EQ(BstrView(back.bstrVal), text);
}

TEST(HResultText, IsEightHexDigits) {
    // Zero-padded to eight hex digits after 0x, so S_OK is all zeros.
    EXPECT_EQ(HResultText(static_cast<HRESULT>(0x80020005)), "0x80020005");
    EXPECT_EQ(HResultText(S_OK), "0x00000000");
}

}  // namespace
}  // namespace kelm::host
