// The interpreter: calls, frames, the instruction loop, object semantics.
#include "sqvm.h"
#include "sqopcodes.h"
#include "sqbase.h"
#include "sqctext.h"
#include <cmath>
#include <cstdarg>
#include <charconv>
#include <cstdio>
#include <new>
#include <stdexcept>

#if defined(__GNUC__)
#define SQ_NOINLINE __attribute__((noinline))
#else
#define SQ_NOINLINE
#endif

// Both overloads make strings through the shared state's Str, so every string the VM creates is
// interned there.
SQObjectPtr sqi_string(SQVM *v, const SQChar *s, SQInteger len) { return v->_ss->Str(s, len); }
SQObjectPtr sqi_string(SQVM *v, const std::string &s) { return v->_ss->Str(s.data(), (SQInteger)s.size()); }

// Nulls the registers [p, e) a frame leaves behind, releasing what they hold.
static SQ_INLINE void clear_slots(SQObjectPtr *p, SQObjectPtr *e) {
    for (; p < e; ++p) {
        if (sq_type(*p) == OT_NULL) continue;
        // The slot is emptied before the old value's count drops. If that release frees an object
        // whose teardown reaches this stack, the slot no longer points at it.
        SQObject old = *p;
        p->_type = OT_NULL;
        p->_unVal.raw = 0;
        if (ISREFCOUNTED(old._type) && --old._unVal.pRefCounted->_uiRef == 0) sqi_release_ref(old._unVal.pRefCounted);
    }
}

SQVM::SQVM(SQSharedState *ss) : _ss(ss) {
    // The value stack starts at 64 registers. GrowStack and GrowTo enlarge it later within the
    // budget.
    _stack.resize(64);
    Link(ss);
}

SQVM::~SQVM() {
    // The release hook receives the foreign pointer and a size of 0 before the registers are
    // cleared.
    if (_releasehook) _releasehook(_foreignptr, 0);
    Finalize();
}

void SQVM::Finalize() {
    // Every open outer still refers to a stack register. It takes that register's current value
    // and is detached before the stack is cleared below, so closures keep the values they
    // captured.
    while (_openouters) {
        SQOuter *o = _openouters;
        _openouters = o->_nextopen;
        o->_value = _stack[(size_t)o->_idx];
        o->_vm = nullptr;
        o->_nextopen = nullptr;
    }
    _calls.clear();
    _etraps.clear();
    for (auto &s : _stack) s.Null();
    _top = _stackbase = 0;
    _roottable.Null();
    _lasterror.Null();
    _errorhandler.Null();
    _debughook.Null();
}

void SQVM::Mark(std::vector<SQCollectable *> &work) {
    // Every slot of the stack is marked, not only those below _top, because registers above the
    // top may still hold values that LeaveFrame has not cleared.
    for (SQInteger i = 0; i < (SQInteger)_stack.size(); i++) sqi_mark_value(_stack[(size_t)i], work);
    // Each frame's closure is marked. The generator a frame runs is marked too, because its saved
    // state lives outside this stack.
    _calls.each([&](SQCallInfo &c) {
        sqi_mark_value(c._closure, work);
        if (c._generator) sqi_mark_value(SQObjectPtr(c._generator), work);
    });
    sqi_mark_value(_roottable, work);
    sqi_mark_value(_lasterror, work);
    sqi_mark_value(_errorhandler, work);
    sqi_mark_value(_debughook, work);
}

// The value stack doubles, within what the budget leaves beside the frames.
void SQVM::GrowStack(SQInteger n) {
    // Frames and value stack share one byte budget. `most` is how many value slots remain after
    // the frames' capacity, or 0 when the frames already use it all.
    size_t frames = _calls.capacity() * sizeof(SQCallInfo), budget = StackBudget();
    size_t most = budget > frames ? (budget - frames) / sizeof(SQObjectPtr) : 0;
    if ((size_t)n > most) {
        // _top is clamped to the current stack size before raising, so nothing that unwinds the
        // error walks slots past the end.
        _top = _stack.size() < (size_t)_top ? (SQInteger)_stack.size() : _top;
        RaiseStackOverflow();
    }
    // For example, with 64 slots, n = 100 and most = 1000 the stack becomes 128 (doubling). With n
    // = 300 it becomes 300. With most = 200 it is capped at 200.
    size_t ns = _stack.size() * 2;
    if (ns < (size_t)n) ns = (size_t)n;
    if (ns > most) ns = most;
    _stack.reserve(ns);   // exactly: resize alone may take more than the budget allows
    _stack.resize(ns);
}

bool SQVM::ReserveFrame() {
    // While the call stack has room, pushing a frame costs nothing. Otherwise the whole stack plus
    // one more block of frames must fit the budget before Grow runs.
    if (!_calls.full()) return true;
    size_t bytes = _stack.size() * sizeof(SQObjectPtr) + (_calls.capacity() + SQCallStack::kBlock) * sizeof(SQCallInfo);
    if (bytes > StackBudget()) return StackOverflowError();
    _calls.Grow();
    return true;
}

// The reference cannot grow its stack inside a metamethod and says so; ours
// grows, but reports the limit in those words when a metamethod reaches it.
bool SQVM::StackOverflowError() {
    // The wording depends on whether a metamethod is running (_nmetamethodscall above 0), as
    // counted by MetaDepth.
    if (_nmetamethodscall > 0) return ErrorMsg("stack overflow, cannot resize stack while in  a metamethod");
    return ErrorMsg("stack overflow");
}

void SQVM::RaiseStackOverflow() {
    // Records the message as the last error, then unwinds as SQVMError. AbsorbException recognises
    // that exception and leaves the error as set.
    StackOverflowError();
    throw SQVMError();
}

void SQVM::Raise(const SQObjectPtr &err) {
    // The Raise family throws. ErrorMsg sets the same error but returns false, so callers can
    // write `return ErrorMsg(...)`.
    SetError(err);
    throw SQVMError();
}

static void set_error_v(SQVM *v, const char *fmt, va_list ap) {
    // Messages are formatted into 600 bytes; vsnprintf cuts longer text.
    char buf[600];
    vsnprintf(buf, sizeof buf, fmt, ap);
    v->SetError(sqi_string(v, buf));
}

void SQVM::RaiseMsg(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    set_error_v(this, fmt, ap);
    va_end(ap);
    throw SQVMError();
}

bool SQVM::ErrorMsg(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    set_error_v(this, fmt, ap);
    va_end(ap);
    return false;
}

void SQVM::AbsorbException() {
    try {
        // Must be called from inside a catch handler: the rethrow classifies the exception in
        // flight. Any other exception type is not caught here and keeps propagating to the caller.
        throw;
    } catch (SQVMError &) {
    } catch (std::bad_alloc &) {
        // Memory failures report the prebuilt string, because making a new message string could
        // fail again.
        SetError(_ss->_oomstr);
    } catch (std::length_error &) {
        SetError(_ss->_oomstr);
    }
}

bool SQVM::IdxError(const SQObject &key) {
    std::string t = sqi_value_text(key);
    // Key text is cut to 50 characters so a huge key cannot produce a huge message.
    if (t.size() > 50) t.resize(50);
    return ErrorMsg("the index '%s' does not exist", t.c_str());
}

bool SQVM::CompareError(const SQObject &a, const SQObject &b) {
    std::string x = sqi_value_text(a), y = sqi_value_text(b);
    if (x.size() > 50) x.resize(50);
    if (y.size() > 50) y.resize(50);
    return ErrorMsg("comparison between '%s' and '%s'", x.c_str(), y.c_str());
}

// ---- calls -----------------------------------------------------------------------

// Entered from outside (a host, or another VM's native): the floor is that
// of the thread running it now.
void SQVM::EnterFromC() { _cfloor = SQNativeStackGuard::ThreadFloor(); }

namespace {
// Out of line, so NativeDepth's constructor stays small enough to inline.
SQ_NOINLINE void raise_native_overflow(SQVM *v) { v->Raise(sqi_string(v, "Native stack overflow")); }
// Its destructor runs only if the constructor returned, that is, after the enter check passed and
// nothing was raised. It then lowers _nnativecalls again on every exit path, including exceptions.
struct NativeDepth {
    SQVM *v;
    explicit SQ_INLINE NativeDepth(SQVM *vm, bool nested = false) : v(vm) {
        if (!(nested ? v->EnterNestedNative() : v->EnterNative())) raise_native_overflow(v);
    }
    ~NativeDepth() { v->_nnativecalls--; }
};
// Counts metamethod nesting for the lifetime of a TryMetaMethod call. StackOverflowError reads
// this count to choose its message.
struct MetaDepth {
    SQVM *v;
    explicit MetaDepth(SQVM *vm) : v(vm) { v->_nmetamethodscall++; }
    ~MetaDepth() { v->_nmetamethodscall--; }
};
}

SQObjectPtr SQVM::ThisRoot(const SQCallInfo *ci) {
    // A script closure's root is held through a weak reference. If that reference still points at
    // a table, the table is the root. Natives, closures without a root, and roots that are gone
    // fall back to the VM's _roottable.
    if (ci && sq_type(ci->_closure) == OT_CLOSURE) {
        const SQObjectPtr &w = _closure(ci->_closure)->_root;
        if (sq_type(w) == OT_WEAKREF && sq_type(_weakref(w)->_obj) == OT_TABLE) return SQObjectPtr(_weakref(w)->_obj);
    }
    return _roottable;
}

bool SQVM::BindArgs(SQClosure *c, SQInteger base, SQInteger nargs) {
    SQFunctionProto *p = c->Proto();
    SQInteger nparams = p->_nparameters;
    // The stack is grown before `r` and the indices below are used, so the pointer taken from
    // _stack.data() stays valid.
    GrowTo(base + p->_stacksize + nargs + 1);
    // When the argument count matches exactly and there are no varargs and no environment, only
    // the registers past the parameters need clearing, and only those not already null.
    if (nargs == nparams && !p->_varparams && sq_type(c->_env) == OT_NULL) {   // the common case
        SQObjectPtr *r = _stack.data() + base;
        for (SQInteger i = nparams; i < p->_stacksize; i++) if (sq_type(r[i]) != OT_NULL) r[i].Null();
        return true;
    }
    if (p->_varparams) {
        // The last parameter receives the extra arguments. Example: with this, a and vargv
        // (nparams 3) and 5 arguments, nfixed is 2, the array gets arguments 2 to 4, slots 3 and 4
        // are nulled, and slot 2 holds the array.
        SQInteger nfixed = nparams - 1;
        if (nargs < nfixed) return ErrorMsg("wrong number of parameters");
        SQArray *va = new SQArray(_ss, 0);
        SQObjectPtr vaobj(va);
        for (SQInteger i = nfixed; i < nargs; i++) va->_values.push_back(_stack[(size_t)(base + i)]);
        for (SQInteger i = nfixed + 1; i < nargs; i++) _stack[(size_t)(base + i)].Null();
        _stack[(size_t)(base + nfixed)] = vaobj;
    } else if (nargs != nparams) {
        SQInteger ndef = (SQInteger)c->_defaultparams.size();
        // Missing trailing parameters come from the defaults, aligned to the end. Example: with
        // nparams 4, ndef 2 and nargs 2, slots 2 and 3 take defaults 0 and 1. With nargs 1, three
        // values would be missing but only two defaults exist, so it fails.
        if (nargs < nparams && nparams - nargs <= ndef) {
            for (SQInteger i = nargs; i < nparams; i++)
                _stack[(size_t)(base + i)] = c->_defaultparams[(size_t)(i - (nparams - ndef))];
        } else {
            return ErrorMsg("wrong number of parameters");
        }
    }
    // The body's registers past the parameters start as null.
    for (SQInteger i = nparams; i < p->_stacksize; i++) _stack[(size_t)(base + i)].Null();
    // A closure bound to an environment sees that object as `this` (slot 0 of the frame).
    if (sq_type(c->_env) == OT_WEAKREF) _stack[(size_t)base] = _weakref(c->_env)->_obj;
    return true;
}

SQStartResult SQVM::StartCall(SQInteger func, SQInteger nargs, SQInteger target, bool root) {
    SQClosure *c = _closure(_stack[(size_t)func]);
    // `hold` keeps the closure alive while its stack slot is overwritten, for example by the
    // generator at the func slot.
    SQObjectPtr hold(c);
    SQFunctionProto *p = c->Proto();
    SQInteger base = func + 1;
    if (!BindArgs(c, base, nargs)) return SQ_START_FAILED;
    // A generator function runs no frame now. Its bound registers move into the generator, `this`
    // is held weakly, and the generator replaces the closure in the func slot for the caller to
    // collect.
    if (p->_bgenerator) {
        SQGenerator *g = new SQGenerator(_ss, c);
        SQObjectPtr gobj(g);
        g->_stack.assign(_stack.begin() + base, _stack.begin() + base + p->_stacksize);
        g->HoldThisWeakly();
        for (SQInteger i = 0; i < p->_stacksize; i++) _stack[(size_t)(base + i)].Null();
        _stack[(size_t)func] = gobj;
        // making a generator is a call that returns at once
        if (_debughook_native || sq_type(_debughook) != OT_NULL) {
            NotifyDebugHook('c', p, p->_firstline);
            NotifyDebugHook('r', p, p->_firstline);
        }
        return SQ_START_GENERATOR;
    }
    // Only a real frame needs call-stack room, so the generator path above never fails for that
    // reason.
    if (!ReserveFrame()) return SQ_START_FAILED;
    SQCallInfo &ci = _calls.push_unchecked();
    ci._closure = std::move(hold);
    ci._base = base;
    // LeaveFrame restores these when the frame ends. _target is the caller's register for the
    // result, or -1.
    ci._prevtop = _top;
    ci._prevbase = _stackbase;
    ci._target = target;
    ci._root = root;
    _stackbase = base;
    // The new frame owns exactly its prototype's register count above its base.
    _top = base + p->_stacksize;
    if (_debughook_native || sq_type(_debughook) != OT_NULL) CallDebugHook('c');
    return SQ_START_FRAME;
}

void SQVM::CloseOuters(SQInteger absidx) {
    // Walks the whole list through a pointer to each link. Every outer at or above absidx copies
    // its register and is unlinked; the rest stay open.
    SQOuter **p = &_openouters;
    while (*p) {
        SQOuter *o = *p;
        if (o->_idx >= absidx) {
            o->_value = _stack[(size_t)o->_idx];
            o->_vm = nullptr;
            *p = o->_nextopen;
            o->_nextopen = nullptr;
        } else {
            p = &o->_nextopen;
        }
    }
}

void SQVM::LeaveFrame() {
    SQCallInfo &ci = _calls.back();
    if (!ci._native) {
        if (_debughook_native || sq_type(_debughook) != OT_NULL) CallDebugHook('r');
        // Only the head is checked before the walk, relying on the order the existing comment
        // names. CloseOuters then closes every outer at or above the frame base.
        if (_openouters && _openouters->_idx >= ci._base) CloseOuters(ci._base);   // newest first
        SQInteger depth = (SQInteger)_calls.size() - 1;
        while (!_etraps.empty() && _etraps.back()._callsdepth >= depth) _etraps.pop_back();
        // A generator frame that ends here (it returned, or an error unwound it) can never be
        // resumed. Yield clears ci._generator first, so a yield is not affected.
        if (ci._generator) ci._generator->_state = eDead;
    }
    // The debug hook above may run script and push frames, so the frame reference is taken again.
    SQCallInfo &c2 = _calls.back();
    // _top can exceed the stack size after an overflow was raised, so the clear range is clamped.
    SQInteger end = _top < (SQInteger)_stack.size() ? _top : (SQInteger)_stack.size();
    // A frame the interpreter called clears all it used, in the caller's spare
    // registers too; one entered from the API or a native keeps what lies
    // below the top its caller had (the caller's own values).
    SQInteger from = c2._base;
    if (c2._root && from < c2._prevtop) from = c2._prevtop;
    if (from < end) clear_slots(_stack.data() + from, _stack.data() + end);
    _top = c2._prevtop;
    _stackbase = c2._prevbase;
    _calls.pop_back();
}

// Type names of a parameter mask, in bit order ('c' prints "function|function").
static std::string typemask_names(SQInteger mask) {
    // These follow the order of the mask bits, so names come out in bit order joined by "|".
    static const SQObjectType types[] = {
        OT_NULL, OT_INTEGER, OT_FLOAT, OT_BOOL, OT_STRING, OT_TABLE, OT_ARRAY, OT_USERDATA,
        OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR, OT_USERPOINTER, OT_THREAD, OT_FUNCPROTO,
        OT_CLASS, OT_INSTANCE, OT_WEAKREF, OT_OUTER};
    std::string s;
    for (SQObjectType t : types) {
        if (!(mask & _RAW_TYPE(t))) continue;
        if (!s.empty()) s += "|";
        s += sqi_type_name(t);
    }
    return s;
}

// Calls a native at `func` (ret = its value, or the suspend value).
SQNativeResult SQVM::CallNativeOp(SQInteger func, SQInteger nargs, SQObjectPtr &ret, bool fromscript) {
    SQNativeClosure *nc = _nativeclosure(_stack[(size_t)func]);
    SQObjectPtr hold(nc);
    NativeDepth nd(this);
    // _nparamscheck > 0 demands exactly that many arguments (counting `this`). A negative value is
    // a minimum: -2 accepts 2 or more. 0 skips the check.
    if (nc->_nparamscheck > 0 ? nargs != nc->_nparamscheck : nc->_nparamscheck < 0 && nargs < -nc->_nparamscheck) {
        ErrorMsg("wrong number of parameters");
        return SQ_NATIVE_FAILED;
    }
    SQInteger base = func + 1;
    // Only arguments actually passed are checked, and a mask of -1 accepts any type.
    for (size_t i = 0; i < nc->_typecheck.size() && (SQInteger)i < nargs; i++) {
        SQInteger mask = nc->_typecheck[i];
        const SQObjectPtr &arg = _stack[(size_t)(base + (SQInteger)i)];
        if (mask != -1 && !(_RAW_TYPE(arg._type) & mask)) {
            ErrorMsg("parameter %d has an invalid type '%s' ; expected: '%s'", (int)i, sqi_type_name(arg), typemask_names(mask).c_str());
            return SQ_NATIVE_FAILED;
        }
    }
    // A native bound to an environment receives that object as `this`.
    if (sq_type(nc->_env) == OT_WEAKREF) _stack[(size_t)base] = _weakref(nc->_env)->_obj;
    SQInteger nouters = (SQInteger)nc->_outervalues.size();
    // Leaves 20 slots beyond the arguments and outer values, and the outer values are copied right
    // after the arguments.
    GrowTo(base + nargs + nouters + 20);
    for (SQInteger i = 0; i < nouters; i++) _stack[(size_t)(base + nargs + i)] = nc->_outervalues[(size_t)i];
    SQCallInfo ci;
    ci._closure = hold;
    ci._base = base;
    ci._prevtop = _top;
    ci._prevbase = _stackbase;
    ci._native = true;
    // Not root when a script called it, so LeaveFrame clears from the native's base. When the host
    // called it, the caller's values below its top are kept.
    ci._root = !fromscript;
    SQInteger prevtop = _top;
    _calls.push_back(std::move(ci));
    _stackbase = base;
    _top = base + nargs + nouters;
    bool savedallow = _suspend_allowed;
    // A native may suspend only when called from script, in the outermost execution (_nexec is 1),
    // and when this VM is not the main one. The previous permission is restored on every exit.
    _suspend_allowed = fromscript && _nexec == 1 && !_ismain;
    // If the native fails without raising a new error, the unchanged sequence number leads to the
    // "unknown error" message below.
    SQInteger seq = _errorseq;
    SQInteger r;
    try {
        r = nc->_function(this);
    } catch (...) {
        // A C++ exception from the native unwinds its frame here. It is then turned into the last
        // error (or rethrown if foreign) by AbsorbException.
        _suspend_allowed = savedallow;
        LeaveFrame();
        AbsorbException();
        return SQ_NATIVE_FAILED;
    }
    _suspend_allowed = savedallow;
    if (r == SQ_SUSPEND_FLAG) {
        // The suspend value is whatever the native left on top of its own frame, or null when it
        // pushed nothing.
        ret = _top > _stackbase ? _stack[(size_t)(_top - 1)] : SQObjectPtr();
        // keep the callee's own stack usage above the caller's registers clean
        _calls.back()._prevtop = prevtop;
        LeaveFrame();
        return SQ_NATIVE_SUSPENDED;
    }
    if (r < 0) {
        LeaveFrame();
        if (seq == _errorseq) SetError(sqi_string(this, "unknown error"));
        return SQ_NATIVE_FAILED;
    }
    // A positive result returns the native's top value. 0 returns null.
    if (r > 0 && _top > _stackbase) ret = _stack[(size_t)(_top - 1)];
    else ret.Null();
    _calls.back()._prevtop = prevtop;
    LeaveFrame();
    return SQ_NATIVE_OK;
}

bool SQVM::Call(SQInteger func, SQInteger nargs, SQObjectPtr &ret, bool raiseerror) {
    // The callee is copied because the class and generator cases overwrite its slot and later
    // restore it.
    SQObjectPtr callee = _stack[(size_t)func];
    SQInteger savetop = _top;
    try {
        switch (sq_type(callee)) {
        case OT_CLOSURE: {
            NativeDepth nd(this);
            SQInteger entry = (SQInteger)_calls.size();
            // Top is raised to cover the callee and its arguments before binding, so BindArgs and
            // StartCall see them inside the live stack.
            if (_top < func + nargs + 1) _top = func + nargs + 1;
            SQStartResult started;
            try {
                started = StartCall(func, nargs, -1, true);
            } catch (...) {
                AbsorbException();
                started = SQ_START_FAILED;
            }
            if (started == SQ_START_FAILED) {
                _top = savetop;
                // The frame never started, so no Execute reports this one; like
                // 3.1, a call with no frame active reports it (even without
                // error reporting); nested calls leave it to the caller.
                if (_calls.empty()) CallErrorHandler(_lasterror);
                return false;
            }
            // StartCall left the new generator in the func slot. It is handed out as the result
            // and the slot gets its closure back.
            if (started == SQ_START_GENERATOR) { ret = _stack[(size_t)func]; _stack[(size_t)func] = callee; _top = savetop; return true; }
            // The frame will restore the caller's own top, not the value raised above.
            _calls.back()._prevtop = savetop;
            return Execute(entry, raiseerror, ret);
        }
        case OT_NATIVECLOSURE: {
            if (_top < func + nargs + 1) _top = func + nargs + 1;
            SQNativeResult r = CallNativeOp(func, nargs, ret, false);
            // suspension outside the script loop cannot be honoured
            if (r == SQ_NATIVE_SUSPENDED) _suspended = false;
            _top = savetop;
            return r != SQ_NATIVE_FAILED;
        }
        case OT_CLASS: {
            SQObjectPtr inst;
            // The instance exists (and the class is locked) before the constructor runs. The
            // constructor gets it as `this` in func+1, its own result is discarded, and the call's
            // result is the instance.
            CreateInstance(_class(callee), inst);
            SQObjectPtr ctor;
            if (_class(callee)->GetConstructor(ctor)) {
                _stack[(size_t)func] = ctor;
                _stack[(size_t)(func + 1)] = inst;
                SQObjectPtr dummy;
                bool ok = Call(func, nargs, dummy, raiseerror);
                _stack[(size_t)func] = callee;
                if (!ok) return false;
            }
            ret = inst;
            return true;
        }
        case OT_TABLE: case OT_USERDATA: case OT_INSTANCE: {
            SQObjectPtr mm;
            if (GetMetaMethod(callee, MT_CALL, mm)) {
                // The _call copies go above both the current top and the arguments, so the
                // original call slots stay intact. The original object becomes `this` and nargs
                // grows by one.
                SQInteger newfunc = (_top > func + nargs + 1 ? _top : func + nargs + 1);
                GrowTo(newfunc + nargs + 3);
                _stack[(size_t)newfunc] = mm;
                _stack[(size_t)(newfunc + 1)] = callee;
                for (SQInteger i = 0; i < nargs; i++) _stack[(size_t)(newfunc + 2 + i)] = _stack[(size_t)(func + 1 + i)];
                _top = newfunc + nargs + 2;
                if (!Call(newfunc, nargs + 1, ret, raiseerror)) { _top = savetop; return false; }
                // The copies are released so the metamethod's arguments are not kept alive by
                // stale slots.
                for (SQInteger i = newfunc; i < newfunc + nargs + 2; i++) _stack[(size_t)i].Null();
                _top = savetop;
                return true;
            }
            break;
        }
        default: break;
        }
        // Reached by every other type, and by a table, userdata or instance without a _call
        // metamethod.
        ErrorMsg("attempt to call '%s'", sqi_type_name(callee));
    } catch (...) {
        // Any exception restores the top first. AbsorbException then records the error or lets a
        // foreign exception continue.
        _top = savetop;
        AbsorbException();
    }
    return false;
}

bool SQVM::TryCallValue(const SQObjectPtr &closure, const SQObjectPtr &thisobj, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret, bool raiseerror) {
    // The direct path needs a script closure and a running frame. Its parameters must be this plus
    // exactly nargs, with no generator, varargs, environment or debug hook, free call-stack room,
    // and a native already on the C stack (_nnativecalls above 0).
    if (sq_type(closure) == OT_CLOSURE && !_calls.empty()) {
        // Callbacks (array methods, metamethods) of script functions with
        // exactly their parameters: the frame is pushed here directly.
        SQClosure *c = _closure(closure);
        SQFunctionProto *p = c->Proto();
        if (p->_nparameters == nargs + 1 && !p->_bgenerator && !p->_varparams && sq_type(c->_env) == OT_NULL &&
            !_debughook_native && sq_type(_debughook) == OT_NULL && !_calls.full() && _nnativecalls > 0) {
            NativeDepth nd(this, true);
            // The closure goes at the current top, and its arguments start two slots above it.
            SQInteger savetop = _top, func = _top, nb = func + 1;
            GrowTo(nb + p->_stacksize + nargs + 2);
            SQObjectPtr *r = _stack.data() + func;
            r[0] = closure;
            r[1] = thisobj;
            for (SQInteger k = 0; k < nargs; k++) r[2 + k] = args[k];
            SQInteger entry = (SQInteger)_calls.size();
            SQCallInfo &nci = _calls.push_unchecked();
            nci._closure = closure;
            nci._base = nb;
            // The callee's frame returns the top to the closure slot itself, so the return clears
            // everything the call used.
            nci._prevtop = func;
            nci._prevbase = _stackbase;
            nci._root = true;
            _stackbase = nb;
            _top = nb + p->_stacksize;
            bool ok;
            try {
                ok = Execute(entry, raiseerror, ret);
            } catch (...) {
                // On an exception the closure and argument slots are cleared and the top restored
                // before it propagates.
                ReleaseCallSlots(func, nargs + 2, savetop);
                throw;
            }
            if (ok) {   // the return cleared the frame above the closure
                _stack[(size_t)func].Null();
                _top = savetop;
                return true;
            }
            ReleaseCallSlots(func, nargs + 2, savetop);
            return false;
        }
    }
    return CallValueSlow(closure, thisobj, args, nargs, ret, raiseerror);
}

// Any other callee, through Call (out of line: the callbacks' path stays small).
SQ_NOINLINE bool SQVM::CallValueSlow(const SQObjectPtr &closure, const SQObjectPtr &thisobj, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret, bool raiseerror) {
    // Same layout as the direct path (closure, this, arguments at the top), but through Call,
    // which handles every callable type.
    SQInteger savetop = _top;
    SQInteger func = _top;
    GrowTo(func + nargs + 2);
    _stack[(size_t)func] = closure;
    _stack[(size_t)(func + 1)] = thisobj;
    for (SQInteger i = 0; i < nargs; i++) _stack[(size_t)(func + 2 + i)] = args[i];
    _top = func + nargs + 2;
    bool ok = Call(func, nargs + 1, ret, raiseerror);
    ReleaseCallSlots(func, nargs + 2, savetop);
    return ok;
}

// Empties the n slots at `func` a call from C used and restores the top.
void SQVM::ReleaseCallSlots(SQInteger func, SQInteger n, SQInteger savetop) {
    // Slots beyond the stack's end are skipped, and the top is restored.
    for (SQInteger i = func; i < func + n && i < (SQInteger)_stack.size(); i++) _stack[(size_t)i].Null();
    _top = savetop;
}

bool SQVM::GetMetaMethod(const SQObject &obj, int mm, SQObjectPtr &closure) {
    switch (sq_type(obj)) {
    // Tables and userdata keep metamethods in their delegate chain. Instances keep them in their
    // class.
    case OT_TABLE: case OT_USERDATA: return _delegable(obj)->GetMetaMethod(_ss, mm, closure);
    case OT_INSTANCE: return _instance(obj)->GetMetaMethod(mm, closure);
    default: return false;
    }
}

SQMetaResult SQVM::TryMetaMethod(const SQObject &obj, int mm, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret) {
    SQObjectPtr closure;
    if (!GetMetaMethod(obj, mm, closure)) return SQ_MM_NONE;
    MetaDepth md(this);
    // raiseerror is false, so a failing metamethod comes back as SQ_MM_FAILED with its error set
    // and the error handler is not called.
    return TryCallValue(closure, SQObjectPtr(obj), args, nargs, ret, false) ? SQ_MM_DONE : SQ_MM_FAILED;
}

// ---- errors / hooks ---------------------------------------------------------------

void SQVM::CallErrorHandler(const SQObjectPtr &err) {
    // Only a script or native function is used as a handler. Anything else is silently ignored.
    if (sq_type(_errorhandler) != OT_CLOSURE && sq_type(_errorhandler) != OT_NATIVECLOSURE) return;
    // The error is saved, and restored after the handler, so anything the handler raises cannot
    // replace the error being reported.
    SQObjectPtr handler = _errorhandler, saveerr = _lasterror, ret;
    SQInteger seq = _errorseq;
    {
        struct Handling { SQVM *v; ~Handling() { v->_nhandlers--; } } handling{this};
        // The count goes up for the handler call and the destructor lowers it again, even if the
        // handler throws.
        _nhandlers++;   // room to report a stack overflow
        try {
            (void)TryCallValue(handler, _roottable, &err, 1, ret, false);
        } catch (...) {
            AbsorbException();
        }
    }
    _lasterror = saveerr;
    _errorseq = seq;
}

void SQVM::CallDebugHook(SQInteger type, SQInteger forcedline) {
    // The hook never nests inside itself and needs a frame to report. For line events the caller
    // passes the line.
    if (_debughook_running || _calls.empty()) return;
    SQCallInfo &ci = _calls.back();
    SQFunctionProto *p = sq_type(ci._closure) == OT_CLOSURE ? _closure(ci._closure)->Proto() : nullptr;
    SQInteger line = forcedline;
    // a call that has not run yet stands at its first line (a block's brace)
    if (p && type != 'l') line = ci._ip == 0 ? p->_firstline : p->GetLine(ci._ip - 1);
    NotifyDebugHook(type, p, line);
}

void SQVM::NotifyDebugHook(SQInteger type, SQFunctionProto *p, SQInteger line) {
    // The flag covers the whole hook call, so code the hook runs triggers no further hook events.
    if (_debughook_running) return;
    _debughook_running = true;
    const char *src = nullptr, *fname = nullptr;
    if (p && sq_type(p->_sourcename) == OT_STRING) src = _stringval(p->_sourcename);
    if (p && sq_type(p->_name) == OT_STRING) fname = _stringval(p->_name);
    SQObjectPtr saveerr = _lasterror;
    SQInteger seq = _errorseq;
    if (_debughook_native) {
        _debughook_native(this, type, src, line, fname);
    } else if (sq_type(_debughook) != OT_NULL) {
        // The hook gets the event type, the source name, the line and the function name as script
        // values, with null where a name is missing.
        SQObjectPtr args[4] = {SQObjectPtr(type), src ? sqi_string(this, src) : SQObjectPtr(), SQObjectPtr(line), fname ? sqi_string(this, fname) : SQObjectPtr()};
        SQObjectPtr ret, hook = _debughook;
        try { (void)TryCallValue(hook, _roottable, args, 4, ret, false); } catch (...) { AbsorbException(); }
    }
    // Hooks must not disturb error state: the last error and its sequence are put back whatever
    // the hook did.
    _lasterror = saveerr;
    _errorseq = seq;
    _debughook_running = false;
}

bool SQVM::Suspend() {
    // Already suspended is reported first. Otherwise suspension needs the permission that
    // CallNativeOp grants.
    if (_suspended) { SetError(sqi_string(this, "cannot suspend an already suspended vm")); return false; }
    if (!_suspend_allowed) { SetError(sqi_string(this, "cannot suspend through native calls/metamethods")); return false; }
    return true;
}

// ---- object operations ---------------------------------------------------------------

bool SQVM::GetDefaultDelegate(const SQObject &self, const SQObjectPtr &key, SQObjectPtr &dest) {
    int kind;
    switch (sq_type(self)) {
    case OT_TABLE: kind = SQDEL_TABLE; break;
    case OT_ARRAY: kind = SQDEL_ARRAY; break;
    case OT_STRING: kind = SQDEL_STRING; break;
    // Integers, floats and bools share the number delegate. Types not listed have no default
    // delegate.
    case OT_INTEGER: case OT_FLOAT: case OT_BOOL: kind = SQDEL_NUMBER; break;
    case OT_GENERATOR: kind = SQDEL_GENERATOR; break;
    case OT_CLOSURE: case OT_NATIVECLOSURE: kind = SQDEL_CLOSURE; break;
    case OT_THREAD: kind = SQDEL_THREAD; break;
    case OT_CLASS: kind = SQDEL_CLASS; break;
    case OT_INSTANCE: kind = SQDEL_INSTANCE; break;
    case OT_WEAKREF: kind = SQDEL_WEAKREF; break;
    default: return false;
    }
    const SQObjectPtr &d = _ss->_delegates[kind];
    // A kind whose delegate slot holds no table finds nothing.
    return sq_type(d) == OT_TABLE && _table(d)->Get(key, dest);
}

// Calls a _get/_set style metamethod: SQ_MM_NONE also when it reports "not
// found" (throws null).
static SQMetaResult call_lookup_mm(SQVM *v, const SQObject &self, int mm, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret) {
    SQMetaResult r = v->TryMetaMethod(self, mm, args, nargs, ret);
    // A _get or _set that throws null means "no such key", so the caller falls through to its next
    // lookup step instead of failing.
    return r == SQ_MM_FAILED && sq_type(v->_lasterror) == OT_NULL ? SQ_MM_NONE : r;
}

// Lookup through the delegate chain of a table or userdata, in the order a
// level-by-level recursion gives but without recursing (chains may be long):
// the raw slots of every delegate in turn, then the table default delegate,
// then the `_get` of each level from the deepest up (the `_get` of a level
// lives in the level below it).
SQGetResult SQVM::GetFromDelegates(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest) {
    SQTable *first = _delegable(self)->_delegate;
    bool anyget = false;
    for (SQTable *d = first; d; d = d->_delegate) {
        if (d->Get(key, dest)) return SQ_GET_FOUND;
        // Records only whether any level has a _get, so chains without one skip building the list
        // below.
        if (d->Find(_ss->_metamethodnames[MT_GET])) anyget = true;
    }
    // `first` is a table, so this consults the table default delegate.
    if (GetDefaultDelegate(SQObjectPtr(first), key, dest)) return SQ_GET_FOUND;
    if (!anyget) return SQ_GET_MISS;
    std::vector<SQObjectPtr> levels;   // self, then every delegate that has one below it
    levels.push_back(self);
    // For self→A→B, levels is [self, A]: the _get of A lives in B and the _get of self lives in A,
    // and B has no level below it.
    for (SQTable *d = first; d->_delegate; d = d->_delegate) levels.push_back(SQObjectPtr(d));
    // Deepest level first. The first metamethod that answers wins, and a real failure (non-null
    // error) stops the lookup.
    for (size_t k = levels.size(); k-- > 0;) {
        SQObjectPtr tmp;
        SQMetaResult r = call_lookup_mm(this, levels[k], MT_GET, &key, 1, tmp);
        if (r == SQ_MM_FAILED) return SQ_GET_FAILED;
        if (r == SQ_MM_DONE) { dest = tmp; return SQ_GET_FOUND; }
    }
    return SQ_GET_MISS;
}

SQGetResult SQVM::Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, bool rootfallback) {
    switch (sq_type(self)) {
    case OT_TABLE:
        if (_table(self)->Get(key, dest)) return SQ_GET_FOUND;
        if (!raw && _table(self)->_delegate) {
            SQGetResult r = GetFromDelegates(self, key, dest);
            if (r != SQ_GET_MISS) return r;
        }
        break;
    case OT_ARRAY:
        if (sq_isnumeric(key)) {
            SQInteger idx = tointeger(key);
            SQArray *a = _array(self);
            if (idx < 0 || idx >= a->Size()) return SQ_GET_MISS;
            dest = a->_values[(size_t)idx];
            // A weak reference stored in an array is read through: the caller gets the referenced
            // object, or whatever the weak reference now holds.
            if (sq_type(dest) == OT_WEAKREF) { SQObjectPtr t = _weakref(dest)->_obj; dest = t; }
            return SQ_GET_FOUND;
        }
        break;
    case OT_STRING:
        if (sq_isnumeric(key)) {
            SQInteger idx = tointeger(key), len = _string(self)->_len;
            // A negative index counts from the end: for "abc", -1 becomes 2.
            if (idx < 0) idx += len;
            if (idx < 0 || idx >= len) return SQ_GET_MISS;
            // The byte is read as a signed char, so bytes of 128 or more give negative integers.
            dest = SQObjectPtr((SQInteger)(signed char)_stringval(self)[idx]);
            return SQ_GET_FOUND;
        }
        break;
    case OT_INSTANCE:
        if (_instance(self)->Get(key, dest)) return SQ_GET_FOUND;
        if (!raw) {
            SQObjectPtr tmp;
            // An instance member that is missing tries the instance's _get. A null-throwing _get
            // counts as a miss.
            SQMetaResult r = call_lookup_mm(this, self, MT_GET, &key, 1, tmp);
            if (r == SQ_MM_FAILED) return SQ_GET_FAILED;
            if (r == SQ_MM_DONE) { dest = tmp; return SQ_GET_FOUND; }
        }
        break;
    case OT_CLASS:
        if (_class(self)->Get(key, dest)) return SQ_GET_FOUND;
        break;
    case OT_USERDATA:
        if (!raw && _userdata(self)->_delegate) {
            SQGetResult r = GetFromDelegates(self, key, dest);
            if (r != SQ_GET_MISS) return r;
        }
        break;
    default: break;
    }
    // After a miss, the type's default delegate supplies methods shared by all values of that
    // type.
    if (!raw && GetDefaultDelegate(self, key, dest)) return SQ_GET_FOUND;
    if (rootfallback) {
        // The fallback looks in the running closure's root (see ThisRoot) with raw false and no
        // further fallback, so it recurses at most once.
        SQObjectPtr root = ThisRoot(_calls.empty() ? nullptr : &_calls.back());
        if (sq_type(root) == OT_TABLE) return Get(root, key, dest, false, false);
    }
    return SQ_GET_MISS;
}

bool SQVM::GetOrFail(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool rootfallback) {
    SQGetResult r = Get(self, key, dest, false, rootfallback);
    // Only a plain miss sets the index error. A failure keeps the error a metamethod already set.
    if (r == SQ_GET_MISS) IdxError(key);
    return r == SQ_GET_FOUND;
}

bool SQVM::Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool rootfallback) {
    SQMetaResult mr;
    SQObjectPtr tmp;
    SQObjectPtr args[2] = {key, val};
    switch (sq_type(self)) {
    case OT_TABLE:
        // Assigning to a null key on a table is silently accepted and stores nothing.
        if (sq_type(key) == OT_NULL) return true;
        if (_table(self)->Set(key, val)) return true;
        // If the table's own Set does not take the key, each delegate in the chain gets a chance,
        // then _set.
        for (SQTable *d = _table(self)->_delegate; d; d = d->_delegate)
            if (d->Set(key, val)) return true;
        mr = call_lookup_mm(this, self, MT_SET, args, 2, tmp);
        if (mr != SQ_MM_NONE) return mr == SQ_MM_DONE;
        break;
    case OT_INSTANCE:
        if (_instance(self)->Set(key, val)) return true;
        mr = call_lookup_mm(this, self, MT_SET, args, 2, tmp);
        if (mr != SQ_MM_NONE) return mr == SQ_MM_DONE;
        break;
    case OT_ARRAY:
        if (!sq_isnumeric(key)) return ErrorMsg("indexing %s with %s", "array", sqi_type_name(key));
        {
            SQInteger idx = tointeger(key);
            SQArray *a = _array(self);
            if (idx >= 0 && idx < a->Size()) { a->_values[(size_t)idx] = val; return true; }
        }
        return IdxError(key);
    default:
        return ErrorMsg("trying to set '%s'", sqi_type_name(self));
    }
    // This fallback writes to the VM's _roottable, while Get's fallback reads the running
    // closure's root.
    if (rootfallback && sq_type(_roottable) == OT_TABLE && _table(_roottable)->Set(key, val)) return true;
    return IdxError(key);
}

bool SQVM::NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic, bool raw) {
    if (sq_type(key) == OT_NULL) return ErrorMsg("null cannot be used as index");
    SQObjectPtr args[2] = {key, val}, tmp;
    switch (sq_type(self)) {
    case OT_TABLE: {
        SQTable *t = _table(self);
        // _newslot runs only when the table has a delegate to hold it, the key is not already
        // present, and raw is false. Otherwise the slot is created directly.
        if (!raw && t->_delegate && !t->Find(key)) {
            SQObjectPtr mm;
            // The metamethod's return value is discarded; only success or failure matters.
            if (t->GetMetaMethod(_ss, MT_NEWSLOT, mm)) return TryCallValue(mm, self, args, 2, tmp, false);
        }
        t->NewSlot(key, val);
        return true;
    }
    case OT_INSTANCE: {
        SQObjectPtr mm;
        if (_instance(self)->GetMetaMethod(MT_NEWSLOT, mm)) return TryCallValue(mm, self, args, 2, tmp, false);
        return ErrorMsg("class instances do not support the new slot operator");
    }
    case OT_CLASS:
        // CreateInstance locks the class, after which SQClass::NewSlot refuses and the error below
        // is raised.
        if (!_class(self)->NewSlot(_ss, key, val, bstatic))
            return ErrorMsg("trying to modify a class that has already been instantiated");
        return true;
    default:
        return ErrorMsg("indexing %s with %s", sqi_type_name(self), sqi_type_name(key));
    }
}

bool SQVM::NewMember(const SQObjectPtr &cls, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs, bool bstatic, bool raw) {
    if (sq_type(cls) != OT_CLASS) return ErrorMsg("new member only works with classes");
    if (sq_type(key) == OT_NULL) return ErrorMsg("null key");
    SQClass *c = _class(cls);
    // A _newmember metamethod replaces the default behaviour entirely. It receives key, value,
    // attributes and the static flag.
    if (!raw && sq_type(c->_metamethods[MT_NEWMEMBER]) != OT_NULL) {
        SQObjectPtr args[4] = {key, val, attrs, SQObjectPtr(bstatic)}, ret, mm = c->_metamethods[MT_NEWMEMBER];
        return TryCallValue(mm, cls, args, 4, ret, false);
    }
    if (!c->NewSlot(_ss, key, val, bstatic)) return ErrorMsg("trying to modify a class that has already been instantiated");
    // Attributes are stored only when given and only after the slot was added.
    if (sq_type(attrs) != OT_NULL) c->SetAttributes(key, attrs);
    return true;
}

bool SQVM::DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res) {
    switch (sq_type(self)) {
    case OT_TABLE: case OT_INSTANCE: case OT_USERDATA: {
        SQObjectPtr tmp;
        // _delslot is tried first for all three types. Without one, only a plain table can delete.
        SQMetaResult mr = TryMetaMethod(self, MT_DELSLOT, &key, 1, tmp);
        if (mr == SQ_MM_FAILED) return false;
        if (mr == SQ_MM_DONE) { res = tmp; return true; }
        if (sq_type(self) != OT_TABLE) return ErrorMsg("cannot delete a slot from %s", sqi_type_name(self));
        // A missing key is an index error. Otherwise the removed value is returned through res.
        if (!_table(self)->Get(key, tmp)) return IdxError(key);
        _table(self)->Remove(key);
        res = tmp;
        return true;
    }
    default:
        return ErrorMsg("attempt to delete a slot from a %s", sqi_type_name(self));
    }
}

static void default_text(const SQObject &o, char *buf, size_t n) {
    snprintf(buf, n, "(%s : 0x%p)", sqi_type_name(o), (void *)_refcounted(o));
}

bool SQVM::ToString(const SQObject &o, SQObjectPtr &res) {
    char buf[128];
    switch (sq_type(o)) {
    case OT_STRING: res = o; return true;
    // Integers print in decimal through %lld.
    case OT_INTEGER: snprintf(buf, sizeof buf, "%lld", _integer(o)); break;
    // Floats use sqi_c_format_g with 6 significant digits, the same formatting ConcatPiece uses.
    case OT_FLOAT: sqi_c_format_g(_float(o), 6, buf, sizeof buf); break;
    case OT_BOOL: snprintf(buf, sizeof buf, "%s", _integer(o) ? "true" : "false"); break;
    case OT_TABLE: case OT_USERDATA: case OT_INSTANCE: {
        SQObjectPtr r;
        SQMetaResult mr = TryMetaMethod(o, MT_TOSTRING, nullptr, 0, r);
        if (mr == SQ_MM_FAILED) return false;
        // A _tostring result that is not a string is ignored and the default text is used.
        if (mr == SQ_MM_DONE && sq_type(r) == OT_STRING) { res = r; return true; }
        default_text(o, buf, sizeof buf);
        break;
    }
    default: default_text(o, buf, sizeof buf); break;
    }
    res = sqi_string(this, buf);
    return true;
}

// The text one operand of a string concatenation contributes (as ToString
// gives it); numbers and bools are written into `buf` (64 bytes), other
// values are converted into `hold`. Returns the length, `text` its start, or
// -1 when a `_tostring` failed.
SQInteger SQVM::ConcatPiece(const SQObject &o, char *buf, SQObjectPtr &hold, const char *&text) {
    switch (sq_type(o)) {
    case OT_STRING: text = _stringval(o); return _string(o)->_len;
    case OT_INTEGER: {
        // 64 bytes is far more than a 64-bit integer's at most 20 characters needs.
        std::to_chars_result r = std::to_chars(buf, buf + 64, _integer(o));
        text = buf;
        return r.ptr - buf;
    }
    case OT_FLOAT: text = buf; return (SQInteger)sqi_c_format_g(_float(o), 6, buf, 64);
    // The bool text is a static literal, so `buf` and `hold` stay unused.
    case OT_BOOL: text = _integer(o) ? "true" : "false"; return _integer(o) ? 4 : 5;
    default:
        if (!ToString(o, hold)) return -1;
        text = _stringval(hold);
        return _string(hold)->_len;
    }
}

bool SQVM::TypeOf(const SQObjectPtr &o, SQObjectPtr &res) {
    // Only tables, userdata and instances can override typeof, and the override's result is
    // returned whatever its type.
    if (sq_type(o) == OT_TABLE || sq_type(o) == OT_USERDATA || sq_type(o) == OT_INSTANCE) {
        SQObjectPtr r;
        SQMetaResult mr = TryMetaMethod(o, MT_TYPEOF, nullptr, 0, r);
        if (mr == SQ_MM_FAILED) return false;
        if (mr == SQ_MM_DONE) { res = r; return true; }
    }
    res = sqi_string(this, sqi_type_name(o));
    return true;
}

bool SQVM::Clone(const SQObjectPtr &self, SQObjectPtr &res) {
    SQObjectPtr n;
    switch (sq_type(self)) {
    case OT_TABLE: n = SQObjectPtr(_table(self)->Clone()); break;
    case OT_INSTANCE: n = SQObjectPtr(_instance(self)->Clone(_ss)); break;
    case OT_ARRAY: {
        // Arrays are copied shallowly, value by value, and no _cloned metamethod runs.
        SQArray *a = new SQArray(_ss, 0);
        a->_values = _array(self)->_values;
        res = SQObjectPtr(a);
        return true;
    }
    default: return ErrorMsg("cloning a %s", sqi_type_name(self));
    }
    SQObjectPtr tmp;
    // _cloned runs on the new object with the original as its argument. Its result is discarded,
    // but a failure aborts the clone.
    if (TryMetaMethod(n, MT_CLONED, &self, 1, tmp) == SQ_MM_FAILED) return false;
    res = n;
    return true;
}

bool SQVM::IsEqual(const SQObject &a, const SQObject &b) {
    // Same types compare raw. Mixed integer and float compare as floats, so 1 == 1.0 is true,
    // while 1 and "1" are never equal.
    if (sq_type(a) == sq_type(b)) return sqi_raw_equal(a, b);
    if (sq_isnumeric(a) && sq_isnumeric(b)) return tofloat(a) == tofloat(b);
    return false;
}

// Three-way comparison (negative, 0, positive); when the values cannot be
// compared, `failed` is set (and nothing else is: the caller clears it).
SQInteger SQVM::Compare(const SQObjectPtr &a, const SQObjectPtr &b, bool &failed) {
    if (sq_type(a) == sq_type(b)) {
        if (sqi_raw_equal(a, b)) return 0;
        switch (sq_type(a)) {
        // Strings order by strcmp, which stops at the first zero byte.
        case OT_STRING: return strcmp(_stringval(a), _stringval(b));
        // Raw equality was ruled out above, so only the strict order decides.
        case OT_INTEGER: return _integer(a) < _integer(b) ? -1 : 1;
        case OT_FLOAT: return _float(a) < _float(b) ? -1 : 1;
        case OT_TABLE: case OT_USERDATA: case OT_INSTANCE: {
            SQObjectPtr r;
            SQMetaResult mr = TryMetaMethod(a, MT_CMP, &b, 1, r);
            if (mr == SQ_MM_NONE) break;
            if (mr == SQ_MM_DONE && sq_type(r) == OT_INTEGER) return _integer(r);
            if (mr == SQ_MM_DONE) ErrorMsg("_cmp must return an integer");
            failed = true;
            return 0;
        }
        default: break;
        }
        // Other same-typed values (arrays, closures and the like) are ordered by their raw bits as
        // unsigned numbers. This gives an arbitrary but consistent order.
        return (SQUnsignedInteger)_rawval(a) < (SQUnsignedInteger)_rawval(b) ? -1 : 1;
    }
    if (sq_isnumeric(a) && sq_isnumeric(b)) {
        SQFloat fa = tofloat(a), fb = tofloat(b);
        return fa == fb ? 0 : fa < fb ? -1 : 1;
    }
    // Null sorts below any value of another type.
    if (sq_type(a) == OT_NULL) return -1;
    if (sq_type(b) == OT_NULL) return 1;
    CompareError(a, b);
    failed = true;
    return 0;
}

bool SQVM::Arith(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b) {
    if (sq_type(a) == OT_INTEGER && sq_type(b) == OT_INTEGER) {
        SQInteger x = _integer(a), y = _integer(b), r = 0;
        switch (op) {
        // Integer +, - and * wrap through unsigned arithmetic instead of overflowing.
        case '+': r = (SQInteger)((SQUnsignedInteger)x + (SQUnsignedInteger)y); break;
        case '-': r = (SQInteger)((SQUnsignedInteger)x - (SQUnsignedInteger)y); break;
        case '*': r = (SQInteger)((SQUnsignedInteger)x * (SQUnsignedInteger)y); break;
        case '/':
            if (y == 0) return ErrorMsg("division by zero");
            // INT64_MIN / -1 does not fit in 64 bits, so it is reported instead of computed. The
            // same holds for %.
            if (y == -1 && x == INT64_MIN) return ErrorMsg("integer overflow");
            r = x / y;
            break;
        case '%':
            if (y == 0) return ErrorMsg("modulo by zero");
            if (y == -1 && x == INT64_MIN) return ErrorMsg("integer overflow");
            r = x % y;
            break;
        }
        dest = r;
        return true;
    }
    if (sq_isnumeric(a) && sq_isnumeric(b)) {
        SQFloat x = tofloat(a), y = tofloat(b), r = 0;
        switch (op) {
        case '+': r = x + y; break;
        case '-': r = x - y; break;
        case '*': r = x * y; break;
        case '/': r = x / y; break;
        // fmod gives a result with the dividend's sign: -7 % 2.0 is -1.0.
        case '%': r = (SQFloat)fmod((double)x, (double)y); break;
        }
        dest = r;
        return true;
    }
    if (op == '+' && (sq_type(a) == OT_STRING || sq_type(b) == OT_STRING)) {
        // Numbers are formatted straight into the result; it is interned once.
        char na[64], nb[64];
        SQObjectPtr ha, hb;
        const char *pa, *pb;
        SQInteger la = ConcatPiece(a, na, ha, pa);
        if (la < 0) return false;
        SQInteger lb = ConcatPiece(b, nb, hb, pb);
        if (lb < 0) return false;
        // The combined length is checked against SQ_MAX_STRING before any buffer is made.
        if (la + lb > SQ_MAX_STRING) return ErrorMsg("out of memory");
        char small[256];
        std::string big;
        char *buf = small;
        // Up to 256 bytes are built on the stack. Longer results use a heap string, and the text
        // is interned once at the end.
        if (la + lb > (SQInteger)sizeof small) { big.resize((size_t)(la + lb)); buf = &big[0]; }
        memcpy(buf, pa, (size_t)la);
        memcpy(buf + la, pb, (size_t)lb);
        dest = sqi_string(this, buf, la + lb);
        return true;
    }
    if (sq_type(a) == OT_TABLE || sq_type(a) == OT_USERDATA || sq_type(a) == OT_INSTANCE) {
        // Only the left operand's metamethod is tried. A right-hand object with the metamethod
        // does not help.
        int mm = op == '+' ? MT_ADD : op == '-' ? MT_SUB : op == '*' ? MT_MUL : op == '/' ? MT_DIV : MT_MODULO;
        SQObjectPtr r;
        SQMetaResult mr = TryMetaMethod(a, mm, &b, 1, r);
        if (mr == SQ_MM_FAILED) return false;
        if (mr == SQ_MM_DONE) { dest = r; return true; }
    }
    return ErrorMsg("arith op %c on between '%s' and '%s'", op, sqi_type_name(a), sqi_type_name(b));
}

bool SQVM::Bitwise(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b) {
    if (sq_type(a) != OT_INTEGER || sq_type(b) != OT_INTEGER)
        return ErrorMsg("bitwise op between '%s' and '%s'", sqi_type_name(a), sqi_type_name(b));
    SQInteger x = _integer(a), y = _integer(b), r = 0;
    // Shift counts outside 0 to 63 are defined here rather than left to C++.
    bool inrange = y >= 0 && y <= 63;
    switch (op) {
    case BW_AND: r = x & y; break;
    case BW_OR: r = x | y; break;
    case BW_XOR: r = x ^ y; break;
    case BW_SHL: r = inrange ? (SQInteger)((SQUnsignedInteger)x << y) : 0; break;
    // Example: -8 >> 70 gives -1 (the sign fills), and 8 >> 70 gives 0.
    case BW_SHR: r = inrange ? (x >> y) : (x < 0 ? -1 : 0); break;
    case BW_USHR: r = inrange ? (SQInteger)((SQUnsignedInteger)x >> y) : 0; break;
    }
    dest = r;
    return true;
}

bool SQVM::Negate(SQObjectPtr &dest, const SQObjectPtr &a) {
    switch (sq_type(a)) {
    // Negation goes through unsigned arithmetic, so INT64_MIN stays INT64_MIN instead of
    // overflowing.
    case OT_INTEGER: dest = (SQInteger)(0 - (SQUnsignedInteger)_integer(a)); return true;
    case OT_FLOAT: dest = -_float(a); return true;
    case OT_TABLE: case OT_USERDATA: case OT_INSTANCE: {
        SQObjectPtr r;
        SQMetaResult mr = TryMetaMethod(a, MT_UNM, nullptr, 0, r);
        if (mr == SQ_MM_FAILED) return false;
        if (mr == SQ_MM_DONE) { dest = r; return true; }
        break;
    }
    default: break;
    }
    return ErrorMsg("attempt to negate a %s", sqi_type_name(a));
}

void SQVM::CreateInstance(SQClass *c, SQObjectPtr &inst) {
    // The class is locked before the instance exists, so later NewSlot calls on it are refused.
    c->Lock();
    inst = SQObjectPtr(new SQInstance(_ss, c));
}

bool SQVM::CreateClass(const SQObjectPtr *base, const SQObjectPtr &attrs, SQObjectPtr &res) {
    if (base && sq_type(*base) != OT_CLASS) return ErrorMsg("trying to inherit from a %s", sqi_type_name(*base));
    SQClass *c = new SQClass(_ss, base ? _class(*base) : nullptr);
    SQObjectPtr cls(c);
    // _inherited runs with the attributes when the new class's slot for it is set. A failure
    // aborts and res is left untouched.
    if (base && sq_type(c->_metamethods[MT_INHERITED]) != OT_NULL) {
        SQObjectPtr ret, mm = c->_metamethods[MT_INHERITED];
        if (!TryCallValue(mm, cls, &attrs, 1, ret, false)) return false;
    }
    c->_attributes = attrs;
    res = cls;
    return true;
}

SQNextResult SQVM::ForeachNext(SQObjectPtr &container, SQObjectPtr &iter, SQObjectPtr &key, SQObjectPtr &val) {
    switch (sq_type(container)) {
    case OT_TABLE: {
        // Table and class positions are integers starting at 0. Next returns the position to
        // resume from, or a negative value at the end.
        SQInteger pos = sq_type(iter) == OT_INTEGER ? _integer(iter) : 0;
        SQInteger r = _table(container)->Next(pos, key, val);
        if (r < 0) return SQ_NEXT_END;
        iter = r;
        return SQ_NEXT_ITEM;
    }
    case OT_ARRAY: {
        // Arrays and strings use the integer index as the iterator and advance it by one per item.
        SQInteger idx = sq_type(iter) == OT_INTEGER ? _integer(iter) : 0;
        SQArray *a = _array(container);
        if (idx >= a->Size()) return SQ_NEXT_END;
        key = idx;
        val = a->_values[(size_t)idx];
        if (sq_type(val) == OT_WEAKREF) { SQObjectPtr t = _weakref(val)->_obj; val = t; }
        iter = idx + 1;
        return SQ_NEXT_ITEM;
    }
    case OT_STRING: {
        SQInteger idx = sq_type(iter) == OT_INTEGER ? _integer(iter) : 0;
        if (idx >= _string(container)->_len) return SQ_NEXT_END;
        key = idx;
        val = (SQInteger)(signed char)_stringval(container)[idx];
        iter = idx + 1;
        return SQ_NEXT_ITEM;
    }
    case OT_CLASS: {
        SQInteger pos = sq_type(iter) == OT_INTEGER ? _integer(iter) : 0;
        SQInteger r = _class(container)->Next(pos, key, val);
        if (r < 0) return SQ_NEXT_END;
        iter = r;
        return SQ_NEXT_ITEM;
    }
    case OT_INSTANCE: case OT_USERDATA: {
        SQObjectPtr mm, next;
        // Instances and userdata need _nexti. It gets the previous iterator (null at first) and
        // returns the next key, or null to stop. The value is then read through Get.
        if (!GetMetaMethod(container, MT_NEXTI, mm)) { ErrorMsg("_nexti failed"); return SQ_NEXT_FAILED; }
        SQObjectPtr prev = iter;
        if (!TryCallValue(mm, container, &prev, 1, next, false)) return SQ_NEXT_FAILED;
        if (sq_type(next) == OT_NULL) return SQ_NEXT_END;
        SQObjectPtr v;
        SQGetResult r = Get(container, next, v, false, false);
        if (r == SQ_GET_FAILED) return SQ_NEXT_FAILED;
        if (r == SQ_GET_MISS) { ErrorMsg("_nexti returned an invalid idx"); return SQ_NEXT_FAILED; }
        iter = next;
        key = next;
        val = v;
        return SQ_NEXT_ITEM;
    }
    case OT_GENERATOR: {
        SQGenerator *g = _generator(container);
        if (g->_state == eDead) return SQ_NEXT_END;
        if (g->_state == eRunning) { ErrorMsg("cannot iterate %s", "generator"); return SQ_NEXT_FAILED; }
        // This path resumes the generator recursively through Resume. The key counts resumptions
        // from 0.
        SQInteger count = sq_type(iter) == OT_INTEGER ? _integer(iter) : 0;
        SQObjectPtr ret;
        SQObjectPtr hold(g);
        if (!Resume(g, ret)) return SQ_NEXT_FAILED;
        // A resume that ends the generator (a return) yields no item.
        if (g->_state == eDead) return SQ_NEXT_END;
        key = count;
        val = ret;
        iter = count + 1;
        return SQ_NEXT_ITEM;
    }
    default:
        ErrorMsg("cannot iterate %s", sqi_type_name(container));
        return SQ_NEXT_FAILED;
    }
}

bool SQVM::PushGeneratorFrame(SQGenerator *g, SQInteger target, bool root) {
    if (g->_state == eDead) return ErrorMsg("resuming dead generator");
    if (g->_state == eRunning) return ErrorMsg("resuming active generator");
    SQClosure *c = _closure(g->_closure);
    SQInteger func = _top;
    SQInteger base = func + 1;
    SQInteger size = (SQInteger)g->_stack.size();
    GrowTo(base + size + 1);
    _stack[(size_t)func] = g->_closure;
    // The saved registers move back onto the stack and the generator's copy is emptied. The
    // generator owns no registers while it runs.
    for (SQInteger i = 0; i < size; i++) _stack[(size_t)(base + i)] = std::move(g->_stack[(size_t)i]);
    g->_stack.clear();
    // The saved `this` is restored from its weak reference, or used as stored if it is not one.
    if (sq_type(g->_weakthis) == OT_WEAKREF) _stack[(size_t)base] = _weakref(g->_weakthis)->_obj;
    else _stack[(size_t)base] = g->_weakthis;
    g->_weakthis.Null();
    SQCallInfo ci;
    ci._closure = SQObjectPtr(c);
    ci._ip = g->_ip;
    ci._base = base;
    // _top is still `func` here, so leaving the frame returns the top to the closure slot.
    ci._prevtop = _top;
    ci._prevbase = _stackbase;
    ci._root = root;
    ci._target = target;
    ci._generator = g;
    SQInteger depth = (SQInteger)_calls.size();
    _calls.push_back(std::move(ci));
    // Traps saved at yield are rebased onto this new stack base and call depth, keeping their
    // order.
    for (auto &t : g->_traps) {
        SQExceptionTrap nt = t;
        nt._stackbase = base;
        nt._callsdepth = depth;
        _etraps.push_back(nt);
    }
    g->_traps.clear();
    g->_state = eRunning;
    _stackbase = base;
    _top = base + c->Proto()->_stacksize;
    if (_debughook_native || sq_type(_debughook) != OT_NULL) CallDebugHook('c');
    return true;
}

bool SQVM::Resume(SQGenerator *g, SQObjectPtr &ret, bool raiseerror) {
    NativeDepth nd(this);
    SQObjectPtr hold(g);
    SQInteger func = _top;
    SQInteger entry = (SQInteger)_calls.size();
    if (!PushGeneratorFrame(g, -1, true)) return false;
    bool ok = Execute(entry, raiseerror, ret);
    // The closure slot pushed at `func` is released once the generator has yielded or ended.
    _stack[(size_t)func].Null();
    return ok;
}

// ---- interpreter loop -----------------------------------------------------------------

// Pops the top script frame and hands `val` to its caller: into the
// caller's target register, or out of Execute (`ret`) for a root frame.
// Returns true when Execute must return.
bool SQVM::ReturnValue(SQObjectPtr &&val, SQObjectPtr &ret) {
    SQCallInfo &c = _calls.back();
    bool root = c._root;
    SQInteger target = c._target;
    // a generator that a foreach resumed ends (returns instead of yielding)
    SQInteger foreachexit = c._generator ? c._foreachexit : -1;
    // A constructor frame returns its `this` (the new instance) whatever the code returned.
    if (c._isctor) val = _stack[(size_t)c._base];
    LeaveFrame();
    if (root) { ret = std::move(val); return true; }
    SQCallInfo &caller = _calls.back();
    // A generator resumed by OP_FOREACH that returns jumps the caller past the loop instead of
    // delivering a value.
    if (foreachexit >= 0) caller._ip += foreachexit;
    else if (target >= 0) _stack[(size_t)(caller._base + target)] = std::move(val);
    // The caller's top goes back to its full register window.
    _top = caller._base + _closure(caller._closure)->Proto()->_stacksize;
    _stackbase = caller._base;
    return false;
}

// Dispatch: with GCC/Clang each handler jumps straight to the next one
// (computed goto, one indirect jump per handler, which predicts far better
// than the single jump of a switch); elsewhere, or with SQ_NO_COMPUTED_GOTO,
// a plain switch. NEXT() must never be used inside a scope that holds an
// SQObjectPtr: an indirect jump out of it would skip the destructor.
#if defined(__GNUC__) && !defined(SQ_NO_COMPUTED_GOTO)
#define SQ_THREADED 1
#define SQ_CASE(op) case op: L_##op:
#define NEXT()                                     \
    {                                              \
        pi = &code[ip++];                          \
        ci->_ip = ip;                              \
        S = _stack.data() + base;                  \
        goto *k_dispatch[pi->op];                  \
    }
// NEXT_FAST(): the same from a path that ran no script and cannot have moved
// the value stack, so the frame's register pointer S is still good.
#define NEXT_FAST()                                \
    {                                              \
        pi = &code[ip++];                          \
        ci->_ip = ip;                              \
        goto *k_dispatch[pi->op];                  \
    }
#else
#define SQ_THREADED 0
#define SQ_CASE(op) case op:
#define NEXT() break
#define NEXT_FAST() break
#endif

// An error found by the loop itself: the last error is set and the loop
// returns to Execute, which finds the trap (no C++ exception).
#define LOOP_ERROR(...) { ErrorMsg(__VA_ARGS__); goto exec_error; }

// R(x): a register, re-read from the stack (safe after anything that may run
// script or grow the stack). S[x]: the same through the frame's pointer taken
// before the instruction, for fast paths that call nothing.
#define R(x) _stack[(size_t)(base + (x))]

// Stores a number or bool in place when the register holds no reference;
// releasing one is out of line to keep the fast paths small.
static SQ_NOINLINE void set_int_slow(SQObjectPtr &d, SQInteger v) { d = v; }
static SQ_NOINLINE void set_float_slow(SQObjectPtr &d, SQFloat v) { d = v; }
static SQ_NOINLINE void set_bool_slow(SQObjectPtr &d, bool v) { d = v; }
static SQ_INLINE void set_int(SQObjectPtr &d, SQInteger v) {
    // A register holding a reference must release it through normal assignment. Otherwise the
    // number is written in place.
    if (ISREFCOUNTED(d._type)) { set_int_slow(d, v); return; }
    d._type = OT_INTEGER;
    d._unVal.nInteger = v;
}
static SQ_INLINE void set_float(SQObjectPtr &d, SQFloat v) {
    if (ISREFCOUNTED(d._type)) { set_float_slow(d, v); return; }
    d._type = OT_FLOAT;
    // The union is zeroed first so bits outside the float are not left over. Raw-value comparisons
    // such as OP_EQ's rely on that.
    d._unVal.raw = 0;
    d._unVal.fFloat = v;
}
static SQ_INLINE void set_bool(SQObjectPtr &d, bool v) {
    if (ISREFCOUNTED(d._type)) { set_bool_slow(d, v); return; }
    d._type = OT_BOOL;
    d._unVal.nInteger = v ? 1 : 0;
}
// Integer shifts as the language defines them for any count.
static inline SQInteger bitwise_int(int op, SQInteger x, SQInteger y) {
    // Same rules as Bitwise; for example, 1 << 64 is 0.
    bool inrange = y >= 0 && y <= 63;
    switch (op) {
    case BW_AND: return x & y;
    case BW_OR: return x | y;
    case BW_XOR: return x ^ y;
    case BW_SHL: return inrange ? (SQInteger)((SQUnsignedInteger)x << y) : 0;
    case BW_SHR: return inrange ? (x >> y) : (x < 0 ? -1 : 0);
    default: return inrange ? (SQInteger)((SQUnsignedInteger)x >> y) : 0;
    }
}
// Table lookup of a literal key: strings are interned, so a string key is
// found by pointer; other keys take the general path.
static SQ_INLINE const SQTable::Node *find_key(const SQTable *t, const SQObject &key) {
    if (sq_type(key) != OT_STRING) return t->Find(key);
    // The node count must be a power of two for the mask. The chain is then walked from the main
    // node.
    const SQTable::Node *n = &t->_nodes[_string(key)->_hash & (SQHash)(t->_numnodes - 1)];
    do {
        // The type check matters: another key type could hold the same bits as the string pointer.
        if (n->key._unVal.pString == key._unVal.pString && sq_type(n->key) == OT_STRING) return n;
        n = n->next;
    } while (n);
    return nullptr;
}

// An instance's method or field found by a literal key, or null for what the
// general lookup must handle (no such member, a weak reference).
static SQ_INLINE const SQObjectPtr *instance_member(SQInstance *in, const SQObject &key) {
    const SQTable::Node *n = find_key(in->_class->_members, key);
    if (!n) return nullptr;
    // A member entry encodes whether it is a field and its index. Fields read the instance's value
    // array, methods read the class's method table.
    size_t mi = (size_t)_member_idx(n->val);
    const SQObjectPtr *mv = nullptr;
    if (!_isfield(n->val)) mv = &in->_class->_methods[mi].val;
    else if (mi < in->_values.size()) mv = &in->_values[mi];
    // Weak references are left to the general lookup, which dereferences them.
    return mv && sq_type(*mv) != OT_WEAKREF ? mv : nullptr;
}

static inline bool cmp_result(int op, SQInteger r) {
    switch (op) {
    case CMP_LT: return r < 0;
    case CMP_LE: return r <= 0;
    case CMP_GT: return r > 0;
    // Any other op (CMP_GE) means greater or equal.
    default: return r >= 0;
    }
}

// A script error in Execute(entry): reports it as asked, then resumes at the
// innermost trap of that execution (true), or leaves its frames (false).
// Out of line: the loop stays small for the register allocator.
SQ_NOINLINE bool SQVM::CatchError(SQInteger entry, bool raiseerror) {
    SQInteger depth = (SQInteger)_calls.size();
    // A trap catches only when it belongs to this execution's frames: its depth is at least
    // `entry` and below the current call depth. Traps from outer executions are left for them.
    bool trapped = !_etraps.empty() && _etraps.back()._callsdepth >= entry && _etraps.back()._callsdepth < depth;
    // The handler is reported when every exception is to be notified, or when raising and nothing
    // here catches it. _top is reset to the failing frame's full window first, so the handler's
    // call lands above its registers.
    if (_ss->_notifyallexceptions || (raiseerror && !trapped)) {
        if (!_calls.empty() && !_calls.back()._native) {
            SQCallInfo &c = _calls.back();
            _top = c._base + _closure(c._closure)->Proto()->_stacksize;
        }
        CallErrorHandler(_lasterror);
    }
    if (!trapped) {
        while ((SQInteger)_calls.size() > entry) LeaveFrame();
        return false;
    }
    SQExceptionTrap t = _etraps.back();
    _etraps.pop_back();
    while ((SQInteger)_calls.size() - 1 > t._callsdepth) LeaveFrame();
    SQCallInfo &c = _calls.back();
    // the try block's locals end here: closures that captured them keep their last values
    CloseOuters(c._base + t._target);
    c._ip = t._ip;
    _stackbase = c._base;
    _top = c._base + _closure(c._closure)->Proto()->_stacksize;
    // The error value lands in the catch variable's register.
    _stack[(size_t)(c._base + t._target)] = _lasterror;
    return true;
}

// The instruction loop: runs the frames above `entry` until the root frame
// returns or the VM suspends (true), or an error is raised (false, the last
// error set; the frames are left for CatchError).
bool SQVM::Interpret(SQInteger entry, SQObjectPtr &ret) {
    // Each pass of this loop loads one frame. Calls, returns, yields and resumes that change the
    // frame go to newframe, which comes back here.
    for (;;) {
        // Frame state, reloaded only when the running frame changes
        // (calls, returns, yields, resumes): those cases `goto newframe`.
        SQCallInfo *ci = &_calls.back();
        // (closure and prototype are re-read where needed: fewer
        // values live across the loop leaves more of them in registers)
#define CL (_closure(ci->_closure))
#define FP (CL->Proto())
        // Code and literals are cached for the frame, so a fast call or return that changes frame
        // must reset them itself.
        const SQInstruction *code = FP->_instructions.data();
        const SQObjectPtr *lits = FP->_literals.data();
        SQInteger base = ci->_base;
        // The frame's _ip is kept equal to ip (the next instruction) at
        // every instruction, for whatever reads it (errors, calls, traps).
        SQInteger ip = ci->_ip;
        const SQInstruction *pi;
        SQObjectPtr *S;
// `i` is the current instruction and is undefined again after the loop.
#define i (*pi)
        for (;;) {
        pi = &code[ip++];
        ci->_ip = ip;
        // S is recomputed because the stack may have moved since the last instruction.
        S = _stack.data() + base;
#if SQ_THREADED
        // Every opcode that reaches here was made by the compiler or
        // passed the loader's verification, so it indexes the table.
        static const void *const k_dispatch[OP_COUNT] = {
#define SQ_LABEL_ADDR(name) &&L_##name,
            SQ_OPCODES(SQ_LABEL_ADDR)
#undef SQ_LABEL_ADDR
        };
        // Threaded mode jumps straight to the handler. The switch below is then only reached by
        // `break`, which falls to the end of this loop and re-enters here.
        goto *k_dispatch[pi->op];
#endif
        // Handlers ending in break leave the switch and return to the top of this loop, which
        // fetches the next instruction exactly as NEXT() does in both modes.
        switch (i.op) {
        SQ_CASE(OP_LOAD) S[i.a] = lits[i.b]; NEXT_FAST();
        SQ_CASE(OP_LOADINT) set_int(S[i.a], (SQInteger)i.b); NEXT_FAST();
        // The float literal is stored as 4 bytes in the b field and copied bit for bit.
        SQ_CASE(OP_LOADFLOAT) { int32_t bits = i.b; SQFloat f; memcpy(&f, &bits, 4); set_float(S[i.a], f); NEXT_FAST(); }
        SQ_CASE(OP_LOADBOOL) set_bool(S[i.a], i.b != 0); NEXT_FAST();
        SQ_CASE(OP_LOADNULLS) for (int k = 0; k < i.b; k++) S[i.a + k].Null(); break;
        SQ_CASE(OP_MOVE) S[i.a] = S[i.b]; NEXT_FAST();
        SQ_CASE(OP_LOADROOT) R(i.a) = ThisRoot(ci); break;
        SQ_CASE(OP_GETBASE) R(i.a) = CL->_base; break;
        SQ_CASE(OP_GETK) {
            // Fast paths read only registers and plain stored values. Anything else, including
            // weak references, goes through GetOrFail.
            if (sq_type(S[i.b]) == OT_TABLE) {
                const SQTable::Node *n = find_key(_table(S[i.b]), lits[i.c]);
                if (n && sq_type(n->val) != OT_WEAKREF) { S[i.a] = n->val; NEXT_FAST(); }
            } else if (sq_type(S[i.b]) == OT_INSTANCE) {
                const SQObjectPtr *mv = instance_member(_instance(S[i.b]), lits[i.c]);
                if (mv) { S[i.a] = *mv; NEXT_FAST(); }
            } else if (sq_type(S[i.b]) == OT_CLASS) {   // `base.f`, `Class.member`
                SQClass *cls = _class(S[i.b]);
                const SQTable::Node *n = find_key(cls->_members, lits[i.c]);
                if (n) {
                    size_t mi = (size_t)_member_idx(n->val);
                    const SQObjectPtr &mv = _isfield(n->val) ? cls->_defaultvalues[mi].val : cls->_methods[mi].val;
                    if (sq_type(mv) != OT_WEAKREF) { S[i.a] = mv; NEXT_FAST(); }
                }
            }
            // The general path copies its operands, since a metamethod may move the stack. It
            // writes the result through R.
            SQObjectPtr tmp, o = R(i.b), k = lits[i.c];
            // f bit 0 enables the root fallback when the key is missing.
            if (!GetOrFail(o, k, tmp, i.f & 1)) goto exec_error;
            R(i.a) = std::move(tmp);
            break;
        }
        SQ_CASE(OP_PREPCALLK) {
            // GETK into a, and the object into a+1 (a call's `this`)
            const SQObjectPtr &o = S[i.b];
            if (sq_type(o) == OT_TABLE) {
                const SQTable::Node *n = find_key(_table(o), lits[i.c]);
                if (n && sq_type(n->val) != OT_WEAKREF) { S[i.a] = n->val; S[i.a + 1] = S[i.b]; NEXT_FAST(); }
            } else if (sq_type(o) == OT_INSTANCE) {
                const SQObjectPtr *mv = instance_member(_instance(o), lits[i.c]);
                if (mv) { S[i.a] = *mv; S[i.a + 1] = S[i.b]; NEXT_FAST(); }
            }
            {
                // Both the method and `this` are written after the lookup, so a metamethod cannot
                // leave them half set.
                SQObjectPtr tmp, obj = R(i.b), k = lits[i.c];
                if (!GetOrFail(obj, k, tmp, i.f & 1)) goto exec_error;
                R(i.a) = std::move(tmp);
                R(i.a + 1) = std::move(obj);
            }
            NEXT();
        }
        SQ_CASE(OP_GET) {
            if (sq_type(S[i.b]) == OT_ARRAY && sq_type(S[i.c]) == OT_INTEGER) {
                SQArray *arr = _array(S[i.b]);
                SQInteger idx = _integer(S[i.c]);
                // The unsigned compare rejects negative indices too: -1 becomes huge and fails the
                // bound.
                if ((SQUnsignedInteger)idx < (SQUnsignedInteger)arr->Size() && sq_type(arr->_values[(size_t)idx]) != OT_WEAKREF) {
                    S[i.a] = arr->_values[(size_t)idx];
                    NEXT_FAST();
                }
            } else if (sq_type(S[i.b]) == OT_TABLE) {
                const SQTable::Node *n = _table(S[i.b])->Find(S[i.c]);
                if (n && sq_type(n->val) != OT_WEAKREF) { S[i.a] = n->val; NEXT_FAST(); }
            }
            SQObjectPtr tmp, o = R(i.b), k = R(i.c);
            if (!GetOrFail(o, k, tmp, i.f & 1)) goto exec_error;
            R(i.a) = std::move(tmp);
            break;
        }
        SQ_CASE(OP_SETK) {
            if (sq_type(S[i.a]) == OT_INSTANCE) {
                SQInstance *in = _instance(S[i.a]);
                const SQTable::Node *n = find_key(in->_class->_members, lits[i.b]);
                // Only a field within the instance's value array is stored directly. Methods,
                // missing keys and the rest go through Set.
                if (n && _isfield(n->val) && (size_t)_member_idx(n->val) < in->_values.size()) {
                    in->_values[(size_t)_member_idx(n->val)] = S[i.c];
                    NEXT_FAST();
                }
            }
            SQObjectPtr o = R(i.a), v = R(i.c);
            if (!Set(o, lits[i.b], v, i.f & 1)) goto exec_error;
            break;
        }
        SQ_CASE(OP_SET) {
            if (sq_type(S[i.a]) == OT_ARRAY && sq_type(S[i.b]) == OT_INTEGER) {
                SQArray *arr = _array(S[i.a]);
                SQInteger idx = _integer(S[i.b]);
                if ((SQUnsignedInteger)idx < (SQUnsignedInteger)arr->Size()) { arr->_values[(size_t)idx] = S[i.c]; NEXT_FAST(); }
            }
            SQObjectPtr o = R(i.a), k = R(i.b), v = R(i.c);
            if (!Set(o, k, v, i.f & 1)) goto exec_error;
            break;
        }
        SQ_CASE(OP_NEWSLOT) { SQObjectPtr o = R(i.a), k = R(i.b), v = R(i.c); if (!NewSlot(o, k, v, false, i.f & 1)) goto exec_error; break; }
        SQ_CASE(OP_DELETE) { SQObjectPtr o = R(i.b), k = R(i.c), res; if (!DeleteSlot(o, k, res)) goto exec_error; R(i.a) = res; break; }
        // Ref gives the captured variable, whether its outer is still open on a stack or already
        // closed.
        SQ_CASE(OP_GETOUTER) R(i.a) = _outer(CL->_outervalues[(size_t)i.b])->Ref(); break;
        SQ_CASE(OP_SETOUTER) { SQObjectPtr v = R(i.a); _outer(CL->_outervalues[(size_t)i.b])->Ref() = v; break; }
        SQ_CASE(OP_ARITH) {
            // f: the operator character; ARITH_K: c is a literal index
            const SQObjectPtr &x = S[i.b], &y = (i.f & ARITH_K) ? lits[i.c] : S[i.c];
            int op = i.f & ~ARITH_K;
            if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {
                SQInteger sx = _integer(x), sy = _integer(y);
                SQUnsignedInteger ux = (SQUnsignedInteger)sx, uy = (SQUnsignedInteger)sy;
                bool divisible = sy != 0 && sy != -1;   // the others raise (or overflow) in Arith
                switch (op) {
                case '+': set_int(S[i.a], (SQInteger)(ux + uy)); goto arith_done;
                case '-': set_int(S[i.a], (SQInteger)(ux - uy)); goto arith_done;
                case '*': set_int(S[i.a], (SQInteger)(ux * uy)); goto arith_done;
                // Division by 0 or -1 falls through to Arith, which reports errors and the
                // INT64_MIN / -1 overflow.
                case '/': if (divisible) { set_int(S[i.a], sx / sy); goto arith_done; } break;
                // Integer % by 0 or -1 also goes to Arith, which reports 0 and checks INT64_MIN %
                // -1.
                case '%': if (divisible) { set_int(S[i.a], sx % sy); goto arith_done; } break;
                default: break;
                }
            } else if (sq_type(x) == OT_FLOAT && sq_type(y) == OT_FLOAT) {
                SQFloat fx = _float(x), fy = _float(y);
                switch (op) {
                case '+': set_float(S[i.a], fx + fy); goto arith_done;
                case '-': set_float(S[i.a], fx - fy); goto arith_done;
                case '*': set_float(S[i.a], fx * fy); goto arith_done;
                case '/': set_float(S[i.a], fx / fy); goto arith_done;
                // Float % is left to Arith's fmod.
                default: break;
                }
            } else if (sq_isnumeric(x) && sq_isnumeric(y) && op != '%') {
                SQFloat fx = tofloat(x), fy = tofloat(y);
                switch (op) {
                case '+': set_float(S[i.a], fx + fy); goto arith_done;
                case '-': set_float(S[i.a], fx - fy); goto arith_done;
                case '*': set_float(S[i.a], fx * fy); goto arith_done;
                default: set_float(S[i.a], fx / fy); goto arith_done;
                }
            }
            {
                // Everything else, including strings and metamethods, goes through Arith on
                // copies, since it may run script.
                SQObjectPtr a = x, b = y, res;
                if (!Arith(op, res, a, b)) goto exec_error;
                R(i.a) = std::move(res);
            }
            NEXT();
        // Reached only from fast paths that ran no script, so S is still valid.
        arith_done:
            NEXT_FAST();
        }
#define ARITH_FAST(OPC, CH, EXPR)                                                                        \
        SQ_CASE(OPC) {                                                                                     \
            const SQObjectPtr &x = S[i.b], &y = (i.f & 1) ? lits[i.c] : S[i.c];                        \
            if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {                                 \
                SQUnsignedInteger ux = (SQUnsignedInteger)_integer(x), uy = (SQUnsignedInteger)_integer(y); \
                set_int(S[i.a], (SQInteger)(EXPR(ux, uy)));                                             \
                NEXT_FAST();                                                                                 \
            }                                                                                           \
            if (sq_isnumeric(x) && sq_isnumeric(y)) {                                                   \
                SQFloat fx = tofloat(x), fy = tofloat(y);                                               \
                set_float(S[i.a], EXPR(fx, fy));                                                        \
                NEXT_FAST();                                                                                 \
            }                                                                                           \
            {   /* NEXT() never leaves a scope holding values */                                   \
                SQObjectPtr a = x, b = y, res;                                                          \
                if (!Arith(CH, res, a, b)) goto exec_error;                                             \
                R(i.a) = std::move(res);                                                                \
            }                                                                                           \
            NEXT();                                                                                     \
        }
#define EXPR_ADD(p, q) ((p) + (q))
#define EXPR_SUB(p, q) ((p) - (q))
#define EXPR_MUL(p, q) ((p) * (q))
        ARITH_FAST(OP_ADD, '+', EXPR_ADD)
        ARITH_FAST(OP_SUB, '-', EXPR_SUB)
        ARITH_FAST(OP_MUL, '*', EXPR_MUL)
        SQ_CASE(OP_JCMP) {
            // Jumps by i.b when the comparison is false. f & 7 selects the comparison, and JCMP_K
            // takes the right side from the literals.
            const SQObjectPtr &x = S[i.a], &y = (i.f & JCMP_K) ? lits[i.c] : S[i.c];
            int f = i.f & 7;
            bool r;
            if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {
                SQInteger a = _integer(x), b = _integer(y);
                switch (f) {
                case CMP_LT: r = a < b; break;
                case CMP_LE: r = a <= b; break;
                case CMP_GT: r = a > b; break;
                case CMP_GE: r = a >= b; break;
                case JCMP_EQ: r = a == b; break;
                default: r = a != b; break;
                }
            } else if (f == JCMP_EQ || f == JCMP_NE) {
                // Same non-float types compare raw values for equality. Floats and mixed types go
                // through IsEqual, so 1 == 1.0 holds.
                bool e = (sq_type(x) == sq_type(y) && sq_type(x) != OT_FLOAT) ? _rawval(x) == _rawval(y) : IsEqual(x, y);
                r = f == JCMP_EQ ? e : !e;
            } else if (sq_type(x) == OT_FLOAT && sq_type(y) == OT_FLOAT) {
                SQFloat a = _float(x), b = _float(y);
                uint32_t ba, bb;
                memcpy(&ba, &a, 4);
                memcpy(&bb, &b, 4);
                // Equal bits count as equal (0.0 and -0.0 do not). Otherwise the order decides,
                // and a NaN compares as greater.
                r = cmp_result(f, ba == bb ? 0 : a < b ? -1 : 1);
            } else {
                {
                    SQObjectPtr a = x, b = y;
                    bool failed = false;
                    // Compare may run _cmp and move the stack, so the operands are copies and the
                    // exit below uses NEXT().
                    SQInteger c = Compare(a, b, failed);   // `_cmp` may run script
                    if (failed) goto exec_error;
                    r = cmp_result(f, c);
                }
                if (!r) ip += i.b;
                NEXT();
            }
            if (!r) ip += i.b;
            NEXT_FAST();
        }
        SQ_CASE(OP_BITW) {
            const SQObjectPtr &x = S[i.b], &y = (i.f & BITW_K) ? lits[i.c] : S[i.c];
            int op = i.f & ~BITW_K;
            if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {
                set_int(S[i.a], bitwise_int(op, _integer(x), _integer(y)));
                NEXT_FAST();
            }
            SQObjectPtr a = x, b = y, res;
            if (!Bitwise(op, res, a, b)) goto exec_error;
            R(i.a) = res;
            break;
        }
        SQ_CASE(OP_CMP) {
            const SQObjectPtr &x = S[i.b], &y = S[i.c];
            if (i.f == CMP_3W) {
                if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {
                    SQInteger a = _integer(x), b = _integer(y);
                    // CMP_3W stores -1, 0 or 1. Non-integer operands fall through to Compare.
                    set_int(S[i.a], a == b ? 0 : a < b ? -1 : 1);
                    NEXT_FAST();
                }
            } else {
                if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {
                    SQInteger a = _integer(x), b = _integer(y);
                    set_bool(S[i.a], cmp_result(i.f, a == b ? 0 : a < b ? -1 : 1));
                    NEXT_FAST();
                }
                if (sq_type(x) == OT_FLOAT && sq_type(y) == OT_FLOAT) {
                    // equal only when the bits are (0.0 and -0.0 differ, as in ObjCmp)
                    SQFloat a = _float(x), b = _float(y);
                    uint32_t ba, bb;
                    memcpy(&ba, &a, 4);
                    memcpy(&bb, &b, 4);
                    set_bool(S[i.a], cmp_result(i.f, ba == bb ? 0 : a < b ? -1 : 1));
                    NEXT_FAST();
                }
            }
            SQObjectPtr a = x, b = y;
            SQInteger r;
            // The general path stores through R, since Compare may have run script.
            if (sq_type(a) == OT_INTEGER && sq_type(b) == OT_INTEGER) r = _integer(a) == _integer(b) ? 0 : _integer(a) < _integer(b) ? -1 : 1;
            else {
                bool failed = false;
                r = Compare(a, b, failed);
                if (failed) goto exec_error;
            }
            switch (i.f) {
            case CMP_LT: R(i.a) = r < 0; break;
            case CMP_LE: R(i.a) = r <= 0; break;
            case CMP_GT: R(i.a) = r > 0; break;
            case CMP_GE: R(i.a) = r >= 0; break;
            default: R(i.a) = r; break;
            }
            break;
        }
        SQ_CASE(OP_EQ) {
            const SQObjectPtr &x = S[i.b], &y = S[i.c];
            // Same non-float types compare by raw value. Floats and mixed types go through
            // IsEqual. f inverts the result for !=.
            bool e = (sq_type(x) == sq_type(y) && sq_type(x) != OT_FLOAT) ? _rawval(x) == _rawval(y) : IsEqual(x, y);
            set_bool(S[i.a], i.f ? !e : e);
            NEXT_FAST();
        }
        SQ_CASE(OP_NOT) set_bool(S[i.a], sqi_isfalse(S[i.b])); NEXT_FAST();
        SQ_CASE(OP_NEG) { SQObjectPtr a = R(i.b), res; if (!Negate(res, a)) goto exec_error; R(i.a) = res; break; }
        SQ_CASE(OP_BNOT)
            if (sq_type(R(i.b)) != OT_INTEGER) LOOP_ERROR("attempt to perform a bitwise op on a %s", sqi_type_name(R(i.b)));
            // Only integers have a bitwise not, and there is no metamethod for it.
            R(i.a) = ~_integer(R(i.b));
            break;
        SQ_CASE(OP_TYPEOF) {
            bool ok;
            { SQObjectPtr a = R(i.b), res; ok = TypeOf(a, res); if (ok) R(i.a) = res; }
            if (!ok) goto exec_error;
            break;
        }
        SQ_CASE(OP_CLONE) { SQObjectPtr a = R(i.b), res; if (!Clone(a, res)) goto exec_error; R(i.a) = res; break; }
        SQ_CASE(OP_RESUME)
            // the register holds the generator while its frame is pushed
            if (sq_type(R(i.b)) != OT_GENERATOR) LOOP_ERROR("trying to resume a '%s',only genenerator can be resumed", sqi_type_name(R(i.b)));
            // The generator's frame delivers its yield into register i.a of this frame.
            if (!PushGeneratorFrame(_generator(R(i.b)), i.a, false)) goto exec_error;
            goto newframe;
        SQ_CASE(OP_IN) {
            const SQObjectPtr &k = R(i.b), &o = R(i.c);
            bool r = false;
            SQObjectPtr tmp;
            switch (sq_type(o)) {
            case OT_TABLE: r = _table(o)->Find(k) != nullptr; break;
            // Array membership is an index range check: 2 in [7,8,9] is true, 3 is not.
            case OT_ARRAY: if (sq_isnumeric(k)) { SQInteger x = tointeger(k); r = x >= 0 && x < _array(o)->Size(); } break;
            // String membership accepts negative indices down to -length, matching Get's reading
            // from the end.
            case OT_STRING: if (sq_isnumeric(k)) { SQInteger x = tointeger(k), l = _string(o)->_len; r = x >= -l && x < l; } break;
            // Classes and instances test only member keys, not instance values.
            case OT_CLASS: r = _class(o)->_members->Find(k) != nullptr; break;
            case OT_INSTANCE: r = _instance(o)->_class->_members->Find(k) != nullptr; break;
            default: break;
            }
            R(i.a) = r;
            break;
        }
        SQ_CASE(OP_INSTANCEOF) {
            const SQObjectPtr &o = R(i.b), &c = R(i.c);
            if (sq_type(c) != OT_CLASS) LOOP_ERROR("cannot apply instanceof between a %s and a %s", sqi_type_name(c), sqi_type_name(o));
            // Any non-instance on the left gives false rather than an error.
            R(i.a) = sq_type(o) == OT_INSTANCE && _instance(o)->InstanceOf(_class(c));
            break;
        }
        SQ_CASE(OP_JMP) ip += i.b; NEXT_FAST();
        // JZ and JNZ test truthiness through sqi_isfalse.
        SQ_CASE(OP_JZ) if (sqi_isfalse(S[i.a])) ip += i.b; NEXT_FAST();
        SQ_CASE(OP_JNZ) if (!sqi_isfalse(S[i.a])) ip += i.b; NEXT_FAST();
        SQ_CASE(OP_CALL) SQ_CASE(OP_TAILCALL) {
            SQInteger func = base + i.b;
            SQObjectPtr &callee = _stack[(size_t)func];
            // The direct call, the closure, class and native paths below all leave the callee in
            // its slot.
            if (sq_type(callee) == OT_CLOSURE && i.op == OP_CALL) {
                // Fast call of a script function with exactly its
                // parameters: the frame is pushed here, no hook runs.
                SQClosure *c = _closure(callee);
                SQFunctionProto *p = c->Proto();
                if (p->_nparameters == i.c && !p->_bgenerator && !p->_varparams && sq_type(c->_env) == OT_NULL &&
                    !_debughook_native && sq_type(_debughook) == OT_NULL && !_calls.full()) {
                    SQInteger nb = func + 1;
                    GrowTo(nb + p->_stacksize + i.c + 1);
                    // Registers past the arguments are not cleared: code
                    // writes each before reading it, and the return
                    // clears the whole frame.
                    SQCallInfo &nci = _calls.push_unchecked();
                    nci._closure = SQObjectPtr(OT_CLOSURE, c);
                    nci._base = nb;
                    nci._prevtop = _top;
                    nci._prevbase = _stackbase;
                    nci._target = i.a;
                    _stackbase = nb;
                    _top = nb + p->_stacksize;
                    // continue in the new frame without reloading it
                    ci = &nci;
                    code = p->_instructions.data();
                    lits = p->_literals.data();
                    base = nb;
                    ip = 0;
                    // NEXT() recomputes S from the new base.
                    NEXT();
                }
            }
            if (sq_type(callee) == OT_CLOSURE && !_closure(callee)->Proto()->_bgenerator) {
                if (i.op == OP_TAILCALL) {
                    // A tail call reuses the caller's frame. The callee and its arguments move
                    // down to the caller's own closure slot (base-1), the caller's frame is
                    // popped, and the callee starts with the caller's target and root flag.
                    SQCallInfo old = *ci;
                    CloseOuters(base);
                    SQObjectPtr callee2 = callee;
                    SQObjectPtr savedfunc = _stack[(size_t)(base - 1)];
                    // The slot's previous value is restored after the start; by then the new frame
                    // holds the closure itself.
                    _stack[(size_t)(base - 1)] = callee2;
                    for (int k = 0; k < i.c; k++) _stack[(size_t)(base + k)] = _stack[(size_t)(func + 1 + k)];
                    // The caller's other locals stay until the call has
                    // started: a failed start reports them as they were
                    // (and its frame, top restored, clears them as it ends).
                    SQInteger oldtop = _top;
                    _calls.pop_back();
                    _top = base + i.c;
                    _stackbase = old._prevbase;
                    SQStartResult st;
                    try {
                        st = StartCall(base - 1, i.c, old._target, old._root);
                    } catch (...) {
                        _stack[(size_t)(base - 1)] = savedfunc;
                        _calls.push_back(old);
                        _top = oldtop;
                        throw;
                    }
                    _stack[(size_t)(base - 1)] = savedfunc;
                    if (st == SQ_START_FAILED) {   // reported by the frame that called
                        _calls.push_back(old);
                        _top = oldtop;
                        goto exec_error;
                    }
                    // Registers between the new frame's top and the old one's belonged to the
                    // replaced frame.
                    for (SQInteger k = _top; k < oldtop; k++) _stack[(size_t)k].Null();
                    SQCallInfo &nci = _calls.back();
                    nci._prevtop = old._prevtop;
                    nci._prevbase = old._prevbase;
                    // The new frame inherits where to return, whether it is a constructor, and its
                    // generator and foreach exit.
                    nci._ncalls = old._ncalls + 1;
                    nci._isctor = old._isctor;
                    // a generator's tail call ends it when the callee returns
                    nci._generator = old._generator;
                    nci._foreachexit = old._foreachexit;
                    goto newframe;
                }
                SQInteger target = i.op == OP_TAILCALL ? -2 : i.a;
                if (StartCall(func, i.c, target, false) == SQ_START_FAILED) goto exec_error;
                goto newframe;
            }
            SQObjectPtr res;
            if (sq_type(callee) == OT_NATIVECLOSURE) {
                SQNativeResult nr = CallNativeOp(func, i.c, res, true);
                // A native that fails leaves its error for the trap search.
                if (nr == SQ_NATIVE_FAILED) goto exec_error;
                if (nr == SQ_NATIVE_SUSPENDED) {
                    // suspended: hand the value out of the outermost execution
                    _suspended = true;
                    // A tail call's suspended value has no register to land in (-1).
                    _suspended_target = i.op == OP_TAILCALL ? -1 : i.a;
                    _suspended_entry = entry;
                    ret = res;
                    return true;
                }
            } else if (sq_type(callee) == OT_CLASS) {
                SQObjectPtr cls = callee, inst, ctor;
                CreateInstance(_class(cls), inst);
                // A script constructor runs as a frame of this loop. _isctor makes its return
                // deliver the instance.
                if (_class(cls)->GetConstructor(ctor) && sq_type(ctor) == OT_CLOSURE && !_closure(ctor)->Proto()->_bgenerator && i.op == OP_CALL) {
                    _stack[(size_t)func] = ctor;
                    _stack[(size_t)(func + 1)] = inst;
                    if (StartCall(func, i.c, i.a, false) == SQ_START_FAILED) goto exec_error;
                    _calls.back()._isctor = true;
                    goto newframe;
                }
                // Natives and other constructors run through Call with the instance as `this`, and
                // their result is discarded.
                if (sq_type(ctor) != OT_NULL) {
                    _stack[(size_t)func] = ctor;
                    _stack[(size_t)(func + 1)] = inst;
                    SQObjectPtr dummy;
                    if (!Call(func, i.c, dummy, false)) goto exec_error;
                }
                res = inst;
            } else if (!Call(func, i.c, res, false)) {
                goto exec_error;
            }
            if (i.op == OP_TAILCALL) {
                // A tail call of a non-script callee returns its result at once from this frame.
                if (ReturnValue(std::move(res), ret)) return true;
                goto newframe;
            }
            R(i.a) = std::move(res);
            break;
        }
        SQ_CASE(OP_RETURN) {
            // Fast return from a plain script frame into its script
            // caller: nothing to close, no trap of this frame, no hook.
            // (open outers are listed newest first, so one of this
            // frame's would be at the head)
            if (!ci->_generator && !ci->_isctor && (!_openouters || _openouters->_idx < base) && !_debughook_native &&
                sq_type(_debughook) == OT_NULL && (_etraps.empty() || _etraps.back()._callsdepth < (SQInteger)_calls.size() - 1)) {
                SQInteger target = ci->_target;
                SQCallInfo *caller;
                {   // the value is handed over before NEXT() leaves this scope
                    SQObjectPtr val;
                    // The fast return moves the value out of the register, since the frame's
                    // registers are about to be cleared.
                    if (i.f & 1) val = std::move(S[i.a]);   // the frame's registers are done with
                    // A root frame keeps the caller's values below its previous top. Otherwise the
                    // whole frame from its base is cleared.
                    SQInteger from = ci->_root && ci->_prevtop > base ? ci->_prevtop : base;
                    SQInteger end = _top;
                    clear_slots(S + (from - base), S + (end - base));
                    // A root frame hands the value out of Interpret.
                    if (ci->_root) {   // back to the native or host that called
                        _top = ci->_prevtop;
                        _stackbase = ci->_prevbase;
                        _calls.pop_back();
                        ret = std::move(val);
                        return true;
                    }
                    _calls.pop_back();
                    caller = &_calls.back();
                    // Without a target (-1) the value is dropped.
                    if (target >= 0) _stack[(size_t)(caller->_base + target)] = std::move(val);
                }
                SQFunctionProto *cp = _closure(caller->_closure)->Proto();
                _top = caller->_base + cp->_stacksize;
                _stackbase = caller->_base;
                // continue in the caller without reloading it
                ci = caller;
                code = cp->_instructions.data();
                lits = cp->_literals.data();
                base = caller->_base;
                ip = caller->_ip;
                NEXT();
            }
            {
                SQObjectPtr val;
                if (i.f & 1) val = S[i.a];
                if (ReturnValue(std::move(val), ret)) return true;
            }
            goto newframe;
        }
        SQ_CASE(OP_YIELD) {
            // Yield is valid only inside a frame running a generator.
            if (!ci->_generator) LOOP_ERROR("internal vm error, yielding dead generator");
            SQGenerator *g = ci->_generator;
            SQObjectPtr val;
            if (i.f & 1) val = R(i.a);
            // Outers are closed before the registers move out, so captured locals keep their
            // values.
            CloseOuters(base);
            SQInteger size = FP->_stacksize;
            g->_stack.resize((size_t)size);
            for (SQInteger k = 0; k < size; k++) g->_stack[(size_t)k] = std::move(_stack[(size_t)(base + k)]);
            g->HoldThisWeakly();
            SQInteger depth = (SQInteger)_calls.size() - 1;
            std::vector<SQExceptionTrap> mine;
            // Traps of this frame move into the generator in their original order and come back on
            // resume.
            while (!_etraps.empty() && _etraps.back()._callsdepth >= depth) { mine.insert(mine.begin(), _etraps.back()); _etraps.pop_back(); }
            g->_traps = mine;
            g->_ip = ci->_ip;
            g->_state = eSuspended;
            // The frame no longer counts as a generator frame, so LeaveFrame does not mark it dead
            // and ReturnValue treats the yield as a value, not a foreach exit.
            ci->_generator = nullptr;
            if (ReturnValue(std::move(val), ret)) return true;
            goto newframe;
        }
        SQ_CASE(OP_NEWTABLE) R(i.a) = SQObjectPtr(new SQTable(_ss, i.b)); break;
        // The array starts empty with room for i.b values that OP_APPEND adds.
        SQ_CASE(OP_NEWARRAY) { SQArray *a = new SQArray(_ss, 0); a->_values.reserve((size_t)i.b); R(i.a) = SQObjectPtr(a); break; }
        SQ_CASE(OP_APPEND)
            if (sq_type(R(i.a)) != OT_ARRAY) LOOP_ERROR("internal VM error");
            // Appending stops with an error at SQ_MAX_ARRAY elements.
            if (_array(R(i.a))->Size() >= SQ_MAX_ARRAY) LOOP_ERROR("out of memory");
            _array(R(i.a))->_values.push_back(R(i.b));
            break;
        SQ_CASE(OP_CLOSURE) {
            SQFunctionProto *np = _funcproto(FP->_functions[(size_t)i.b]);
            SQClosure *nc = new SQClosure(_ss, np);
            SQObjectPtr ncobj(nc);
            for (auto &ov : np->_outervalues) {
                if (ov._fromlocal) {
                    SQInteger idx = base + ov._src;
                    SQOuter *o = _openouters;
                    while (o && o->_idx != idx) o = o->_nextopen;
                    if (!o) {
                        o = new SQOuter(_ss);
                        o->_vm = this;
                        o->_idx = idx;
                        o->_nextopen = _openouters;
                        _openouters = o;
                    }
                    nc->_outervalues.push_back(SQObjectPtr(o));
                } else {
                    nc->_outervalues.push_back(CL->_outervalues[(size_t)ov._src]);
                }
            }
            // Default parameter values were evaluated into registers starting at i.c, one per
            // default.
            for (size_t k = 0; k < np->_defaultparams.size(); k++) nc->_defaultparams.push_back(R(i.c + (int)k));
            // A new closure remembers the VM's root table of this moment, not its parent's root.
            if (sq_type(_roottable) == OT_TABLE) nc->_root = SQObjectPtr(_table(_roottable)->GetWeakRef(OT_TABLE));
            R(i.a) = ncobj;
            break;
        }
        SQ_CASE(OP_CLOSE) CloseOuters(base + i.a); break;
        SQ_CASE(OP_FOREACH) {
            if (sq_type(R(i.a)) == OT_GENERATOR) {
                // Resumed in this loop, not recursively, so generators
                // iterating generators can nest thousands deep: the
                // yield lands in the value register, a return ends the loop.
                SQGenerator *g = _generator(R(i.a));
                // A dead generator ends the loop at once.
                if (g->_state == eDead) { ip += i.b; break; }
                if (g->_state == eRunning) LOOP_ERROR("cannot iterate %s", "generator");
                // index and iterator both count the resumptions from 0
                SQInteger count = sq_type(R(i.a + 3)) == OT_INTEGER ? _integer(R(i.a + 3)) + 1 : 0;
                R(i.a + 3) = count;
                R(i.a + 1) = count;
                // The yield lands in register a+2. A return takes the foreach exit (i.b) in
                // ReturnValue.
                if (!PushGeneratorFrame(g, i.a + 2, false)) goto exec_error;   // its state was checked: cannot fail
                _calls.back()._foreachexit = i.b;
                goto newframe;
            }
            SQNextResult nr;
            {   // the error jump leaves no scope with values to destroy (a leaner loop)
                SQObjectPtr cont = R(i.a), iter = R(i.a + 3), k, v;
                // The container and iterator are copies, because ForeachNext may run script that
                // moves the stack.
                nr = ForeachNext(cont, iter, k, v);
                if (nr == SQ_NEXT_ITEM) {
                    R(i.a + 1) = k;
                    R(i.a + 2) = v;
                    R(i.a + 3) = iter;
                }
            }
            if (nr == SQ_NEXT_FAILED) goto exec_error;
            // At the end the loop is skipped by i.b instructions.
            if (nr == SQ_NEXT_END) ip += i.b;
            break;
        }
        SQ_CASE(OP_PUSHTRAP) {
            SQExceptionTrap t;
            t._stackbase = base;
            t._target = i.a;
            // The handler's address is relative to the instruction after this one.
            t._ip = ci->_ip + i.b;
            // The depth is this frame's index, which CatchError and LeaveFrame compare against.
            t._callsdepth = (SQInteger)_calls.size() - 1;
            _etraps.push_back(t);
            break;
        }
        // Pops up to i.b traps. An empty list stops early.
        SQ_CASE(OP_POPTRAP) for (int k = 0; k < i.b && !_etraps.empty(); k++) _etraps.pop_back(); break;
        // Any value can be thrown. A thrown null makes call_lookup_mm read a failed _get or _set
        // as a miss.
        SQ_CASE(OP_THROW) SetError(R(i.a)); goto exec_error;
        SQ_CASE(OP_CLASS) {
            // A negative i.c means no attributes, and a negative i.b means no base class.
            SQObjectPtr attrs = i.c >= 0 ? R(i.c) : SQObjectPtr(), res;
            SQObjectPtr basecls = i.b >= 0 ? R(i.b) : SQObjectPtr();
            if (!CreateClass(i.b >= 0 ? &basecls : nullptr, attrs, res)) goto exec_error;
            R(i.a) = res;
            break;
        }
        SQ_CASE(OP_NEWMEMBER) {
            // f bit 0 marks a static member, and bit 1 says attributes follow in register c+1.
            SQObjectPtr c = R(i.a), k = R(i.b), v = R(i.c), attrs = (i.f & 2) ? R(i.c + 1) : SQObjectPtr();
            if (!NewMember(c, k, v, attrs, i.f & 1, false)) goto exec_error;
            break;
        }
        SQ_CASE(OP_LINE)
            if (_debughook_native || sq_type(_debughook) != OT_NULL) CallDebugHook('l', i.b);
            break;
        default:
            // Any opcode without a handler raises an internal error.
            LOOP_ERROR("internal VM error");
        }
        }
    newframe:;
#undef CL
#undef FP
#undef i
    }
// Reached only through goto exec_error. The last error is already set and the frames are left for
// CatchError.
exec_error:
    return false;
}
