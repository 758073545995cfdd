/*
 * Checks that TestControl refuses IDispatch and persistence calls from a thread other than the one
 * that created it, returning RPC_E_WRONG_THREAD. The creating thread must still be able to call it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/com/TestControl.h"

namespace kelm::com {
namespace {

TEST(OleControlThreads, CallsFromAnotherThreadAreRefused) {
    ComPtr<testing::TestControl> control = MakeCom<testing::TestControl>();
    HRESULT invoke = S_OK;
    HRESULT persist = S_OK;
    HRESULT names = S_OK;
    std::thread other([&] {
        Variant result;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        invoke = control->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        persist = control->InitNew();
        std::u16string name = u"Value";
        LPOLESTR raw[] = {name.data()};
        DISPID id = 0;
        names = control->GetIDsOfNames(IID_NULL, raw, 1, 0, &id);
    });
    // join orders the worker's writes before the checks below, so plain HRESULT variables are
    // enough.
    other.join();
    EXPECT_EQ(invoke, RPC_E_WRONG_THREAD);
    EXPECT_EQ(persist, RPC_E_WRONG_THREAD);
    EXPECT_EQ(names, RPC_E_WRONG_THREAD);
    Variant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(control->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
}

}  // namespace
}  // namespace kelm::com
