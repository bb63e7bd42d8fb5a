// The virtual machine (one per thread): value stack, call frames, execution.
#ifndef SQVM_H
#define SQVM_H

#include "sqobject.h"
#include "sqstate.h"
#include "sqnativestack.h"
#include <memory>

#define SQ_SUSPEND_FLAG (-666)
#define SQ_MAX_NATIVE_CALLS 100         // per VM; threads calling threads are limited by the C stack
// Memory a VM's script stack (value slots and call frames) may take; deeper
// recursion is a "stack overflow". The error handler gets some room beyond it
// to report that.
#define SQ_STACK_BUDGET ((size_t)128 << 20)
#define SQ_STACK_HANDLER_ROOM ((size_t)1 << 20)
#define SQ_MAX_ARRAY (1 << 26)          // elements of one array
#define SQ_MAX_STRING (1 << 28)         // bytes of one string built by the VM

// Raised internally (C++ exception) once the VM's last error has been set,
// where an error is not reported by result: out of memory, the value stack
// passing its budget, native nesting, and the closure reader and writer
// (caught inside their API calls). Script errors never raise it; Execute
// catches it like them.
struct SQVMError {};

// What calling a native gave.
enum SQNativeResult { SQ_NATIVE_OK, SQ_NATIVE_SUSPENDED, SQ_NATIVE_FAILED };
// What a lookup gave: a miss, the value, or a failure (error set).
enum SQGetResult { SQ_GET_MISS, SQ_GET_FOUND, SQ_GET_FAILED };
// What calling a metamethod gave: none to call, done, or failed (error set).
enum SQMetaResult { SQ_MM_NONE, SQ_MM_DONE, SQ_MM_FAILED };
// One foreach step: the end, the next key and value, or a failure (last error set).
enum SQNextResult { SQ_NEXT_END, SQ_NEXT_ITEM, SQ_NEXT_FAILED };
// What starting a script call gave.
enum SQStartResult { SQ_START_FRAME, SQ_START_GENERATOR, SQ_START_FAILED };

struct SQCallInfo {
    SQObjectPtr _closure;
    SQInteger _ip = 0;
    SQInteger _base = 0;          // absolute index of `this`
    SQInteger _prevtop = 0;       // API top to restore
    SQInteger _prevbase = 0;      // API stack base to restore
    SQInteger _target = -1;       // caller register (relative to caller base) for the result
    bool _root = false;           // entered from C (not by the interpreter): returning leaves Execute
    bool _native = false;
    bool _isctor = false;         // result is `this` (constructor call)
    SQGenerator *_generator = nullptr;
    SQInteger _ncalls = 1;
    SQInteger _foreachexit = -1;  // generator resumed by a foreach: jump of the loop's exit
};

// The call stack: frames live in fixed blocks that are kept once made, so a
// frame never moves while deeper frames come and go (the interpreter keeps a
// pointer to its own frame across calls) and calling allocates nothing.
class SQCallStack {
    std::vector<std::unique_ptr<SQCallInfo[]>> _blocks;
    size_t _n = 0;
public:
    static const size_t kBlock = 128;
    size_t size() const { return _n; }
    size_t capacity() const { return _blocks.size() * kBlock; }
    bool full() const { return _n == capacity(); }
    bool empty() const { return _n == 0; }
    SQ_INLINE SQCallInfo &operator[](size_t i) { return _blocks[i / kBlock][i % kBlock]; }
    const SQCallInfo &operator[](size_t i) const { return _blocks[i / kBlock][i % kBlock]; }
    SQ_INLINE SQCallInfo &back() { return (*this)[_n - 1]; }
    void push_back(SQCallInfo &&ci) { push() = std::move(ci); }
    void push_back(const SQCallInfo &ci) { SQCallInfo c = ci; push_back(std::move(c)); }
    // A fresh frame on top (its slot was reset when it was last popped).
    SQ_INLINE SQCallInfo &push() {
        if (full()) Grow();
        return (*this)[_n++];
    }
    // The same where the caller saw it was not full.
    SQ_INLINE SQCallInfo &push_unchecked() { return (*this)[_n++]; }
    // Leaves the slot as a fresh frame for the next push.
    SQ_INLINE void pop_back() {
        SQCallInfo &c = (*this)[--_n];
        c._closure.Null();
        c._ip = 0;
        c._target = -1;
        c._root = c._native = c._isctor = false;
        c._generator = nullptr;
        c._ncalls = 1;
        c._foreachexit = -1;
    }
    void clear() { while (_n) pop_back(); }
    template <class F> void each(F f) { for (size_t i = 0; i < _n; i++) f((*this)[i]); }
    void Grow() {   // a failed allocation leaves the stack as it was
        std::unique_ptr<SQCallInfo[]> b(new SQCallInfo[kBlock]);
        _blocks.push_back(std::move(b));
    }
};

struct SQVM : SQCollectable {
    SQSharedState *_ss;
    std::vector<SQObjectPtr> _stack;
    SQInteger _top = 0, _stackbase = 0;
    SQCallStack _calls;
    std::vector<SQExceptionTrap> _etraps;
    SQObjectPtr _roottable, _lasterror, _errorhandler, _debughook;
    SQDEBUGHOOK _debughook_native = nullptr;
    bool _debughook_running = false;
    SQOuter *_openouters = nullptr;
    SQInteger _nnativecalls = 0;       // natives, metamethods and calls from C running in this VM
    const char *_cfloor = nullptr;     // lowest C frame address they may reach (taken at the outermost level)
    SQInteger _nmetamethodscall = 0;   // metamethods running in this VM
    SQInteger _nhandlers = 0;          // error handlers running in this VM
    SQInteger _nexec = 0;              // nested Execute invocations
    SQInteger _errorseq = 0;
    bool _suspended = false;
    SQInteger _suspended_target = -1;
    SQInteger _suspended_entry = 0;
    bool _suspend_allowed = false;     // set while a native is called directly by script
    bool _ismain = false;
    SQUserPointer _foreignptr = nullptr;
    SQRELEASEHOOK _releasehook = nullptr;

    SQVM(SQSharedState *ss);
    ~SQVM() override;
    SQObjectType Type() const override { return OT_THREAD; }
    void Finalize() override;
    void Mark(std::vector<SQCollectable *> &work) override;

    // stack (API view)
    void Push(const SQObjectPtr &o) { GrowTo(_top + 1); _stack[_top++] = o; }
    void Pop(SQInteger n = 1) { while (n-- > 0 && _top > 0) _stack[(size_t)--_top].Null(); }
    SQObjectPtr &Top() { return _stack[_top - 1]; }
    SQObjectPtr &StackAt(SQInteger idx) { return idx >= 0 ? _stack[_stackbase + idx - 1] : _stack[_top + idx]; }
    SQInteger AbsIdx(SQInteger idx) const { return idx >= 0 ? _stackbase + idx - 1 : _top + idx; }
    // One more level of native nesting (counted until it ends); false, for
    // "Native stack overflow", beyond the count or too near the end of the C
    // stack of the running thread.
    [[nodiscard]] SQ_INLINE bool EnterNative() {
        if (_nnativecalls == 0) EnterFromC();
        return EnterNestedNative();
    }
    // The same inside a native or metamethod of this VM (same thread).
    [[nodiscard]] SQ_INLINE bool EnterNestedNative() {
        if (_nnativecalls >= SQ_MAX_NATIVE_CALLS || SQNativeStackGuard::Here() < _cfloor) return false;
        _nnativecalls++;
        return true;
    }
    void EnterFromC();
    SQ_INLINE void GrowTo(SQInteger n) { if (n > (SQInteger)_stack.size()) GrowStack(n); }
    void GrowStack(SQInteger n);
    size_t StackBudget() const { return SQ_STACK_BUDGET + (_nhandlers > 0 ? SQ_STACK_HANDLER_ROOM : 0); }
    // Room for one more script frame; false ("stack overflow") beyond the budget.
    [[nodiscard]] bool ReserveFrame();

    // errors
    [[noreturn]] void Raise(const SQObjectPtr &err);
    [[noreturn]] void RaiseMsg(const char *fmt, ...) SQ_PRINTF_FMT(2, 3);
    // The helpers that set the last error without raising return false, so
    // that `return ErrorMsg(...)` fails an operation that reports by result.
    bool ErrorMsg(const char *fmt, ...) SQ_PRINTF_FMT(2, 3);
    void SetError(const SQObjectPtr &err) { _lasterror = err; _errorseq++; }
    // Inside a catch: turns an allocation failure into the VM's last error
    // ("out of memory"); other foreign exceptions are rethrown untouched.
    void AbsorbException();
    [[noreturn]] void RaiseStackOverflow();
    bool StackOverflowError();
    bool IdxError(const SQObject &key);
    bool CompareError(const SQObject &a, const SQObject &b);

    // calls: the callee at abs index `func`, this and args follow (nargs including this).
    // Runs to completion; false on failure, with the last error set.
    [[nodiscard]] bool Call(SQInteger func, SQInteger nargs, SQObjectPtr &ret, bool raiseerror);
    // Calls `closure` with this + args copied onto the stack: false when the
    // call failed with a script error; raises what fails before the call
    // starts (out of memory, stack overflow, native nesting).
    [[nodiscard]] bool TryCallValue(const SQObjectPtr &closure, const SQObjectPtr &thisobj, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret, bool raiseerror);
    bool CallValueSlow(const SQObjectPtr &closure, const SQObjectPtr &thisobj, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret, bool raiseerror);
    void ReleaseCallSlots(SQInteger func, SQInteger n, SQInteger savetop);
    [[nodiscard]] SQMetaResult TryMetaMethod(const SQObject &obj, int mm, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret);
    bool GetMetaMethod(const SQObject &obj, int mm, SQObjectPtr &closure);
    [[nodiscard]] bool Resume(SQGenerator *g, SQObjectPtr &ret, bool raiseerror = false);
    [[nodiscard]] bool PushGeneratorFrame(SQGenerator *g, SQInteger target, bool root);
    void WakeUp(bool hasvalue, const SQObjectPtr &value, bool throwerror, SQObjectPtr &ret, bool raiseerror);

    // object operations (full semantics). `rootfallback` for accesses through `this`.
    // Those that return a bool or a result report failure so, with the last
    // error set, also that of a metamethod they call; the others raise SQVMError.
    [[nodiscard]] SQGetResult Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, bool rootfallback);
    // The same, a miss being the error "the index '...' does not exist".
    [[nodiscard]] bool GetOrFail(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool rootfallback);
    [[nodiscard]] bool Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool rootfallback);
    [[nodiscard]] bool NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic, bool raw);
    [[nodiscard]] bool DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res);
    [[nodiscard]] bool NewMember(const SQObjectPtr &cls, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs, bool bstatic, bool raw);
    SQGetResult GetFromDelegates(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
    bool GetDefaultDelegate(const SQObject &self, const SQObjectPtr &key, SQObjectPtr &dest);
    [[nodiscard]] bool ToString(const SQObject &o, SQObjectPtr &res);
    SQInteger ConcatPiece(const SQObject &o, char *buf, SQObjectPtr &hold, const char *&text);   // -1: failed
    [[nodiscard]] bool TypeOf(const SQObjectPtr &o, SQObjectPtr &res);
    [[nodiscard]] bool Clone(const SQObjectPtr &self, SQObjectPtr &res);
    SQInteger Compare(const SQObjectPtr &a, const SQObjectPtr &b, bool &failed);
    bool IsEqual(const SQObject &a, const SQObject &b);
    [[nodiscard]] bool Arith(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b);
    [[nodiscard]] bool Bitwise(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b);
    [[nodiscard]] bool Negate(SQObjectPtr &dest, const SQObjectPtr &a);
    [[nodiscard]] SQNextResult ForeachNext(SQObjectPtr &container, SQObjectPtr &iter, SQObjectPtr &key, SQObjectPtr &val);
    [[nodiscard]] bool CreateClass(const SQObjectPtr *base, const SQObjectPtr &attrs, SQObjectPtr &res);
    void CreateInstance(SQClass *c, SQObjectPtr &inst);
    void CallErrorHandler(const SQObjectPtr &err);
    void CallDebugHook(SQInteger type, SQInteger forcedline = 0);
    void NotifyDebugHook(SQInteger type, SQFunctionProto *p, SQInteger line);
    bool Suspend();                    // from sq_suspendvm
    void CloseOuters(SQInteger absidx);
    SQObjectPtr ThisRoot(const SQCallInfo *ci);

    // interpreter
    // Runs the frames above `entry`; false when an error left them (they
    // are gone then and the last error says why). The loop itself raises
    // no C++ exception for a script error: it returns to here, and the
    // frames resume at the trap that catches it.
    [[nodiscard]] SQ_INLINE bool Execute(SQInteger entry, bool raiseerror, SQObjectPtr &ret, bool throwfirst = false) {
        struct ExecDepth { SQVM *v; explicit ExecDepth(SQVM *vm) : v(vm) { v->_nexec++; } ~ExecDepth() { v->_nexec--; } } ed(this);
        for (bool run = !throwfirst;; run = true) {
            if (run) {
                try {
                    if (Interpret(entry, ret)) return true;
                } catch (...) {
                    AbsorbException();
                }
            }
            if (!CatchError(entry, raiseerror)) return false;
        }
    }
    bool Interpret(SQInteger entry, SQObjectPtr &ret);
    bool CatchError(SQInteger entry, bool raiseerror);
    // Pushes a script frame for the closure at `func`, or makes a generator (stored at func).
    [[nodiscard]] SQStartResult StartCall(SQInteger func, SQInteger nargs, SQInteger target, bool root);
    [[nodiscard]] bool BindArgs(SQClosure *c, SQInteger base, SQInteger nargs);
    void LeaveFrame();
    bool ReturnValue(SQObjectPtr &&val, SQObjectPtr &ret);
    [[nodiscard]] SQNativeResult CallNativeOp(SQInteger func, SQInteger nargs, SQObjectPtr &ret, bool fromscript);
    SQInteger CallDepth() const { return (SQInteger)_calls.size(); }
};

struct SQStackGuard { // restores the API top/base after an internal call
    SQVM *v; SQInteger top, base;
    explicit SQStackGuard(SQVM *vm) : v(vm), top(vm->_top), base(vm->_stackbase) {}
};

SQObjectPtr sqi_string(SQVM *v, const SQChar *s, SQInteger len = -1);
SQObjectPtr sqi_string(SQVM *v, const std::string &s);

#endif
