/*
 * Runs a script in a Duktape heap that has a global print and a host object, and passes the hosted
 * controls' events to the handlers the script registered. Create builds the pen queue and the
 * heap, stores the host pointer in the global stash so every native function finds it through
 * From, and installs the globals. CreateFirstControl then binds the global control, and RunFile or
 * RunText compiles and calls the script. Controls are listed as weak pointers in rising serial
 * order, and the newest live one is the one host.pen and host.snapshot use. host.exit throws one
 * shared stash object that callers recognise by identity, so it ends the script without an error
 * report. Every other failure sets m_failed, which ExitCode folds into the result.
 */
#include "host/ScriptHost.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>

#include "control/KELMPenControlIds.h"
#include "host/DispatchObject.h"
#include "host/HostWatch.h"
#include "host/HostWindow.h"
#include "host/HostedControl.h"
#include "host/JsVariant.h"
#include "host/PenQueue.h"
#include "host/PenStroke.h"
#include "host/ScriptFailure.h"
#include "platform/io/SafeSave.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Codecs.h"
#include "platform/io/RegularFile.h"
#include "platform/win/MessagePump.h"

namespace kelm::host {

using namespace com;
using std::chrono::milliseconds;

namespace {

// Keys of the global stash, which script code cannot reach: the host pointer, the handler arrays
// by event name, and the object thrown by host.exit.
constexpr const char* kHostKey = DUK_HIDDEN_SYMBOL("host");
constexpr const char* kHandlersKey = DUK_HIDDEN_SYMBOL("handlers");
constexpr const char* kExitKey = DUK_HIDDEN_SYMBOL("exit");
// Scripts are read whole; anything larger is not a script.
constexpr std::uintmax_t kMaxScriptBytes = 64u << 20;
// One day in milliseconds (86,400,000), the longest host.pump or host.wait may run.
constexpr double kMaxPumpMs = 24.0 * 3600.0 * 1000.0;

// The engine cannot go on after a fatal error, so the process is ended here rather than returning
// into it.
void FatalHandler(void*, const char* message) {
    std::fprintf(stderr, "kelmpen-host: script engine failure: %s\n", message != nullptr ? message : "");
    std::fflush(stderr);
    std::abort();
}

// Builds a failure with no hresult; a default ScriptFailure, with code DUK_ERR_NONE, means no
// failure.
ScriptFailure Fail(duk_errcode_t code, std::string message) {
    ScriptFailure failure;
    failure.code = code;
    failure.message = std::move(message);
    return failure;
}

// Reads an integer option in [low, high]; `fallback` when absent.
bool ReadInteger(duk_context* ctx, duk_idx_t index, double low, double high, double fallback, double* out) {
    if (duk_is_undefined(ctx, index)) {
        *out = fallback;
        return true;
    }
    if (!duk_is_number(ctx, index)) return false;
    const double value = duk_get_number(ctx, index);
    // The negated range test also refuses NaN, and the floor test refuses fractions: 3.0 passes,
    // 2.5 does not, and an infinity fails the range.
    if (!(value >= low && value <= high) || std::floor(value) != value) return false;
    *out = value;
    return true;
}

// host.pen's arguments, read by a protected call: an element or option may be
// a getter, script code that can throw, and the engine unwinds past C++
// frames without their destructors. What it reads goes to a buffer of the
// engine's (four doubles a point) left on the stack.
struct PenArguments {
    // Which check failed. The message strings are built later, outside the protected call, from
    // the problem together with count or badPoint.
    enum Problem { kNone, kNotAnArray, kTooMany, kBadPoint, kBadCursor, kBadOptions };
    Problem problem = kNone;
    duk_size_t count = 0;
    duk_size_t badPoint = 0;
    // A double, so the whole range check runs through ReadInteger before Pen narrows it to int.
    double cursor = 1;
    bool fast = false;
};

// Returns 0 with problem set, or 1 with the buffer as its only result. A getter that throws ends
// the protected call instead, and Pen throws that error on.
duk_ret_t ReadPenArguments(duk_context* ctx, void* data) {
    PenArguments& out = *static_cast<PenArguments*>(data);
    // A protected call shares its caller's stack: the two arguments are on top.
    const duk_idx_t points = duk_get_top(ctx) - 2;
    const duk_idx_t options = points + 1;
    if (!duk_is_array(ctx, points)) {
        out.problem = PenArguments::kNotAnArray;
        return 0;
    }
    // Read once, before any element is read; the buffer is sized from this count.
    out.count = duk_get_length(ctx, points);
    if (out.count > kMaxPenPoints) {
        out.problem = PenArguments::kTooMany;
        return 0;
    }
    // Eight-byte doubles, four a point: 1,000,000 points take 32,000,000 bytes. An empty array
    // gets an empty buffer and is not refused here.
    auto* values = static_cast<double*>(duk_push_fixed_buffer(ctx, out.count * 4 * sizeof(double)));
    const duk_idx_t buffer = duk_get_top_index(ctx);
    for (duk_size_t i = 0; i < out.count; ++i) {
        duk_get_prop_index(ctx, points, static_cast<duk_uarridx_t>(i));
        // A point is accepted only as an array of exactly four numbers. The inner loop stops at
        // the first element that is not a number, and that point is then refused.
        bool ok = duk_is_array(ctx, -1) && duk_get_length(ctx, -1) == 4;
        for (duk_uarridx_t k = 0; ok && k < 4; ++k) {
            duk_get_prop_index(ctx, -1, k);
            ok = duk_is_number(ctx, -1) != 0;
            values[i * 4 + k] = duk_get_number(ctx, -1);
            duk_pop(ctx);
        }
        // Pops the point, so the next element is read from the same stack depth.
        duk_pop(ctx);
        if (!ok) {
            out.problem = PenArguments::kBadPoint;
            out.badPoint = i;
            return 0;
        }
    }
    // An object supplies cursor and fast, and undefined keeps their defaults; any other value is
    // refused.
    if (duk_is_object(ctx, options)) {
        duk_get_prop_string(ctx, options, "cursor");
        // An absent cursor gives 1; it must be an integer from 1 to INT32_MAX, so Pen's cast to
        // int keeps its value.
        if (!ReadInteger(ctx, -1, 1, std::numeric_limits<std::int32_t>::max(), 1, &out.cursor)) {
            out.problem = PenArguments::kBadCursor;
            return 0;
        }
        duk_pop(ctx);
        duk_get_prop_string(ctx, options, "fast");
        // Any truthy value turns fast on: "yes" does and 0 does not.
        out.fast = duk_to_boolean(ctx, -1) != 0;
        duk_pop(ctx);
    } else if (!duk_is_undefined(ctx, options)) {
        out.problem = PenArguments::kBadOptions;
        return 0;
    }
    // Duplicates the buffer to the top, so it is the value the protected call hands back to Pen.
    duk_dup(ctx, buffer);
    return 1;
}

// Maps each problem to its error kind and message; kNone gives a default failure, which reports
// Failed() as false.
ScriptFailure PenArgumentsFailure(const PenArguments& arguments) {
    switch (arguments.problem) {
        case PenArguments::kNotAnArray:
            return Fail(DUK_ERR_TYPE_ERROR, "host.pen: points must be an array of [x, y, pressure, dtMs]");
        case PenArguments::kTooMany:
            return Fail(DUK_ERR_RANGE_ERROR, "host.pen: a stroke has at most " + std::to_string(kMaxPenPoints) +
                                                 " points");
        case PenArguments::kBadPoint:
            return Fail(DUK_ERR_TYPE_ERROR, "host.pen: point " + std::to_string(arguments.badPoint) +
                                                " is not [x, y, pressure, dtMs] of numbers");
        case PenArguments::kBadCursor:
            return Fail(DUK_ERR_TYPE_ERROR, "host.pen: options.cursor must be a positive integer");
        case PenArguments::kBadOptions:
            return Fail(DUK_ERR_TYPE_ERROR, "host.pen: options must be an object");
        case PenArguments::kNone:
            break;
    }
    return {};
}

// Pushes the thrown value's fileName and lineNumber (undefined where it has
// none); protected, since a thrown object's getters are script code too.
duk_ret_t ReadErrorPlace(duk_context* ctx, void*) {
    // The thrown value is the only argument, so it is on top. When it is not an object, 0 is
    // returned and the caller's two results are both undefined.
    const duk_idx_t error = duk_get_top_index(ctx);
    if (!duk_is_object(ctx, error)) return 0;
    duk_get_prop_string(ctx, error, "fileName");
    duk_get_prop_string(ctx, error, "lineNumber");
    return 2;
}

}  // namespace

// Passed as the void pointer of the protected call in OnEvent, so the deliver function needs no
// captures. lost carries a C++ failure out of that call without throwing it through the engine.
struct ScriptHost::EventCall {
    ScriptHost* host;
    const char* name;  // the event's
    std::vector<Variant>* args;
    // Why the event was lost to the script, when it was.
    const char* lost = nullptr;
};

// The order matters: the pen queue comes first, then the heap, then the globals, and the size
// handler is hooked last. Any failure returns null, and the destructor then shuts down whatever
// was built.
std::unique_ptr<ScriptHost> ScriptHost::Create(const Settings& settings) {
    std::unique_ptr<ScriptHost> host(new ScriptHost());
    host->m_settings = settings;
    ScriptHost* self = host.get();
    // A queued pen write fails outside any native call, so it cannot throw; it is printed and
    // fails the run instead.
    host->m_pen = PenQueue::Create(*settings.clock, [self](std::string_view message) {
        std::fprintf(stderr, "host.pen (queued): %.*s\n", static_cast<int>(message.size()), message.data());
        std::fflush(stderr);
        self->m_failed = true;
    });
    if (host->m_pen == nullptr) return nullptr;
    host->m_ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, FatalHandler);
    if (host->m_ctx == nullptr) return nullptr;
    host->InstallGlobals();
    // Shutdown unhooks this before the heap goes, so a later resize cannot reach a host without a
    // script.
    settings.window->SetSizeHandler([self](int width, int height) { self->OnResize(width, height); });
    return host;
}

ScriptHost::~ScriptHost() { Shutdown(); }

// Can be called more than once: m_ctx is null after the first call, and the destructor calls it
// again.
void ScriptHost::Shutdown() {
    if (m_ctx == nullptr) return;
    m_settings.window->SetSizeHandler(nullptr);
    m_pen.reset();
    duk_context* ctx = m_ctx;
    // Finalizers release the controls; nothing they fire reaches the script.
    m_ctx = nullptr;
    duk_destroy_heap(ctx);
    // By now the finalizers have let the controls go; only the weak entries remain to clear.
    m_controls.clear();
}

// For example, exit(3) after a failure gives 3, exit(0) after a failure gives 1, no exit after a
// failure gives 1, and a clean run without exit gives 0.
int ScriptHost::ExitCode() const {
    // A run that failed on the way never ends as a success.
    if (m_exitRequested && (m_exitCode != 0 || !m_failed)) return m_exitCode;
    return m_failed ? 1 : 0;
}

// Every native function starts here, so InstallGlobals must have stored the pointer before any
// script runs.
ScriptHost& ScriptHost::From(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kHostKey);
    auto* host = static_cast<ScriptHost*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return *host;
}

void ScriptHost::InstallGlobals() {
    duk_context* ctx = m_ctx;
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, this);
    duk_put_prop_string(ctx, -2, kHostKey);
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, kHandlersKey);
    // A plain object, recognised only by identity in IsExitSignal, so host.exit is never reported
    // as an error.
    duk_push_object(ctx);  // thrown by host.exit; never an error
    duk_put_prop_string(ctx, -2, kExitKey);
    duk_pop(ctx);

    duk_push_global_object(ctx);
    duk_push_c_function(ctx, Guarded<Print>, DUK_VARARGS);
    duk_put_prop_string(ctx, -2, "print");
    duk_push_object(ctx);
    // The numbers are fixed argument counts: the engine fills missing arguments with undefined and
    // drops extra ones, so each step can read index 0 or 1 directly.
    const duk_function_list_entry functions[] = {
        {"on", Guarded<On>, 2},
        {"pen", Guarded<Pen>, 2},
        {"pump", Guarded<Pump>, 1},
        {"wait", Guarded<Wait>, 2},
        {"snapshot", Guarded<Snapshot>, 1},
        {"exit", Guarded<Exit>, 1},
        {"createControl", Guarded<CreateControl>, 0},
        {nullptr, nullptr, 0},
    };
    duk_put_function_list(ctx, -1, functions);
    // Each setting argument becomes a string, with embedded NULs kept because the length is
    // passed.
    const duk_idx_t args = duk_push_array(ctx);
    for (std::size_t i = 0; i < m_settings.args.size(); ++i) {
        duk_push_lstring(ctx, m_settings.args[i].data(), m_settings.args[i].size());
        duk_put_prop_index(ctx, args, static_cast<duk_uarridx_t>(i));
    }
    duk_put_prop_string(ctx, -2, "args");
    duk_push_boolean(ctx, m_settings.onScreen);
    duk_put_prop_string(ctx, -2, "onScreen");
    // The host object is attached to the global only once all its properties are set.
    duk_put_prop_string(ctx, -2, "host");
    duk_pop(ctx);
}

// On failure PushNewControl leaves an error object on the stack, which is popped here; the reason
// stays in message for the caller.
bool ScriptHost::CreateFirstControl(std::string* message) {
    if (!PushNewControl(message)) {
        duk_pop(m_ctx);
        return false;
    }
    duk_put_global_string(m_ctx, "control");
    return true;
}

bool ScriptHost::PushNewControl(std::string* message) {
    // Serials start at 1, rise and are never reused. The event callback captures its control's
    // serial, so the pen queue can tell which control a touch came from.
    const std::uint64_t serial = ++m_lastSerial;
    // A fresh control fills the window as it is now.
    std::unique_ptr<HostedControl> made = HostedControl::Create(
        m_settings.window->GetHandle(), m_settings.window->GetClientWidth(), m_settings.window->GetClientHeight(),
        [this, serial](DISPID id, std::vector<Variant>& args) { OnEvent(serial, id, args); }, message);
    if (made == nullptr) {
        PushFailure(m_ctx, Fail(DUK_ERR_ERROR, *message));
        return false;
    }
    // The script's dispatch object gets the shared pointer, and m_controls holds only a weak one,
    // so a control lives as long as its script object.
    std::shared_ptr<HostedControl> control(std::move(made));
    // Dead entries are dropped before the new one is appended, which keeps the list in rising
    // serial order.
    std::erase_if(m_controls, [](const Control& c) { return c.control.expired(); });
    m_controls.push_back({control, serial});
    IDispatch* dispatch = control->GetDispatch();
    PushDispatchObject(m_ctx, dispatch, std::move(control), "control");
    return true;
}

// Walks from the newest entry back and returns the first control still alive; serial is optional.
std::shared_ptr<HostedControl> ScriptHost::CurrentControl(std::uint64_t* serial) {
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        if (std::shared_ptr<HostedControl> control = it->control.lock()) {
            if (serial != nullptr) *serial = it->serial;
            return control;
        }
    }
    return nullptr;
}

void ScriptHost::OnResize(int width, int height) noexcept {
    // A watcher hears of it once it is painted (the note throws nothing).
    if (m_settings.watch != nullptr) m_settings.watch->Resized();
    // Each control fills the window: it gets its WM_SIZE, its view the new size.
    // Called from the toolkit's loop, so nothing here may allocate or throw;
    // the controls are walked by their rising serials, which stays sound
    // when what a control runs adds controls or lets them go.
    for (std::uint64_t nextSerial = 0;;) {
        // No iterator is kept across SetSize. For live serials 2, 5 and 7, the searches for at
        // least 0, 3, 6 and 8 find 2, 5, 7 and then the end, even if a control is added or removed
        // in between.
        const auto it = std::find_if(m_controls.begin(), m_controls.end(),
                                     [nextSerial](const Control& c) { return c.serial >= nextSerial; });
        if (it == m_controls.end()) return;
        nextSerial = it->serial + 1;
        // A control already let go is skipped; its entry is removed at the next PushNewControl.
        if (const std::shared_ptr<HostedControl> control = it->control.lock()) control->SetSize(width, height);
    }
}

// Each read failure becomes one line, "path: reason", on stderr, fails the run, and leaves the
// script unrun.
bool ScriptHost::RunFile(const std::string& path) {
    std::string text;
    int error = 0;
    std::string problem;
    switch (io::ReadRegularFile(path, kMaxScriptBytes, &text, nullptr, &error)) {
        case io::ReadStatus::Ok:
            break;
        case io::ReadStatus::OpenFailed:
            problem = error == ENOENT ? "no such file" : std::string("cannot read the script: ") + std::strerror(error);
            break;
        case io::ReadStatus::NotRegular: {
            // ReadRegularFile only says the path is not a regular file, so stat tells a folder
            // apart from anything else.
            struct stat info {};
            problem = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? "a folder, not a script"
                                                                                 : "not a plain file, not a script";
            break;
        }
        case io::ReadStatus::TooLarge:
            problem = "not a script (larger than " + std::to_string(kMaxScriptBytes) + " bytes)";
            break;
        case io::ReadStatus::ReadFailed:
            problem = std::string("cannot read the script: ") + std::strerror(error);
            break;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
        m_failed = true;
        return false;
    }
    return RunText(text, path);
}

// Returns true when the script ran to its end or called host.exit. A compile error or an uncaught
// throw is reported and fails the run; the stack ends where it began either way.
bool ScriptHost::RunText(const std::string& text, const std::string& name) {
    duk_context* ctx = m_ctx;
    duk_push_lstring(ctx, name.data(), name.size());
    // The pushed name is taken as the file name for error places; the compiled function, or the
    // error, takes its place.
    if (duk_pcompile_lstring_filename(ctx, 0, text.data(), text.size()) != 0) {
        ReportError(nullptr);
        duk_pop(ctx);
        m_failed = true;
        return false;
    }
    const bool ok = duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
    if (!ok && !IsExitSignal(-1)) {
        ReportError(nullptr);
        m_failed = true;
        duk_pop(ctx);
        return false;
    }
    duk_pop(ctx);
    return true;
}

bool ScriptHost::IsExitSignal(duk_idx_t index) {
    // Normalized first: pushing the stash shifts negative indices, and -1 would then name the
    // stash itself.
    const duk_idx_t value = duk_normalize_index(m_ctx, index);
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, kExitKey);
    const bool same = duk_strict_equals(m_ctx, value, -1) != 0;
    duk_pop_2(m_ctx);
    return same;
}

// Expects the error on top and leaves it there. The safe call replaces its copy with two values,
// then the message string is pushed, so fileName is at -3 and lineNumber at -2, and the final pop
// of three leaves only the error.
void ScriptHost::ReportError(const char* context) {
    duk_context* ctx = m_ctx;
    const duk_idx_t error = duk_get_top_index(ctx);
    duk_dup(ctx, error);
    const bool placed = duk_safe_call(ctx, ReadErrorPlace, nullptr, 1, 2) == DUK_EXEC_SUCCESS;
    duk_dup(ctx, error);
    const char* message = duk_safe_to_string(ctx, -1);
    std::string where;
    if (placed && duk_is_string(ctx, -3)) {
        where = duk_get_string(ctx, -3);
        const double line = duk_get_number_default(ctx, -2, -1.0);
        if (duk_is_number(ctx, -2) && line >= 0.0 && line < 1e15) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(line)).ptr;
            where += ":" + std::string(digits, end);
        }
    }
    std::fprintf(stderr, "%s%s%s%s\n", where.c_str(), where.empty() ? "" : ": ", context != nullptr ? context : "",
                 message);
    std::fflush(stderr);
    duk_pop_3(ctx);
}

// ---------------------------------------------------------------------------
// Events

void ScriptHost::OnEvent(std::uint64_t serial, DISPID id, std::vector<Variant>& args) {
    if (id == dispid::OnTouch) {
        Variant status;
        // The status is the first argument converted to a 32-bit integer; a missing or
        // unconvertible one counts as no lift.
        const bool read = !args.empty() && SUCCEEDED(VariantChangeType(&status, &args[0], 0, VT_I4));
        const bool lift = read && status.lVal == 2;
        // The pen queue hears of every touch, even when the event has no script name or the heap
        // is already gone.
        if (m_pen != nullptr) m_pen->OnTouch(serial, lift);
        if (lift && m_settings.watch != nullptr) m_settings.watch->StrokeEnded();
    }
    const char* name = EventName(id);
    // Events without a script name, and events after Shutdown, stop here.
    if (m_ctx == nullptr || name == nullptr) return;
    EventCall call{this, name, &args};
    // A C++ failure on the way stays in the call: nothing is thrown through the engine.
    const auto deliver = [](duk_context* ctx, void* data) -> duk_ret_t {
        EventCall& call = *static_cast<EventCall*>(data);
        try {
            return DispatchEvent(ctx, call);
        } catch (const std::bad_alloc&) {
            call.lost = "out of memory";
        } catch (...) {
            call.lost = "an unexpected failure";
        }
        return 0;
    };
    bool delivered = false;
    {
        const PenQueue::Handling handling(*m_pen);
        // No arguments in and one value out, the result or the thrown value, which the pop at the
        // end removes.
        delivered = duk_safe_call(m_ctx, deliver, &call, 0, 1) == DUK_EXEC_SUCCESS;
    }
    // If Shutdown ran during the handlers, the heap is gone and nothing more may touch it.
    if (m_ctx == nullptr) return;
    // An event that could not be delivered fails the run as a handler's error does.
    if (!delivered && !IsExitSignal(-1)) {
        m_failed = true;
        ReportError((std::string("in the ") + name + " handler: ").c_str());
    } else if (call.lost != nullptr) {
        m_failed = true;
        std::fprintf(stderr, "in the %s handler: %s\n", name, call.lost);
        std::fflush(stderr);
    }
    duk_pop(m_ctx);
}

// Reads the handler array for the event from the stash. With no handlers, the event is printed to
// stdout as name(arg, ...). Otherwise each handler is called in turn with freshly converted
// arguments.
duk_ret_t ScriptHost::DispatchEvent(duk_context* ctx, const EventCall& call) {
    const char* name = call.name;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kHandlersKey);
    duk_get_prop_string(ctx, -1, name);
    const duk_idx_t handlers = duk_get_top_index(ctx);
    // The count is taken once, so a handler added by host.on during this dispatch is first called
    // at the next event.
    const duk_size_t count = duk_is_array(ctx, handlers) ? duk_get_length(ctx, handlers) : 0;
    if (count == 0) {
        // Nobody listens: the host prints the event.
        duk_push_string(ctx, name);
        duk_push_string(ctx, "(");
        for (std::size_t i = 0; i < call.args->size(); ++i) {
            if (i > 0) duk_push_string(ctx, ", ");
            std::string ignored;
            // An argument that cannot be converted shows as "?", and each piece is turned into a
            // string in place.
            if (!PushVariant(ctx, (*call.args)[i], &ignored)) duk_push_string(ctx, "?");
            duk_safe_to_string(ctx, -1);
        }
        duk_push_string(ctx, ")");
        // Joins everything pushed above the handler array: with two arguments that is the name,
        // "(", the first, ", ", the second and ")", six values.
        duk_concat(ctx, duk_get_top(ctx) - handlers - 1);
        std::printf("%s\n", duk_get_string(ctx, -1));
        std::fflush(stdout);
        return 0;
    }
    for (duk_size_t h = 0; h < count; ++h) {
        duk_get_prop_index(ctx, handlers, static_cast<duk_uarridx_t>(h));
        for (const Variant& arg : *call.args) {
            std::string ignored;
            // Undefined takes the place of an argument that cannot be converted, so the later
            // arguments keep their positions.
            if (!PushVariant(ctx, arg, &ignored)) duk_push_undefined(ctx);
        }
        // A throwing handler is reported and fails the run, and the handlers after it still run.
        // An exit signal is not reported and does not stop them either; the request is kept in the
        // host.
        if (duk_pcall(ctx, static_cast<duk_idx_t>(call.args->size())) != DUK_EXEC_SUCCESS &&
            !call.host->IsExitSignal(-1)) {
            const std::string context = std::string("in the ") + name + " handler: ";
            call.host->ReportError(context.c_str());
            call.host->m_failed = true;
        }
        duk_pop(ctx);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The script's functions

bool ScriptHost::Print(duk_context* ctx) {
    // Each argument is turned into a string in place, the separator is put at index 0, and join
    // makes one line: print(1, "a") writes "1 a".
    const duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; ++i) {
        duk_safe_to_string(ctx, i);
    }
    duk_push_string(ctx, " ");
    duk_insert(ctx, 0);
    duk_join(ctx, count);
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, -1, &length);
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    duk_push_undefined(ctx);
    return true;
}

// Registers a handler for one of the four events. Handlers are called in the order they were
// added, and adding the same function twice calls it twice.
bool ScriptHost::On(duk_context* ctx) {
    ScriptFailure failure;
    DISPID id = DISPID_UNKNOWN;
    if (duk_is_string(ctx, 0)) id = EventId(duk_get_string(ctx, 0));
    if (id == DISPID_UNKNOWN) {
        failure = Fail(DUK_ERR_TYPE_ERROR,
                       "host.on: the events are OnTouch, OnTrackPlayStatusChanged, OnTrackPlayProgressChanged and "
                       "OnStrokeFinished");
    } else if (!duk_is_callable(ctx, 1)) {
        failure = Fail(DUK_ERR_TYPE_ERROR, "host.on: the handler must be a function");
    }
    if (failure.Failed()) return PushFailure(ctx, failure);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kHandlersKey);
    const char* name = EventName(id);
    // A missing name leaves undefined on the stack, which is swapped for a new array that is also
    // stored under the name.
    if (!duk_get_prop_string(ctx, -1, name)) {
        duk_pop(ctx);
        duk_push_array(ctx);
        duk_dup(ctx, -1);
        duk_put_prop_string(ctx, -3, name);
    }
    duk_dup(ctx, 1);
    // Stores at the current length, which appends the handler.
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(duk_get_length(ctx, -2)));
    duk_push_undefined(ctx);
    return true;
}

// Reads the arguments in a protected call, then writes the stroke to the current control and
// returns whether it was written. An error thrown by a getter stays on top, and returning false
// makes Guarded throw it on.
bool ScriptHost::Pen(duk_context* ctx) {
    ScriptHost& host = From(ctx);
    PenArguments arguments;
    duk_dup(ctx, 0);
    duk_dup(ctx, 1);
    if (duk_safe_call(ctx, ReadPenArguments, &arguments, 2, 1) != DUK_EXEC_SUCCESS) return false;  // thrown on
    if (arguments.problem != PenArguments::kNone) return PushFailure(ctx, PenArgumentsFailure(arguments));
    // The buffer stays on the value stack until this function returns, so the pointer stays valid
    // for the copy below.
    const auto* values = static_cast<const double*>(duk_get_buffer(ctx, -1, nullptr));
    // From here on the engine runs script code only in protected calls (the event handlers).
    ScriptFailure failure;
    bool written = false;
    {
        std::vector<PenPoint> points(arguments.count);
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i] = {values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]};
        }
        std::string message;
        std::uint64_t serial = 0;
        if (const std::shared_ptr<HostedControl> control = host.CurrentControl(&serial)) {
            written = host.m_pen->Write({control, serial}, points, static_cast<int>(arguments.cursor), arguments.fast,
                                        &message);
        } else {
            message = "there is no control to write in";
        }
        // A non-empty message fails the call even when Write returned true.
        if (!message.empty()) failure = Fail(DUK_ERR_ERROR, "host.pen: " + message);
    }
    if (failure.Failed()) return PushFailure(ctx, failure);
    // A handler run while the stroke was written may have called host.exit; the exit signal is
    // pushed and false makes Guarded throw it.
    if (host.m_exitRequested) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kExitKey);
        return false;
    }
    duk_push_boolean(ctx, written);
    return true;
}

// 0 handles only the messages already waiting; any other whole number pumps for that many
// milliseconds, up to one day. An exit asked for by a handler in the meantime is thrown on.
bool ScriptHost::Pump(duk_context* ctx) {
    ScriptHost& host = From(ctx);
    double ms = 0;
    if (!ReadInteger(ctx, 0, 0, kMaxPumpMs, 0, &ms)) {
        return PushFailure(ctx, Fail(DUK_ERR_TYPE_ERROR, "host.pump: ms must be a whole number of milliseconds"));
    }
    if (ms == 0) {
        win::PumpMessages();
    } else {
        win::PumpFor(milliseconds(static_cast<std::int64_t>(ms)));
    }
    if (host.m_exitRequested) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kExitKey);
        return false;
    }
    duk_push_undefined(ctx);
    return true;
}

bool ScriptHost::Wait(duk_context* ctx) {
    ScriptHost& host = From(ctx);
    double timeoutMs = 0;
    if (!duk_is_callable(ctx, 0)) {
        return PushFailure(ctx, Fail(DUK_ERR_TYPE_ERROR, "host.wait: the condition must be a function"));
    }
    // An absent timeout gives 10,000 ms, and 0 to one day is accepted.
    if (!ReadInteger(ctx, 1, 0, kMaxPumpMs, 10000, &timeoutMs)) {
        return PushFailure(ctx, Fail(DUK_ERR_TYPE_ERROR, "host.wait: timeoutMs must be a whole number"));
    }
    bool thrown = false;
    bool met = false;
    // Called by PumpUntil. Returns true to stop when the condition throws, when it is met, or when
    // a handler asked to exit.
    const auto check = [&] {
        duk_dup(ctx, 0);
        if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
            thrown = true;  // the error stays on top, to be thrown on
            return true;
        }
        // Uses the result's truthiness, so 1 or "x" counts as met.
        met = duk_to_boolean(ctx, -1) != 0;
        duk_pop(ctx);
        return met || host.m_exitRequested;
    };
    const bool stopped = win::PumpUntil(check, milliseconds(static_cast<std::int64_t>(timeoutMs)));
    if (thrown) return false;
    if (host.m_exitRequested) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kExitKey);
        return false;
    }
    // True only if the condition was met before the timeout.
    duk_push_boolean(ctx, stopped && met);
    return true;
}

// Saves the window's picture when on screen, or when there is no control; otherwise it saves the
// current control's own drawing as PNG. A failure is printed and returns false rather than
// throwing.
bool ScriptHost::Snapshot(duk_context* ctx) {
    ScriptHost& host = From(ctx);
    if (!duk_is_string(ctx, 0)) {
        return PushFailure(ctx, Fail(DUK_ERR_TYPE_ERROR, "host.snapshot: the path must be a string"));
    }
    bool saved = false;
    {
        const std::string path = duk_get_string(ctx, 0);
        win::PumpMessages();
        const std::shared_ptr<HostedControl> control = host.m_settings.onScreen ? nullptr : host.CurrentControl();
        // Stays Ok when there was no picture to save.
        io::SaveStatus status = io::SaveStatus::Ok;
        if (control == nullptr) {
            saved = host.m_settings.window->SaveSnapshotPng(path, &status);
        } else if (std::unique_ptr<gfx::Bitmap> picture = control->Draw()) {
            std::vector<std::uint8_t> png;
            if (gfx::codec::EncodePng(*picture, &png) == gfx::Status::Ok) {
                status = io::SaveFileBytes(path, png);
                saved = status == io::SaveStatus::Ok;
            }
        }
        if (!saved) {
            std::fprintf(stderr, "host.snapshot: cannot save %s: %s\n", path.c_str(),
                         status != io::SaveStatus::Ok ? io::ToString(status) : "no picture of the control");
        }
    }
    duk_push_boolean(ctx, saved);
    return true;
}

// Sets the exit request, stops the pen queue and throws the exit signal. An absent code gives 0;
// exit(256) and exit(2.5) are RangeErrors, and exit("1") is a TypeError.
bool ScriptHost::Exit(duk_context* ctx) {
    ScriptHost& host = From(ctx);
    // A process status keeps 8 bits: any other code would end as another
    // (256 as 0, success), so it is refused rather than wrapped.
    double code = 0;
    if (!ReadInteger(ctx, 0, 0, 255, 0, &code)) {
        const duk_errcode_t kind = duk_is_number(ctx, 0) ? DUK_ERR_RANGE_ERROR : DUK_ERR_TYPE_ERROR;
        return PushFailure(ctx, Fail(kind, "host.exit: the code must be an integer from 0 to 255"));
    }
    host.m_exitRequested = true;
    host.m_exitCode = static_cast<int>(code);
    host.m_pen->Stop();
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kExitKey);
    return false;
}

// On failure PushNewControl has already pushed an error carrying the message, so false lets
// Guarded throw it.
bool ScriptHost::CreateControl(duk_context* ctx) {
    ScriptHost& host = From(ctx);
    std::string message;
    return host.PushNewControl(&message);
}

}  // namespace kelm::host
