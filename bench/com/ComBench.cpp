// The cost of reaching a member through IDispatch::Invoke beside calling it
// directly: a property get and a two-argument method call.
#include <benchmark/benchmark.h>

#include "tests/platform/com/TestAutomationObject.h"

namespace {

using kelm::com::testing::TestAutomationObject;
using namespace kelm::com;

// Each iteration reads the zoom property through Invoke by its dispatch id, with empty DISPPARAMS
// and no named arguments, and reads the result as a float; the object and its dispatch pointer are
// made once, outside the timed loop.
void PropertyGetInvoke(benchmark::State& state) {
    ComPtr<TestAutomationObject> object = MakeCom<TestAutomationObject>();
    IDispatch* dispatch = object.Get();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (auto _ : state) {
        VARIANT result;
        dispatch->Invoke(TestAutomationObject::kZoom, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                         nullptr);
        benchmark::DoNotOptimize(result.fltVal);
    }
}
BENCHMARK(PropertyGetInvoke);

void PropertyGetDirect(benchmark::State& state) {
    ComPtr<TestAutomationObject> object = MakeCom<TestAutomationObject>();
    TestAutomationObject* direct = object.Get();
    for (auto _ : state) {
        // Passing the pointer through DoNotOptimize each time keeps the compiler from inlining the
        // getter's value once and hoisting it out of the loop, so the direct call is paid on every
        // iteration.
        benchmark::DoNotOptimize(direct);
        benchmark::DoNotOptimize(direct->GetZoom());
    }
}
BENCHMARK(PropertyGetDirect);

void MethodInvoke(benchmark::State& state) {
    ComPtr<TestAutomationObject> object = MakeCom<TestAutomationObject>();
    IDispatch* dispatch = object.Get();
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // Invoke takes positional arguments in reverse order, so args[0] is the second parameter (4)
    // and args[1] the first (3.0), matching the direct Add(3, 4) below.
    args[0].vt = VT_I4;
    args[0].lVal = 4;
    // A script's numbers arrive as doubles: converted to the declared I4.
    args[1].vt = VT_R8;
    args[1].dblVal = 3.0;
    // Two positional arguments, no named ones; the same DISPPARAMS is reused each iteration, since
    // Invoke does not change the by-value arguments.
    DISPPARAMS params{args, nullptr, 2, 0};
    for (auto _ : state) {
        VARIANT result;
        dispatch->Invoke(TestAutomationObject::kAdd, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }
}
BENCHMARK(MethodInvoke);

void MethodDirect(benchmark::State& state) {
    ComPtr<TestAutomationObject> object = MakeCom<TestAutomationObject>();
    TestAutomationObject* direct = object.Get();
    LONG a = 3;
    LONG b = 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(direct);
        // Hiding a (and the pointer) from the optimizer stops Add(3, 4) from being folded to a
        // constant.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(direct->Add(a, b));
    }
}
BENCHMARK(MethodDirect);

}  // namespace
