/*
 * Exercises the IDispatch that TestAutomationObject builds from one member table. It covers name
 * lookup, property get and put with coercion, argument counting and type checks, by-reference
 * write-back, error reporting, the type information derived from the same table, and
 * QueryInterface for the dispinterface id. InvokeInto plays the host: it reverses the caller's
 * arguments into rgvarg and, for puts, adds DISPID_PROPERTYPUT as the one named argument. Call
 * collects the result, the exception information and the failing argument index of each Invoke.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/TypeInfo.h"
#include "tests/platform/com/TestAutomationObject.h"

namespace kelm::com {
namespace {

using testing::TestAutomationObject;

// Calls as a host does: arguments given in natural order, passed reversed.
struct Call {
    HRESULT hr = S_OK;
    Variant result;
    // Starts at 0xFFFF, so a reported index of 0 differs from an untouched field.
    UINT argErr = 0xFFFF;
    EXCEPINFO excep{};
    // Frees the strings that Invoke may have placed in the exception information.
    ~Call() { ClearExcepInfo(&excep); }
};

void InvokeInto(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args, Call* call,
                bool namedPut = false) {
    // Invoke takes arguments last first, so {a, b, c} becomes rgvarg[0] = c, rgvarg[1] = b,
    // rgvarg[2] = a; the VARIANT structs are copied bitwise and their contents still belong to the
    // caller.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put must name its value with DISPID_PROPERTYPUT; without it the put is refused,
    // as PutRefusalsAndCounts shows.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), namedPut ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), namedPut ? 1u : 0u};
    call->hr = object->Invoke(id, IID_NULL, 0, flags, &params, &call->result, &call->excep, &call->argErr);
}

VARIANT Of(VARTYPE vt, LONGLONG bits) {
    // Writing llVal fills the 64-bit value member, so I4, R8 and the by-reference setups start
    // from zeroed bits before storing their own member.
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = bits;
    return v;
}
VARIANT I4(LONG x) {
    VARIANT v = Of(VT_I4, 0);
    v.lVal = x;
    return v;
}
VARIANT R8(DOUBLE x) {
    VARIANT v = Of(VT_R8, 0);
    v.dblVal = x;
    return v;
}

class DispatchMapTest : public ::testing::Test {
protected:
    ComPtr<TestAutomationObject> object = MakeCom<TestAutomationObject>();
    IDispatch* dispatch() { return object.Get(); }
};

TEST_F(DispatchMapTest, NamesAreFoundWithoutCaseWithTheirParameters) {
    // After the member name, the other names are looked up as that member's parameters, and their
    // ids are parameter positions: VALUE is position 2 and text is position 0.
    std::u16string names[] = {u"jOiN", u"VALUE", u"text", u"nothing"};
    LPOLESTR raw[] = {names[0].data(), names[1].data(), names[2].data(), names[3].data()};
    DISPID ids[4];
    // One unknown name fails the whole call with DISP_E_UNKNOWNNAME, yet the names that were found
    // still get their ids and the unknown one gets DISPID_UNKNOWN.
    EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, raw, 4, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], TestAutomationObject::kJoin);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);

    std::u16string unknown = u"Jo1n";
    LPOLESTR one[] = {unknown.data()};
    // A single name that matches no member fails the same way.
    EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, one, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    // A riid other than IID_NULL gives DISP_E_UNKNOWNINTERFACE.
    EXPECT_EQ(dispatch()->GetIDsOfNames(IID_IUnknown, one, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchMapTest, PropertiesGetAndPutWithCoercion) {
    Call put;
    // The double 2.5 is put into Mode, which the get below reports as VT_I2; rounding half to even
    // turns 2.5 into 2, as it would turn 3.5 into 4.
    InvokeInto(dispatch(), TestAutomationObject::kMode, DISPATCH_PROPERTYPUT, {R8(2.5)}, &put, true);
    EXPECT_EQ(put.hr, S_OK);
    EXPECT_EQ(object->GetMode(), 2);  // half to even

    Call get;
    InvokeInto(dispatch(), TestAutomationObject::kMode, DISPATCH_PROPERTYGET, {}, &get);
    EXPECT_EQ(get.hr, S_OK);
    EXPECT_EQ(get.result.vt, VT_I2);
    EXPECT_EQ(get.result.iVal, 2);

    // A script reads a property as a method call with a result.
    Call methodGet;
    InvokeInto(dispatch(), TestAutomationObject::kVisible, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &methodGet);
    EXPECT_EQ(methodGet.result.vt, VT_BOOL);
    EXPECT_EQ(methodGet.result.boolVal, VARIANT_TRUE);

    // The caption goes in as UTF-8, travels as a BSTR, and must come back with the accented
    // character intact.
    Variant text("héllo");
    Call putText;
    InvokeInto(dispatch(), TestAutomationObject::kCaption, DISPATCH_PROPERTYPUT, {text}, &putText, true);
    EXPECT_EQ(putText.hr, S_OK);
    EXPECT_EQ(object->GetCaption(), "héllo");
    Call getText;
    InvokeInto(dispatch(), TestAutomationObject::kCaption, DISPATCH_PROPERTYGET, {}, &getText);
    ASSERT_EQ(getText.result.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(getText.result.bstrVal), "héllo");
}

TEST_F(DispatchMapTest, PutRefusalsAndCounts) {
    struct Case {
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        bool named;
        HRESULT expected;
    };
    // Each row is one refusal: a read-only property, a put without the named DISPID_PROPERTYPUT, a
    // put or get with the wrong count, a method with the wrong count, a method reached as a
    // property, an unknown dispid and no call flags.
    const Case cases[] = {
        {TestAutomationObject::kId, DISPATCH_PROPERTYPUT, {I4(1)}, true, CTL_E_SETNOTSUPPORTED},
        {TestAutomationObject::kMode, DISPATCH_PROPERTYPUT, {I4(1)}, false, DISP_E_PARAMNOTOPTIONAL},
        {TestAutomationObject::kMode, DISPATCH_PROPERTYPUT, {}, false, DISP_E_BADPARAMCOUNT},
        {TestAutomationObject::kMode, DISPATCH_PROPERTYGET, {I4(1)}, false, DISP_E_BADPARAMCOUNT},
        {TestAutomationObject::kAdd, DISPATCH_METHOD, {I4(1)}, false, DISP_E_BADPARAMCOUNT},
        {TestAutomationObject::kAdd, DISPATCH_PROPERTYGET, {I4(1), I4(2)}, false, DISP_E_MEMBERNOTFOUND},
        {TestAutomationObject::kAdd, DISPATCH_PROPERTYPUT, {I4(1)}, true, DISP_E_MEMBERNOTFOUND},
        {999, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND},
        {TestAutomationObject::kMode, 0, {}, false, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases) {
        Call call;
        InvokeInto(dispatch(), c.id, c.flags, c.args, &call, c.named);
        EXPECT_EQ(call.hr, c.expected) << "dispid " << c.id << " flags " << c.flags;
    }
    // None of the refused calls reached a setter.
    EXPECT_EQ(object->Sets(), 0);
}

TEST_F(DispatchMapTest, ArgumentsArriveInDeclaredOrderWithTypeChecks) {
    Call join;
    // The string "7" is converted for the second parameter, and the integer 3 comes out with six
    // decimals in the joined result.
    InvokeInto(dispatch(), TestAutomationObject::kJoin, DISPATCH_METHOD, {Variant("a"), Variant("7"), I4(3)}, &join);
    ASSERT_EQ(join.hr, S_OK);
    EXPECT_EQ(Utf8FromBstr(join.result.bstrVal), "a|7|3.000000");

    // The second argument (index 1 in the caller's order) sits at rgvarg[1] of three.
    Call bad;
    InvokeInto(dispatch(), TestAutomationObject::kJoin, DISPATCH_METHOD, {Variant("a"), Variant("x"), I4(3)}, &bad);
    EXPECT_EQ(bad.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad.argErr, 1u);

    Call overflow;
    // 70000 does not fit the second parameter's type, which is reported as DISP_E_OVERFLOW at the
    // same index.
    InvokeInto(dispatch(), TestAutomationObject::kJoin, DISPATCH_METHOD, {I4(1), I4(70000), I4(3)}, &overflow);
    EXPECT_EQ(overflow.hr, DISP_E_OVERFLOW);
    EXPECT_EQ(overflow.argErr, 1u);

    // A VT_ERROR holding DISP_E_PARAMNOTFOUND is how a host marks an omitted argument; Add's first
    // parameter is required, and as the first of two arguments it sits at rgvarg[1].
    VARIANT missing = Of(VT_ERROR, 0);
    missing.scode = DISP_E_PARAMNOTFOUND;
    Call absent;
    InvokeInto(dispatch(), TestAutomationObject::kAdd, DISPATCH_METHOD, {missing, I4(2)}, &absent);
    EXPECT_EQ(absent.hr, DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(absent.argErr, 1u);
}

TEST_F(DispatchMapTest, ByReferenceArgumentsAreWrittenBack) {
    LONG x = 3;
    // x is passed as VT_I4 | VT_BYREF pointing at a local, so Swap writes straight into x.
    VARIANT rx = Of(VT_I4 | VT_BYREF, 0);
    rx.plVal = &x;
    // The second through a variant by reference, holding another type.
    Variant inner(DOUBLE{9.0});
    // The value is set directly in the union after construction, so inner holds an R8 of 8.0.
    inner.dblVal = 8.0;
    VARIANT ry = Of(VT_VARIANT | VT_BYREF, 0);
    ry.pvarVal = &inner;
    Call swap;
    InvokeInto(dispatch(), TestAutomationObject::kSwap, DISPATCH_METHOD, {rx, ry}, &swap);
    ASSERT_EQ(swap.hr, S_OK);
    // The values were exchanged: 8.0 was converted into the I4 x, and inner now holds x's old 3 as
    // VT_I4.
    EXPECT_EQ(x, 8);
    ASSERT_EQ(inner.vt, VT_I4);
    EXPECT_EQ(inner.lVal, 3);

    // A value where a reference is declared cannot be written back.
    Call byValue;
    // The first of two arguments sits at rgvarg[1], hence argErr 1.
    InvokeInto(dispatch(), TestAutomationObject::kSwap, DISPATCH_METHOD, {I4(1), I4(2)}, &byValue);
    EXPECT_EQ(byValue.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(byValue.argErr, 1u);

    // An out-only parameter ignores what the caller's variant held.
    Variant counter("junk");
    VARIANT rc = Of(VT_VARIANT | VT_BYREF, 0);
    rc.pvarVal = &counter;
    Call touch;
    InvokeInto(dispatch(), TestAutomationObject::kTouch, DISPATCH_METHOD, {rc}, &touch);
    ASSERT_EQ(touch.hr, S_OK);
    ASSERT_EQ(counter.vt, VT_I4);
    EXPECT_EQ(counter.lVal, 1);

    FLOAT f = 1.25f;
    VARIANT rf = Of(VT_R4 | VT_BYREF, 0);
    rf.pfltVal = &f;
    Call scale;
    // The R4 is read and written back in place through pfltVal.
    InvokeInto(dispatch(), TestAutomationObject::kScale, DISPATCH_METHOD, {rf}, &scale);
    EXPECT_EQ(f, 2.5f);
}

TEST_F(DispatchMapTest, VariantParametersPassThrough) {
    Variant out;
    VARIANT ro = Of(VT_VARIANT | VT_BYREF, 0);
    ro.pvarVal = &out;
    Call produce;
    // Produce fills the by-reference variant with a byte array whose upper bound is 4 for a
    // requested 5, and returns true.
    InvokeInto(dispatch(), TestAutomationObject::kProduce, DISPATCH_METHOD, {I4(5), ro}, &produce);
    ASSERT_EQ(produce.hr, S_OK);
    EXPECT_EQ(produce.result.boolVal, VARIANT_TRUE);
    ASSERT_EQ(out.vt, VT_ARRAY | VT_UI1);
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(out.parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, 4);

    Call isArray;
    // The same array passed by value in a VARIANT parameter is recognised, while a string is not.
    InvokeInto(dispatch(), TestAutomationObject::kIsByteArray, DISPATCH_METHOD, {out}, &isArray);
    EXPECT_EQ(isArray.result.boolVal, VARIANT_TRUE);
    Call notArray;
    InvokeInto(dispatch(), TestAutomationObject::kIsByteArray, DISPATCH_METHOD, {Variant("x")}, &notArray);
    EXPECT_EQ(notArray.result.boolVal, VARIANT_FALSE);
}

TEST_F(DispatchMapTest, ExceptionsBecomeResults) {
    Call plain;
    // Argument 0 yields DISP_E_EXCEPTION with EXCEPINFO filled: E_FAIL, a description, and the
    // dispinterface name as source.
    InvokeInto(dispatch(), TestAutomationObject::kFail, DISPATCH_METHOD, {I4(0)}, &plain);
    EXPECT_EQ(plain.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(plain.excep.scode, E_FAIL);
    EXPECT_EQ(Utf8FromBstr(plain.excep.bstrDescription), "member failed");
    EXPECT_EQ(Utf8FromBstr(plain.excep.bstrSource), "_DTestAutomation");

    Call memory;
    InvokeInto(dispatch(), TestAutomationObject::kFail, DISPATCH_METHOD, {I4(1)}, &memory);
    // Argument 1 returns E_OUTOFMEMORY directly, with no EXCEPINFO wrapping.
    EXPECT_EQ(memory.hr, E_OUTOFMEMORY);

    Call raised;
    InvokeInto(dispatch(), TestAutomationObject::kFail, DISPATCH_METHOD, {I4(2)}, &raised);
    // Argument 2 is also wrapped, carrying CTL_E_SETNOTSUPPORTED as its scode.
    EXPECT_EQ(raised.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(raised.excep.scode, CTL_E_SETNOTSUPPORTED);
}

TEST_F(DispatchMapTest, TypeInformationComesFromTheSameTable) {
    UINT count = 0;
    EXPECT_EQ(dispatch()->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch()->GetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, TestAutomationObject::kDispIid);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // The table yields six variable descriptions and eight function descriptions.
    EXPECT_EQ(attr->cVars, 6);
    EXPECT_EQ(attr->cFuncs, 8);

    // Every member the type information names is reached by Invoke's table.
    const MemberTable& table = TestAutomationObject::Map().Table();
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        // Each function's memid must be found in the member table with the same number of
        // parameters.
        const int index = table.IndexOfDispid(f->memid);
        ASSERT_GE(index, 0);
        EXPECT_EQ(static_cast<std::size_t>(f->cParams), table.Members()[index].params.size());
    }

    // Swap's x: an I4 by reference, in and out.
    FUNCDESC* swap = nullptr;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        if (f->memid == TestAutomationObject::kSwap) swap = f;
    }
    ASSERT_NE(swap, nullptr);
    // A by-reference I4 parameter is described as VT_PTR to VT_I4, with both in and out flags.
    EXPECT_EQ(swap->lprgelemdescParam[0].tdesc.vt, VT_PTR);
    EXPECT_EQ(swap->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_I4);
    EXPECT_EQ(swap->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);

    BSTR names[4] = {};
    UINT got = 0;
    ASSERT_EQ(info->GetNames(TestAutomationObject::kProduce, names, 4, &got), S_OK);
    // GetNames returns the member name first, then its two parameter names.
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(Utf8FromBstr(names[0]), "Produce");
    EXPECT_EQ(Utf8FromBstr(names[2]), "bytes");
    for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);

    FUNCDESC* produce = nullptr;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        if (f->memid == TestAutomationObject::kProduce) produce = f;
    }
    // Produce's second parameter is out only, and its return type is VT_BOOL.
    EXPECT_EQ(produce->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FOUT);
    EXPECT_EQ(produce->elemdescFunc.tdesc.vt, VT_BOOL);

    VARDESC* id = nullptr;
    for (UINT i = 0; i < attr->cVars; ++i) {
        VARDESC* v = nullptr;
        info->GetVarDesc(i, &v);
        if (v->memid == TestAutomationObject::kId) id = v;
    }
    ASSERT_NE(id, nullptr);
    // Id is a read-only I4 variable, matching the CTL_E_SETNOTSUPPORTED refusal of a put.
    EXPECT_EQ(id->wVarFlags, VARFLAG_FREADONLY);
    EXPECT_EQ(id->elemdescVar.tdesc.vt, VT_I4);

    BSTR doc = nullptr;
    BSTR name = nullptr;
    // The name and help string come from the table; the help context and help file are not
    // requested.
    EXPECT_EQ(info->GetDocumentation(TestAutomationObject::kMode, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Utf8FromBstr(name), "Mode");
    EXPECT_EQ(Utf8FromBstr(doc), "the mode");
    SysFreeString(name);
    SysFreeString(doc);
}

TEST_F(DispatchMapTest, TheDispinterfaceIdAnswersWithTheDispatch) {
    ComPtr<IDispatch> viaIid;
    // The dispinterface IID returns the same IDispatch pointer, not a separate object.
    EXPECT_EQ(object->QueryInterface(TestAutomationObject::kDispIid, viaIid.ReleaseAndGetVoidAddressOf()), S_OK);
    EXPECT_EQ(viaIid.Get(), dispatch());
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, unknown.ReleaseAndGetVoidAddressOf()), S_OK);
    ComPtr<IDispatch> other;
    // An interface the object lacks gives E_NOINTERFACE and sets the out pointer to null.
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, other.ReleaseAndGetVoidAddressOf()), E_NOINTERFACE);
    EXPECT_EQ(other.Get(), nullptr);
}

}  // namespace
}  // namespace kelm::com
