// The public C API of squirrel.h over the VM and object model.
#include "sqvm.h"
#include "sqcompiler.h"
#include "sqbase.h"
#include <algorithm>
#include <cstdlib>
#include <cstdio>

// API_TRY and API_CATCH wrap engine calls that can throw. Any exception becomes the last error
// through AbsorbException, and the API call returns SQ_ERROR. They need a local v in scope; a
// return inside the block skips the code after API_CATCH.
#define API_TRY try {
#define API_CATCH } catch (...) { v->AbsorbException(); return SQ_ERROR; }

static SQRESULT api_error(HSQUIRRELVM v, const char *msg) {
    // Sets the message as the thread's last error and returns SQ_ERROR, so callers can write
    // return api_error(...).
    v->SetError(sqi_string(v, msg));
    return SQ_ERROR;
}

static SQRESULT api_errorf(HSQUIRRELVM v, const char *fmt, const char *arg) {
    // Formats one string argument into a 256-byte buffer; snprintf truncates longer text.
    char buf[256];
    snprintf(buf, sizeof buf, fmt, arg);
    return api_error(v, buf);
}

// Whether idx names a value of the current frame (1..top or -1..-top).
static bool in_frame(HSQUIRRELVM v, SQInteger idx) {
    SQInteger a = v->AbsIdx(idx);
    // Index 0 is never a value. The resolved position must lie from the frame base up to below the
    // top, so the caller's values below _stackbase are out of reach.
    return idx != 0 && a >= v->_stackbase && a < v->_top;
}

// A position outside the frame reads as null, so a host or native that gets an
// index wrong never touches memory beyond the stack or its caller's values.
static const SQObjectPtr &stk(HSQUIRRELVM v, SQInteger idx) {
    // One shared null is returned by const reference for every bad index; callers can read it but
    // never store through it.
    static const SQObjectPtr none;
    return in_frame(v, idx) ? v->StackAt(idx) : none;
}

// What an error handler or debug hook may be: a function, or null to remove it.
static bool is_handler(const SQObjectPtr &o) {
    return sq_type(o) == OT_CLOSURE || sq_type(o) == OT_NATIVECLOSURE || sq_type(o) == OT_NULL;
}

// Pops at most what the frame holds.
static void pop(HSQUIRRELVM v, SQInteger n) { v->Pop(std::min(n, v->_top - v->_stackbase)); }

// Typed access: the value at idx must be of type t.
static bool typed(HSQUIRRELVM v, SQInteger idx, SQObjectType t, const char *tname = nullptr) {
    // On a mismatch, the error names the expected type (or tname when given, as userdata for user
    // pointers) and the first 50 characters of the value's text.
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) == t) return true;
    std::string got = sqi_value_text(o);
    if (got.size() > 50) got.resize(50);
    char buf[256];
    snprintf(buf, sizeof buf, "wrong argument type, expected '%s' got '%s'", tname ? tname : sqi_type_name(t), got.c_str());
    v->SetError(sqi_string(v, buf));
    return false;
}

// ---- VM ---------------------------------------------------------------------------

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
    // The shared state holds what all threads of this VM share; Init prepares it before the first
    // thread is made.
    SQSharedState *ss = new SQSharedState();
    ss->Init();
    SQVM *v = new SQVM(ss);
    v->_ismain = true;
    // The main thread is kept as an object in the shared state.
    ss->_mainthread = SQObjectPtr(v);
    if (initialstacksize > 0) v->_stack.resize((size_t)initialstacksize);
    v->_roottable = SQObjectPtr(new SQTable(ss, 0));
    // One delegate table per kind. Each is pushed and filled through sqbase_fill_delegate. Setting
    // the top to 1 and popping once then empties the stack, discarding anything the filler left.
    for (int k = 0; k < SQDEL_COUNT; k++) {
        ss->_delegates[k] = SQObjectPtr(new SQTable(ss, 0));
        v->Push(ss->_delegates[k]);
        sqbase_fill_delegate(v, (SQDelegateKind)k);
        v->_top = 1;
        pop(v, 1);
    }
    // The base library globals go into the root table the same way.
    v->Push(v->_roottable);
    sqbase_register(v);
    v->_top = 1;
    pop(v, 1);
    return v;
}

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
    // The new thread shares friendvm's shared state; tobj holds a reference while it is set up.
    SQVM *t = new SQVM(friendvm->_ss);
    SQObjectPtr tobj(t);
    if (initialstacksize > 0) t->_stack.resize((size_t)initialstacksize);
    // Root table, error handler and both debug hooks are copied, so the thread starts in the same
    // environment as friendvm.
    t->_roottable = friendvm->_roottable;
    t->_errorhandler = friendvm->_errorhandler;
    t->_debughook = friendvm->_debughook;
    t->_debughook_native = friendvm->_debughook_native;
    // The thread is left on friendvm's stack, which is where base_newthread returns it from.
    friendvm->Push(tobj);
    return t;
}

void sq_seterrorhandler(HSQUIRRELVM v) {
    // With nothing in the frame, nothing happens. A value that is not a function or null stays on
    // the stack and leaves the handler unchanged.
    if (!in_frame(v, -1)) return;
    const SQObjectPtr &o = stk(v, -1);
    if (is_handler(o)) {
        v->_errorhandler = o;
        pop(v, 1);
    }
}

void sq_close(HSQUIRRELVM v) {
    SQSharedState *ss = v->_ss;
    // The shared release hook receives the shared foreign pointer and size 0 before the shared
    // state is deleted.
    if (ss->_releasehook) ss->_releasehook(ss->_foreignptr, 0);
    delete ss;
}

// Foreign pointers and release hooks exist both per thread and per shared state; the shared ones
// are reached from every thread made from this VM.
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
void sq_setsharedforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_ss->_foreignptr = p; }
SQUserPointer sq_getsharedforeignptr(HSQUIRRELVM v) { return v->_ss->_foreignptr; }
void sq_setvmreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_releasehook = hook; }
SQRELEASEHOOK sq_getvmreleasehook(HSQUIRRELVM v) { return v->_releasehook; }
void sq_setsharedreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_ss->_releasehook = hook; }
SQRELEASEHOOK sq_getsharedreleasehook(HSQUIRRELVM v) { return v->_ss->_releasehook; }
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
    // Print and error functions are stored in the shared state, so all threads use the same pair.
    v->_ss->_printfunc = printfunc;
    v->_ss->_errorfunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_ss->_printfunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->_ss->_errorfunc; }

// Suspend's outcome maps to the suspend flag on success and SQ_ERROR otherwise.
SQRESULT sq_suspendvm(HSQUIRRELVM v) { return v->Suspend() ? SQ_SUSPEND_FLAG : SQ_ERROR; }

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
    // Only a suspended thread with a frame to return to can be resumed.
    if (!v->_suspended || v->_calls.empty()) return api_error(v, "cannot resume a vm that is not running any code");
    SQObjectPtr val;
    // With resumedret, the value on top becomes the resumed value and is popped; otherwise val
    // stays null.
    if (resumedret) { val = stk(v, -1); pop(v, 1); }
    v->_suspended = false;
    SQCallInfo &ci = v->_calls.back();
    SQInteger base = ci._base;
    // The frame being resumed is the innermost call. Its stack top is restored to base plus the
    // function's stack size, and the slots above are nulled, dropping values pushed onto the
    // thread while it was suspended.
    SQInteger newtop = base + _closure(ci._closure)->Proto()->_stacksize;
    for (SQInteger i = newtop; i < v->_top; i++) v->_stack[(size_t)i].Null();
    v->_top = newtop;
    v->_stackbase = base;
    // _suspended_target, when not negative, is the frame slot that receives the resumed value.
    if (v->_suspended_target >= 0) v->_stack[(size_t)(base + v->_suspended_target)] = val;
    SQObjectPtr ret;
    API_TRY
        if (!v->EnterNative()) return api_error(v, "Native stack overflow");
        struct Dec { SQVM *v; ~Dec() { v->_nnativecalls--; } } dec{v};
        if (!v->Execute(v->_suspended_entry, raiseerror != 0, ret, throwerror != 0)) return SQ_ERROR;
    API_CATCH
    if (retval) v->Push(ret);
    return SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) {
    // Suspended is checked first because a suspended thread still has calls. Idle means no call is
    // in progress.
    if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
    return v->_calls.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}

SQInteger sq_getversion(void) { return SQUIRREL_VERSION_NUMBER; }

// ---- compiler -------------------------------------------------------------------------

static void push_main_closure(HSQUIRRELVM v, const SQObjectPtr &proto) {
    // The main function of a compiled unit gets the current root table as its root, held through a
    // weak reference. When the root is not a table, no root is set.
    SQClosure *c = new SQClosure(v->_ss, _funcproto(proto));
    SQObjectPtr cobj(c);
    if (sq_type(v->_roottable) == OT_TABLE) c->_root = SQObjectPtr(_table(v->_roottable)->GetWeakRef(OT_TABLE));
    v->Push(cobj);
}

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror) {
    SQObjectPtr proto;
    // raiseerror and the shared debug-info flag go to the compiler. On success the main closure is
    // pushed; on failure nothing is.
    if (!sqi_compile_source(v, read, p, sourcename, proto, raiseerror != 0, v->_ss->_debuginfo)) return SQ_ERROR;
    push_main_closure(v, proto);
    return SQ_OK;
}

struct BufReader { const SQChar *s; SQInteger size, pos; };
static SQInteger buf_read(SQUserPointer up) {
    BufReader *r = static_cast<BufReader *>(up);
    // Each char is returned as a value 0 to 255, so high bytes are not negative; 0 is returned
    // once size chars have been read.
    if (r->pos >= r->size) return 0;
    return (unsigned char)r->s[r->pos++];
}

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror) {
    BufReader r{s, size, 0};
    return sq_compile(v, buf_read, &r, sourcename, raiseerror);
}

// These flags are shared by all threads of the VM.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->_ss->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_ss->_notifyallexceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_ss->_compilererrorhandler = f; }

// ---- stack -----------------------------------------------------------------------------

void sq_push(HSQUIRRELVM v, SQInteger idx) { SQObjectPtr o = stk(v, idx); v->Push(o); }
void sq_pop(HSQUIRRELVM v, SQInteger n) { pop(v, n); }
void sq_poptop(HSQUIRRELVM v) { pop(v, 1); }
// An index outside the frame is ignored. Otherwise each value above it moves down one slot, and
// the duplicate left at the top is popped.
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
    if (!in_frame(v, idx)) return;
    SQInteger a = v->AbsIdx(idx);
    for (SQInteger i = a; i < v->_top - 1; i++) v->_stack[(size_t)i] = v->_stack[(size_t)(i + 1)];
    pop(v, 1);
}
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
    SQInteger top = sq_gettop(v);
    // Shrinking pops down to newtop, with a negative newtop treated as 0; growing pushes nulls.
    // With top 5, settop(2) pops 3 values and settop(7) pushes 2 nulls.
    if (top > newtop) pop(v, top - std::max<SQInteger>(newtop, 0));
    else while (top++ < newtop) v->Push(SQObjectPtr());
}
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
    // GrowTo makes room for nsize more slots above the top; an exception becomes the last error.
    API_TRY
        v->GrowTo(v->_top + nsize);
    API_CATCH
    return SQ_OK;
}
SQInteger sq_cmp(HSQUIRRELVM v) {
    // a is the top value and b the one below it. A failed or throwing comparison returns 0, the
    // same as equal, with the error kept.
    SQObjectPtr a = stk(v, -1), b = stk(v, -2);
    try {
        bool failed = false;
        SQInteger r = v->Compare(a, b, failed);
        return failed ? 0 : r;
    } catch (...) { v->AbsorbException(); return 0; }
}
// Copies the value from src's frame onto dest. src keeps its copy, so callers pop it themselves,
// as finish_run does.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { SQObjectPtr o = stk(src, idx); dest->Push(o); }

// ---- object creation ------------------------------------------------------------------

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
    // The size bytes live inside the userdata object pushed on the stack, and the returned pointer
    // is that memory.
    SQUserData *ud = new SQUserData(v->_ss, (SQInteger)size);
    v->Push(SQObjectPtr(ud));
    return ud->_mem;
}
void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(new SQTable(v->_ss, 0))); }
// The capacity is only a hint: a huge one would overflow the node count, so it
// is capped and the table grows as usual beyond it.
void sq_newtableex(HSQUIRRELVM v, SQInteger cap) {
    v->Push(SQObjectPtr(new SQTable(v->_ss, std::min<SQInteger>(cap, SQInteger(1) << 20))));
}
// A size beyond what one array may hold raises "out of memory" in the native
// that asked for it; called from the host it gives an empty array.
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
    if (size > SQ_MAX_ARRAY) {
        v->SetError(sqi_string(v, "out of memory"));
        if (!v->_calls.empty() && v->_calls.back()._native) throw SQVMError();
        size = 0;
    }
    // A negative size gives an empty array.
    v->Push(SQObjectPtr(new SQArray(v->_ss, size < 0 ? 0 : size)));
}

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
    // Free variables are taken from the top and popped one at a time, so the topmost becomes free
    // variable 0. Pushing a then b and asking for 2 gives outer values b, a.
    SQNativeClosure *nc = new SQNativeClosure(v->_ss, func);
    SQObjectPtr ncobj(nc);
    for (SQUnsignedInteger i = 0; i < nfreevars; i++) {
        nc->_outervalues.push_back(stk(v, -1));
        pop(v, 1);
    }
    v->Push(ncobj);
}

static SQInteger mask_letter(char c) {
    // Letters map to type bits; '.' means any type (-1), and an unknown letter gives 0, which the
    // parser rejects.
    switch (c) {
    case 'o': return _RT_NULL;
    case 'i': return _RT_INTEGER;
    case 'f': return _RT_FLOAT;
    case 'n': return _RT_FLOAT | _RT_INTEGER;
    case 's': return _RT_STRING;
    case 't': return _RT_TABLE;
    case 'a': return _RT_ARRAY;
    case 'u': return _RT_USERDATA;
    case 'c': return _RT_CLOSURE | _RT_NATIVECLOSURE;
    case 'b': return _RT_BOOL;
    case 'g': return _RT_GENERATOR;
    case 'p': return _RT_USERPOINTER;
    case 'v': return _RT_THREAD;
    case 'x': return _RT_INSTANCE;
    case 'y': return _RT_CLASS;
    case 'r': return _RT_WEAKREF;
    case '.': return -1;
    default: return 0;
    }
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask) {
    // The mask applies to the native closure on top of the stack, which stays there.
    const SQObjectPtr &o = stk(v, -1);
    if (sq_type(o) != OT_NATIVECLOSURE) return api_error(v, "native closure expected");
    SQNativeClosure *nc = _nativeclosure(o);
    std::vector<SQInteger> res;
    // A null mask leaves the list empty, which clears the type checks.
    if (typemask) {
        SQInteger mask = 0;
        const char *p = typemask;
        while (*p) {
            // Example: "c x|y|t" gives two slots, closure or native closure, then instance, class
            // or table; the space is skipped and '|' joins letters into one slot.
            if (*p == ' ') { p++; continue; }
            SQInteger m = mask_letter(*p++);
            if (m == 0) return api_error(v, "invalid typemask");
            if (m == -1) {
                // '.' is a whole slot on its own; after a '|' it is refused.
                if (mask != 0) return api_error(v, "invalid typemask");
                res.push_back(-1);
                continue;
            }
            mask |= m;
            if (*p == '|') {
                p++;
                // A trailing '|' with nothing after it is refused.
                if (!*p) return api_error(v, "invalid typemask");
                continue;
            }
            // A letter not followed by '|' closes its slot.
            res.push_back(mask);
            mask = 0;
        }
        if (mask != 0) res.push_back(mask);
    }
    // On an invalid mask nothing changes, since every error returns before this point.
    // SQ_MATCHTYPEMASKSTRING sets the count to the number of slots, so "ca" gives 2.
    nc->_typecheck = res;
    nc->_nparamscheck = nparamscheck == SQ_MATCHTYPEMASKSTRING ? (SQInteger)res.size() : nparamscheck;
    return SQ_OK;
}

SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
    // The function is at idx and the environment on top; only tables, classes, instances and
    // arrays are accepted as environments.
    SQObjectPtr o = stk(v, idx), env = stk(v, -1);
    if (sq_type(o) != OT_CLOSURE && sq_type(o) != OT_NATIVECLOSURE) return api_error(v, "the target is not a closure");
    if (sq_type(env) != OT_TABLE && sq_type(env) != OT_CLASS && sq_type(env) != OT_INSTANCE && sq_type(env) != OT_ARRAY)
        return api_error(v, "invalid environment");
    // The environment is stored as a weak reference on a clone. The function at idx is left as it
    // was, and the clone replaces the environment on the stack.
    SQObjectPtr w(_refcounted(env)->GetWeakRef(sq_type(env)));
    SQObjectPtr res;
    if (sq_type(o) == OT_CLOSURE) {
        SQClosure *c = _closure(o)->Clone();
        c->_env = w;
        res = SQObjectPtr(c);
    } else {
        SQNativeClosure *c = _nativeclosure(o)->Clone();
        c->_env = w;
        res = SQObjectPtr(c);
    }
    pop(v, 1);
    v->Push(res);
    return SQ_OK;
}

SQRESULT sq_setclosureroot(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx), t = stk(v, -1);
    if (sq_type(o) != OT_CLOSURE) return api_error(v, "closure expected");
    if (sq_type(t) != OT_TABLE) return api_error(v, "ivalid type");
    // The root is stored as a weak reference to the table, which is then popped.
    _closure(o)->_root = SQObjectPtr(_table(t)->GetWeakRef(OT_TABLE));
    pop(v, 1);
    return SQ_OK;
}

SQRESULT sq_getclosureroot(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx);
    if (sq_type(o) != OT_CLOSURE) return api_error(v, "closure expected");
    const SQObjectPtr &w = _closure(o)->_root;
    // Pushes the table the stored weak reference points to, or null when no root was set.
    v->Push(sq_type(w) == OT_WEAKREF ? SQObjectPtr(_weakref(w)->_obj) : SQObjectPtr());
    return SQ_OK;
}

void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len) {
    // A null pointer pushes null; a negative len measures the text with strlen.
    if (!s) { v->Push(SQObjectPtr()); return; }
    v->Push(sqi_string(v, s, len < 0 ? (SQInteger)strlen(s) : len));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(SQObjectPtr(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
// Any non-zero b is stored as true.
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(SQObjectPtr()); }
void sq_pushthread(HSQUIRRELVM v, HSQUIRRELVM thread) { v->Push(SQObjectPtr(thread)); }

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return sq_type(stk(v, idx)); }

SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx), res;
    API_TRY
        if (!v->TypeOf(o, res)) return SQ_ERROR;
    API_CATCH
    v->Push(res);
    return SQ_OK;
}

SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
    // Strings give their length, tables their used slots, arrays their size and userdata their
    // byte size. Classes and instances give the class's user data size. Other types set an error
    // and return -1.
    const SQObjectPtr &o = stk(v, idx);
    switch (sq_type(o)) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return _userdata(o)->_size;
    case OT_INSTANCE: return _instance(o)->_class->_udsize;
    case OT_CLASS: return _class(o)->_udsize;
    default:
        api_errorf(v, "unexpected type %s", sqi_type_name(o));
        return -1;
    }
}

SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return sqi_hash_key(stk(v, idx)); }

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
    if (!typed(v, idx, OT_CLASS)) return SQ_ERROR;
    SQClass *b = _class(stk(v, idx))->_base;
    // Pushes null when the class has no base.
    v->Push(b ? SQObjectPtr(b) : SQObjectPtr());
    return SQ_OK;
}

SQBool sq_instanceof(HSQUIRRELVM v) {
    // The instance is on top and the class just below it; neither is popped.
    const SQObjectPtr &inst = stk(v, -1), &cl = stk(v, -2);
    if (sq_type(inst) != OT_INSTANCE || sq_type(cl) != OT_CLASS) return (SQBool)api_error(v, "invalid param type");
    return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx), res;
    API_TRY
        if (!v->ToString(o, res)) return SQ_ERROR;
    API_CATCH
    v->Push(res);
    return SQ_OK;
}

// Any value is accepted and read by truthiness; an index outside the frame reads as null.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) { *b = sqi_isfalse(stk(v, idx)) ? SQFalse : SQTrue; }

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c) {
    if (!typed(v, idx, OT_STRING)) return SQ_ERROR;
    *c = _stringval(stk(v, idx));
    return SQ_OK;
}

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i) {
    const SQObjectPtr &o = stk(v, idx);
    // Integers and floats are accepted and converted. Any other type fails without setting an
    // error, so callers that ignore the result keep their default.
    if (!sq_isnumeric(o)) return SQ_ERROR;
    *i = tointeger(o);
    return SQ_OK;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f) {
    const SQObjectPtr &o = stk(v, idx);
    if (!sq_isnumeric(o)) return SQ_ERROR;
    *f = tofloat(o);
    return SQ_OK;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
    const SQObjectPtr &o = stk(v, idx);
    // Only a real bool is read, and no error is set otherwise.
    if (sq_type(o) != OT_BOOL) return SQ_ERROR;
    *b = _integer(o) ? SQTrue : SQFalse;
    return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread) {
    if (!typed(v, idx, OT_THREAD)) return SQ_ERROR;
    *thread = _thread(stk(v, idx));
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p) {
    // The error names the expected type as userdata.
    if (!typed(v, idx, OT_USERPOINTER, "userdata")) return SQ_ERROR;
    *p = _userpointer(stk(v, idx));
    return SQ_OK;
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag) {
    if (!typed(v, idx, OT_USERDATA)) return SQ_ERROR;
    SQUserData *ud = _userdata(stk(v, idx));
    *p = ud->_mem;
    // The type tag is written only when the caller asks for it.
    if (typetag) *typetag = ud->_typetag;
    return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
    const SQObjectPtr &o = stk(v, idx);
    // Only userdata and classes carry a tag; an instance is read through its class's tag in
    // sq_getobjtypetag.
    switch (sq_type(o)) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; return SQ_OK;
    case OT_CLASS: _class(o)->_typetag = typetag; return SQ_OK;
    default: return api_error(v, "invalid object type");
    }
}

SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag) {
    switch (sq_type(*o)) {
    // An instance reports the tag of its class.
    case OT_INSTANCE: *typetag = _instance(*o)->_class->_typetag; return SQ_OK;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; return SQ_OK;
    case OT_CLASS: *typetag = _class(*o)->_typetag; return SQ_OK;
    default: return SQ_ERROR;
    }
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag) {
    if (SQ_FAILED(sq_getobjtypetag(&stk(v, idx), typetag))) return api_error(v, "invalid object type");
    return SQ_OK;
}

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
    const SQObjectPtr &o = stk(v, idx);
    // Other types are ignored without an error.
    switch (sq_type(o)) {
    case OT_USERDATA: _userdata(o)->_hook = hook; break;
    case OT_INSTANCE: _instance(o)->_hook = hook; break;
    case OT_CLASS: _class(o)->_hook = hook; break;
    default: break;
    }
}

SQRELEASEHOOK sq_getreleasehook(HSQUIRRELVM v, SQInteger idx) {
    const SQObjectPtr &o = stk(v, idx);
    switch (sq_type(o)) {
    case OT_USERDATA: return _userdata(o)->_hook;
    case OT_INSTANCE: return _instance(o)->_hook;
    case OT_CLASS: return _class(o)->_hook;
    default: return nullptr;
    }
}

SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
    std::vector<SQChar> &pad = v->_ss->_scratchpad;
    // The buffer is shared by all threads and never shrinks. When it is too small, it grows to
    // want + want / 2 + 16: asking for 100 on an empty pad gives 166. A later larger request can
    // move the buffer.
    size_t want = minsize > 0 ? (size_t)minsize : 1;
    if (pad.size() < want) pad.resize(want + want / 2 + 16);
    return pad.data();
}

static SQCallInfo *frame_at(HSQUIRRELVM v, SQInteger level) {
    // Level 0 is the innermost call: with 3 calls, level 1 is _calls[1] and level 3 is out of
    // range.
    if (level < 0 || level >= (SQInteger)v->_calls.size()) return nullptr;
    return &v->_calls[v->_calls.size() - 1 - (size_t)level];
}

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi) {
    SQCallInfo *ci = frame_at(v, level);
    // Only script frames have a prototype to report; native frames raise an error.
    if (!ci || sq_type(ci->_closure) != OT_CLOSURE) return api_error(v, "the object is not a closure");
    SQFunctionProto *p = _closure(ci->_closure)->Proto();
    fi->funcid = p;
    fi->name = sq_type(p->_name) == OT_STRING ? _stringval(p->_name) : "unknown";
    fi->source = sq_type(p->_sourcename) == OT_STRING ? _stringval(p->_sourcename) : "unknown";
    fi->line = p->_firstline;
    return SQ_OK;
}

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars) {
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) == OT_CLOSURE) {
        *nparams = (SQUnsignedInteger)_closure(o)->Proto()->_nparameters;
        *nfreevars = (SQUnsignedInteger)_closure(o)->_outervalues.size();
        return SQ_OK;
    }
    if (sq_type(o) == OT_NATIVECLOSURE) {
        *nparams = (SQUnsignedInteger)_nativeclosure(o)->_nparamscheck;
        *nfreevars = (SQUnsignedInteger)_nativeclosure(o)->_outervalues.size();
        return SQ_OK;
    }
    return api_error(v, "the object is not a closure");
}

SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx);
    // Pushes the name as stored, which can be null.
    if (sq_type(o) == OT_CLOSURE) { v->Push(_closure(o)->Proto()->_name); return SQ_OK; }
    if (sq_type(o) == OT_NATIVECLOSURE) { v->Push(_nativeclosure(o)->_name); return SQ_OK; }
    return api_error(v, "the target is not a closure");
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name) {
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) != OT_NATIVECLOSURE) return api_error(v, "the object is not a nativeclosure");
    _nativeclosure(o)->_name = sqi_string(v, name);
    return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) != OT_INSTANCE) return api_error(v, "the object is not a class instance");
    _instance(o)->_userpointer = p;
    return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag) {
    const SQObjectPtr &o = stk(v, idx);
    // *p is written before the type tag is checked. With a tag, the class and then each base are
    // searched, and no match gives invalid type tag.
    if (sq_type(o) != OT_INSTANCE) return api_error(v, "the object is not a class instance");
    *p = _instance(o)->_userpointer;
    if (typetag) {
        for (SQClass *c = _instance(o)->_class; c; c = c->_base)
            if (c->_typetag == typetag) return SQ_OK;
        return api_error(v, "invalid type tag");
    }
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) != OT_CLASS) return api_error(v, "the object is not a class");
    // A locked class refuses a new user data size.
    if (_class(o)->_locked) return api_error(v, "the class is locked");
    _class(o)->_udsize = udsize;
    return SQ_OK;
}

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
    SQClass *base = nullptr;
    // When hasbase is set, the base on top is popped only after the new class exists, and only if
    // it is a class.
    if (hasbase) {
        const SQObjectPtr &b = stk(v, -1);
        if (sq_type(b) != OT_CLASS) return api_error(v, "invalid base type");
        base = _class(b);
    }
    SQObjectPtr cls(new SQClass(v->_ss, base));
    if (hasbase) pop(v, 1);
    v->Push(cls);
    return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
    if (!typed(v, idx, OT_CLASS)) return SQ_ERROR;
    SQObjectPtr inst;
    // Pushes the instance made by CreateInstance from the class at idx.
    v->CreateInstance(_class(stk(v, idx)), inst);
    v->Push(inst);
    return SQ_OK;
}

SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
    if (!typed(v, idx, OT_CLASS)) return SQ_ERROR;
    SQClass *c = _class(stk(v, idx));
    SQObjectPtr key = stk(v, -2), val = stk(v, -1), old;
    // The key is at -2 and the new value on top. A null key replaces the class's own attributes;
    // any other key must name a member, or wrong index is raised with nothing popped.
    if (sq_type(key) == OT_NULL) {
        old = c->_attributes;
        c->_attributes = val;
    } else {
        if (!c->GetAttributes(key, old)) return api_error(v, "wrong index");
        c->SetAttributes(key, val);
    }
    // Key and value are popped and the previous attributes are pushed in their place.
    pop(v, 2);
    v->Push(old);
    return SQ_OK;
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
    if (!typed(v, idx, OT_CLASS)) return SQ_ERROR;
    SQClass *c = _class(stk(v, idx));
    SQObjectPtr key = stk(v, -1), attrs;
    // A null key reads the class's own attributes; an unknown member raises wrong index with the
    // key left in place.
    if (sq_type(key) == OT_NULL) attrs = c->_attributes;
    else if (!c->GetAttributes(key, attrs)) return api_error(v, "wrong index");
    pop(v, 1);
    v->Push(attrs);
    return SQ_OK;
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
    if (!typed(v, idx, OT_INSTANCE)) return SQ_ERROR;
    v->Push(SQObjectPtr(_instance(stk(v, idx))->_class));
    return SQ_OK;
}

void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx);
    // Values that are not reference counted are pushed as themselves, so 5 yields 5.
    if (ISREFCOUNTED(sq_type(o))) v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(sq_type(o))));
    else v->Push(o);
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
    int k;
    // Integers and floats share one delegate, and so do script and native functions. Types not
    // listed, such as bool and null, have none.
    switch (t) {
    case OT_TABLE: k = SQDEL_TABLE; break;
    case OT_ARRAY: k = SQDEL_ARRAY; break;
    case OT_STRING: k = SQDEL_STRING; break;
    case OT_INTEGER: case OT_FLOAT: k = SQDEL_NUMBER; break;
    case OT_GENERATOR: k = SQDEL_GENERATOR; break;
    case OT_CLOSURE: case OT_NATIVECLOSURE: k = SQDEL_CLOSURE; break;
    case OT_THREAD: k = SQDEL_THREAD; break;
    case OT_CLASS: k = SQDEL_CLASS; break;
    case OT_INSTANCE: k = SQDEL_INSTANCE; break;
    case OT_WEAKREF: k = SQDEL_WEAKREF; break;
    default: return api_error(v, "the type doesn't have a default delegate");
    }
    v->Push(v->_ss->_delegates[k]);
    return SQ_OK;
}

SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE *handle) {
    if (!typed(v, idx, OT_CLASS)) return SQ_ERROR;
    SQObjectPtr key = stk(v, -1), m;
    // The key is popped before the lookup, so it is gone even when the lookup fails. A method
    // entry gives a static handle into the class's methods; any other entry gives an index into
    // default values or instance fields.
    pop(v, 1);
    if (!_class(stk(v, idx))->_members->Get(key, m)) return api_error(v, "wrong index");
    handle->_static = _ismethod(m) ? SQTrue : SQFalse;
    handle->_index = _member_idx(m);
    return SQ_OK;
}

static SQObjectPtr *member_by_handle(HSQUIRRELVM v, const SQObjectPtr &o, const HSQMEMBERHANDLE *h) {
    // Every index is checked against the size of the vector it addresses, and an out-of-range
    // handle yields null.
    switch (sq_type(o)) {
    case OT_CLASS: {
        SQClass *c = _class(o);
        if (h->_static) return (size_t)h->_index < c->_methods.size() ? &c->_methods[(size_t)h->_index].val : nullptr;
        return (size_t)h->_index < c->_defaultvalues.size() ? &c->_defaultvalues[(size_t)h->_index].val : nullptr;
    }
    case OT_INSTANCE: {
        SQInstance *i = _instance(o);
        if (h->_static) return (size_t)h->_index < i->_class->_methods.size() ? &i->_class->_methods[(size_t)h->_index].val : nullptr;
        // For an instance, a field handle addresses the instance's own values, while method
        // handles still read the class.
        return (size_t)h->_index < i->_values.size() ? &i->_values[(size_t)h->_index] : nullptr;
    }
    default:
        api_error(v, "wrong type(expected class or instance)");
        return nullptr;
    }
}

SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) {
    SQObjectPtr o = stk(v, idx);
    SQObjectPtr *m = member_by_handle(v, o, handle);
    // A null result for a class or instance means an out-of-range index; for other types
    // member_by_handle has already set the error.
    if (!m) { if (sq_type(o) == OT_CLASS || sq_type(o) == OT_INSTANCE) api_error(v, "wrong index"); return SQ_ERROR; }
    SQObjectPtr val = *m;
    v->Push(val);
    return SQ_OK;
}

SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) {
    SQObjectPtr o = stk(v, idx);
    SQObjectPtr *m = member_by_handle(v, o, handle);
    if (!m) { if (sq_type(o) == OT_CLASS || sq_type(o) == OT_INSTANCE) api_error(v, "wrong index"); return SQ_ERROR; }
    *m = stk(v, -1);
    pop(v, 1);
    return SQ_OK;
}

// ---- object manipulation ----------------------------------------------------------------

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->_ss->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(v->_ss->_consts); }

SQRESULT sq_setroottable(HSQUIRRELVM v) {
    const SQObjectPtr &o = stk(v, -1);
    // The in_frame check matters because an out-of-frame index reads as null, which would
    // otherwise pass as a valid root.
    if (!in_frame(v, -1) || (sq_type(o) != OT_TABLE && sq_type(o) != OT_NULL)) return api_error(v, "ivalid type");
    v->_roottable = o;
    pop(v, 1);
    return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
    const SQObjectPtr &o = stk(v, -1);
    if (sq_type(o) != OT_TABLE) return api_error(v, "ivalid type, expected table");
    // The constant table lives in the shared state, so the change is seen by every thread.
    v->_ss->_consts = o;
    pop(v, 1);
    return SQ_OK;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
    // The frame must hold at least three values: target, key and value.
    if (sq_gettop(v) < 3) return api_error(v, "not enough params in the stack");
    SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1);
    if (sq_type(key) == OT_NULL) return api_error(v, "null is not a valid key");
    // Only tables and classes take a new slot. For other targets nothing is popped and SQ_OK is
    // still returned.
    if (sq_type(self) == OT_TABLE || sq_type(self) == OT_CLASS) {
        // a failure stays in the last error; the call reports success as 3.1 does
        try { (void)v->NewSlot(self, key, val, bstatic != 0, false); } catch (...) { v->AbsorbException(); }
        // Key and value are popped whether or not NewSlot succeeded.
        pop(v, 2);
    }
    return SQ_OK;
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    if (!typed(v, idx, OT_TABLE)) return SQ_ERROR;
    SQObjectPtr self = stk(v, idx), key = stk(v, -1), res;
    if (sq_type(key) == OT_NULL) return api_error(v, "null is not a valid key");
    bool ok;
    // The key is popped on success and on failure; with pushval, the removed value is pushed after
    // it.
    try { ok = v->DeleteSlot(self, key, res); } catch (...) { v->AbsorbException(); ok = false; }
    if (!ok) { pop(v, 1); return SQ_ERROR; }
    pop(v, 1);
    if (pushval) v->Push(res);
    return SQ_OK;
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1);
    API_TRY
        if (!v->Set(self, key, val, false)) return SQ_ERROR;
    API_CATCH
    pop(v, 2);
    return SQ_OK;
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stk(v, idx), key = stk(v, -1), res;
    // The key is popped before the lookup, so it is gone on failure too.
    pop(v, 1);
    API_TRY
        if (!v->GetOrFail(self, key, res, false)) return SQ_ERROR;
    API_CATCH
    v->Push(res);
    return SQ_OK;
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stk(v, idx), key = stk(v, -1), res;
    pop(v, 1);
    switch (sq_type(self)) {
    case OT_TABLE: if (_table(self)->Get(key, res)) { v->Push(res); return SQ_OK; } break;
    case OT_CLASS: if (_class(self)->Get(key, res)) { v->Push(res); return SQ_OK; } break;
    case OT_INSTANCE: if (_instance(self)->Get(key, res)) { v->Push(res); return SQ_OK; } break;
    case OT_ARRAY:
        if (!sq_isnumeric(key)) return api_error(v, "invalid index type for an array");
        // Numeric keys are converted with tointeger, so 1.0 reads element 1. Indexes outside 0 to
        // size - 1 fall through to the index doesn't exist.
        if (tointeger(key) >= 0 && tointeger(key) < _array(self)->Size()) {
            res = _array(self)->_values[(size_t)tointeger(key)];
            // A weak reference stored in an array is returned as the object it points to.
            if (sq_type(res) == OT_WEAKREF) { SQObjectPtr t = _weakref(res)->_obj; res = t; }
            v->Push(res);
            return SQ_OK;
        }
        break;
    default:
        return api_error(v, "rawget works only on array/table/instance and class");
    }
    return api_error(v, "the index doesn't exist");
}

SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1);
    // A null key pops both operands and fails.
    if (sq_type(key) == OT_NULL) { pop(v, 2); return api_error(v, "null key"); }
    switch (sq_type(self)) {
    case OT_TABLE:
        _table(self)->NewSlot(key, val);
        break;
    case OT_CLASS:
        _class(self)->NewSlot(v->_ss, key, val, false);
        break;
    case OT_INSTANCE:
        // An instance accepts only keys that already exist, and an array only in-range indexes and
        // does not grow. In both failure cases the key and value stay on the stack.
        if (!_instance(self)->Set(key, val)) { v->IdxError(key); return SQ_ERROR; }
        break;
    case OT_ARRAY:
        if (!sq_isnumeric(key) || tointeger(key) < 0 || tointeger(key) >= _array(self)->Size()) { v->IdxError(key); return SQ_ERROR; }
        _array(self)->_values[(size_t)tointeger(key)] = val;
        break;
    default:
        pop(v, 2);
        return api_error(v, "rawset works only on array/table/class and instance");
    }
    pop(v, 2);
    return SQ_OK;
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    if (!typed(v, idx, OT_TABLE)) return SQ_ERROR;
    SQObjectPtr self = stk(v, idx), key = stk(v, -1), old;
    pop(v, 1);
    // A missing key leaves old null, which is pushed instead of failing.
    if (_table(self)->Get(key, old)) _table(self)->Remove(key);
    if (pushval) v->Push(old);
    return SQ_OK;
}

static SQRESULT new_member(HSQUIRRELVM v, SQInteger idx, SQBool bstatic, bool raw) {
    // The key, value and attributes are at -3, -2 and -1 and are not popped here, which is why
    // add_member restores the top itself.
    SQObjectPtr self = stk(v, idx), key = stk(v, -3), val = stk(v, -2), attrs = stk(v, -1);
    if (sq_type(self) != OT_CLASS) return api_error(v, "new member only works with classes");
    API_TRY
        if (!v->NewMember(self, key, val, attrs, bstatic != 0, raw)) return SQ_ERROR;
    API_CATCH
    return SQ_OK;
}
SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return new_member(v, idx, bstatic, false); }
SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return new_member(v, idx, bstatic, true); }

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
    if (!typed(v, idx, OT_ARRAY)) return SQ_ERROR;
    // The frame must hold the array and a value. The append fails with out of memory once
    // SQ_MAX_ARRAY elements are held.
    if (sq_gettop(v) < 2) return api_error(v, "not enough params in the stack");
    SQObjectPtr a = stk(v, idx);
    if (_array(a)->Size() >= SQ_MAX_ARRAY) return api_error(v, "out of memory");
    _array(a)->_values.push_back(stk(v, -1));
    pop(v, 1);
    return SQ_OK;
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    if (!typed(v, idx, OT_ARRAY)) return SQ_ERROR;
    SQObjectPtr a = stk(v, idx);
    if (_array(a)->_values.empty()) return api_error(v, "empty array");
    SQObjectPtr last = _array(a)->_values.back();
    _array(a)->_values.pop_back();
    // The popped last element is pushed only with pushval; an empty array raises an error.
    if (pushval) v->Push(last);
    return SQ_OK;
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
    if (!typed(v, idx, OT_ARRAY)) return SQ_ERROR;
    if (newsize < 0) return api_error(v, "negative size");
    if (newsize > SQ_MAX_ARRAY) return api_error(v, "out of memory");
    // New slots are default-constructed SQObjectPtr values, which read as null.
    _array(stk(v, idx))->_values.resize((size_t)newsize);
    return SQ_OK;
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
    if (!typed(v, idx, OT_ARRAY)) return SQ_ERROR;
    auto &vals = _array(stk(v, idx))->_values;
    std::reverse(vals.begin(), vals.end());
    return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
    if (!typed(v, idx, OT_ARRAY)) return SQ_ERROR;
    auto &vals = _array(stk(v, idx))->_values;
    // Valid positions are 0 to size - 1.
    if (itemidx < 0 || itemidx >= (SQInteger)vals.size()) return api_error(v, "index out of range");
    vals.erase(vals.begin() + itemidx);
    return SQ_OK;
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
    if (!typed(v, idx, OT_ARRAY)) return SQ_ERROR;
    SQObjectPtr a = stk(v, idx), val = stk(v, -1);
    // The value is popped before the range checks, so it is dropped even when the insert fails. A
    // destpos equal to the size appends.
    pop(v, 1);
    auto &vals = _array(a)->_values;
    if (destpos < 0 || destpos > (SQInteger)vals.size()) return api_error(v, "index out of range");
    if ((SQInteger)vals.size() >= SQ_MAX_ARRAY) return api_error(v, "out of memory");
    vals.insert(vals.begin() + destpos, val);
    return SQ_OK;
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stk(v, idx), d = stk(v, -1);
    // a wrong delegate is reported with the type of the object, as a wrong object is
    if ((sq_type(self) != OT_TABLE && sq_type(self) != OT_USERDATA) || (sq_type(d) != OT_TABLE && sq_type(d) != OT_NULL))
        return api_errorf(v, "unexpected type %s", sqi_type_name(self));
    // Null removes the delegate; a false result from SetDelegate means the new delegate would form
    // a cycle.
    if (!_delegable(self)->SetDelegate(sq_type(d) == OT_TABLE ? _table(d) : nullptr)) return api_error(v, "delagate cycle");
    pop(v, 1);
    return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
    const SQObjectPtr &self = stk(v, idx);
    if (sq_type(self) != OT_TABLE && sq_type(self) != OT_USERDATA) return api_error(v, "wrong type");
    SQTable *d = _delegable(self)->_delegate;
    // Pushes null when there is no delegate.
    v->Push(d ? SQObjectPtr(d) : SQObjectPtr());
    return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx), res;
    API_TRY
        if (!v->Clone(o, res)) return SQ_ERROR;
    API_CATCH
    v->Push(res);
    return SQ_OK;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    SQObjectPtr self = stk(v, idx), val = stk(v, -1);
    switch (sq_type(self)) {
    case OT_CLOSURE: {
        auto &ov = _closure(self)->_outervalues;
        if (nval >= ov.size()) return api_error(v, "invalid free var index");
        // A script function's free variable lives in an outer cell, so the value is written
        // through the cell's reference; a native one is stored in the slot directly. The value is
        // popped only on success.
        _outer(ov[(size_t)nval])->Ref() = val;
        break;
    }
    case OT_NATIVECLOSURE: {
        auto &ov = _nativeclosure(self)->_outervalues;
        if (nval >= ov.size()) return api_error(v, "invalid free var index");
        ov[(size_t)nval] = val;
        break;
    }
    default:
        return api_errorf(v, "unexpected type %s", sqi_type_name(self));
    }
    pop(v, 1);
    return SQ_OK;
}

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stk(v, idx), iter = stk(v, -1), key, val;
    // Generators cannot be stepped through sq_next.
    if (sq_type(self) == OT_GENERATOR) return api_error(v, "cannot iterate a generator");
    SQNextResult r;
    API_TRY
        r = v->ForeachNext(self, iter, key, val);
    API_CATCH
    if (r != SQ_NEXT_ITEM) return SQ_ERROR;
    // For an item, the iterator slot at -1 is overwritten with the advanced iterator, and key and
    // value are pushed above it. Both the end of the sequence and an error return SQ_ERROR.
    v->StackAt(-1) = iter;
    v->Push(key);
    v->Push(val);
    return SQ_OK;
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) != OT_WEAKREF) return api_error(v, "the object must be a weakref");
    SQObjectPtr t = _weakref(o)->_obj;
    v->Push(t);
    return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
    const SQObjectPtr &o = stk(v, idx);
    switch (sq_type(o)) {
    case OT_TABLE: _table(o)->Clear(); return SQ_OK;
    // Only tables and arrays can be emptied.
    case OT_ARRAY: _array(o)->_values.clear(); return SQ_OK;
    default: return api_error(v, "clear only works on table and array");
    }
}

// ---- calls -------------------------------------------------------------------------------

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
    // The function sits below its params values (receiver and arguments). With function, this, a,
    // b on top and params 3, func is top - 4.
    SQInteger func = v->_top - params - 1;
    if (params < 0 || func < v->_stackbase) return api_error(v, "not enough params in the stack");
    // Only functions and classes are callable through the API: a table or an
    // instance with `_call` is not, and such a failure is not reported to the
    // error handler (the host sees the result and the last error).
    const SQObjectPtr &callee = v->_stack[(size_t)func];
    SQObjectType ct = sq_type(callee);
    if (ct != OT_CLOSURE && ct != OT_NATIVECLOSURE && ct != OT_CLASS) {
        api_errorf(v, "attempt to call '%s'", sqi_type_name(callee));
        // On any failure the parameters are popped but the function stays.
        pop(v, params);
        return SQ_ERROR;
    }
    SQObjectPtr ret;
    if (!v->Call(func, params, ret, raiseerror != 0)) {
        pop(v, params);
        return SQ_ERROR;
    }
    // When the call suspended the thread, its parameters are left in place.
    if (v->_suspended) {
        if (retval) v->Push(ret);
        return SQ_OK;
    }
    // On success the parameters are replaced by the result; the function stays below it for the
    // caller to pop.
    pop(v, params);
    if (retval) v->Push(ret);
    return SQ_OK;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
    // The generator stays on top; with retval, the value it yields or returns is pushed above it.
    SQObjectPtr g = stk(v, -1), ret;
    if (sq_type(g) != OT_GENERATOR) return api_error(v, "only generators can be resumed");
    API_TRY
        if (!v->Resume(_generator(g), ret, raiseerror != 0)) return SQ_ERROR;
    API_CATCH
    if (retval) v->Push(ret);
    return SQ_OK;
}

const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
    SQCallInfo *ci = frame_at(v, (SQInteger)level);
    if (!ci || sq_type(ci->_closure) != OT_CLOSURE) return nullptr;
    SQClosure *c = _closure(ci->_closure);
    SQFunctionProto *p = c->Proto();
    // Index numbering starts with the function's free variables, then counts the locals whose live
    // range contains the current instruction, walking the local info list from its end. With 2
    // free variables, idx 3 is the second live local found.
    if (idx < p->_outervalues.size()) {
        SQObjectPtr val = _outer(c->_outervalues[(size_t)idx])->Ref();
        v->Push(val);
        return _stringval(p->_outervalues[(size_t)idx]._name);
    }
    idx -= p->_outervalues.size();
    // _ip has already moved past the instruction being executed, hence the - 1.
    SQInteger pc = ci->_ip - 1;
    for (auto it = p->_localvarinfos.rbegin(); it != p->_localvarinfos.rend(); ++it) {
        // An end below 0 means the local's range is still open.
        if (it->_start_op <= pc && (it->_end_op < 0 || pc < it->_end_op)) {
            if (idx == 0) {
                SQObjectPtr val = v->_stack[(size_t)(ci->_base + it->_pos)];
                v->Push(val);
                return _stringval(it->_name);
            }
            idx--;
        }
    }
    return nullptr;
}

SQRESULT sq_getcallee(HSQUIRRELVM v) {
    // The innermost call is the one asking, so the frame below it holds the function that made
    // that call.
    if (v->_calls.size() > 1) {
        SQObjectPtr c = v->_calls[v->_calls.size() - 2]._closure;
        v->Push(c);
        return SQ_OK;
    }
    return api_error(v, "no closure in the calls stack");
}

const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) == OT_CLOSURE) {
        SQClosure *c = _closure(o);
        if (nval >= c->_outervalues.size()) return nullptr;
        SQObjectPtr val = _outer(c->_outervalues[(size_t)nval])->Ref();
        const SQChar *name = _stringval(c->Proto()->_outervalues[(size_t)nval]._name);
        v->Push(val);
        return name;
    }
    if (sq_type(o) == OT_NATIVECLOSURE) {
        SQNativeClosure *c = _nativeclosure(o);
        if (nval >= c->_outervalues.size()) return nullptr;
        SQObjectPtr val = c->_outervalues[(size_t)nval];
        v->Push(val);
        // A native's free variables have no names, so a fixed marker is returned.
        return "@NATIVE";
    }
    return nullptr;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err) {
    // A null message sets a null error.
    v->SetError(err ? sqi_string(v, err) : SQObjectPtr());
    return SQ_ERROR;
}

SQRESULT sq_throwobject(HSQUIRRELVM v) {
    // The value on top becomes the error and is popped; an empty frame gives a null error.
    v->SetError(stk(v, -1));
    pop(v, 1);
    return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
void sq_getlasterror(HSQUIRRELVM v) { SQObjectPtr e = v->_lasterror; v->Push(e); }

// ---- raw objects -----------------------------------------------------------------------------

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po) {
    // Copies the type and value fields only; no reference count is touched here.
    const SQObjectPtr &o = stk(v, idx);
    po->_type = o._type;
    po->_unVal = o._unVal;
    return SQ_OK;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(SQObjectPtr(obj)); }

void sq_addref(HSQUIRRELVM v, HSQOBJECT *po) {
    if (!ISREFCOUNTED(sq_type(*po))) return;
    // The shared map counts host references per object, across all threads. The first sq_addref
    // stores the object.
    auto &r = v->_ss->_refs[_refcounted(*po)];
    if (r.count == 0) r.obj = *po;
    r.count++;
}

SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po) {
    if (!ISREFCOUNTED(sq_type(*po))) return SQTrue;
    auto it = v->_ss->_refs.find(_refcounted(*po));
    if (it == v->_ss->_refs.end()) return SQTrue;
    // When the last host reference goes, the entry is erased, the handle is reset to null and true
    // is returned. An object never added also gives true.
    if (--it->second.count == 0) {
        v->_ss->_refs.erase(it);
        po->_type = OT_NULL;
        po->_unVal.raw = 0;
        return SQTrue;
    }
    return SQFalse;
}

SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT *po) {
    if (!ISREFCOUNTED(sq_type(*po))) return 0;
    auto it = v->_ss->_refs.find(_refcounted(*po));
    return it == v->_ss->_refs.end() ? 0 : it->second.count;
}

SQUnsignedInteger sq_getvmrefcount(HSQUIRRELVM, const HSQOBJECT *po) {
    // Reads the object's own reference count, unlike sq_getrefcount, which reads the count kept by
    // sq_addref.
    return ISREFCOUNTED(sq_type(*po)) ? _refcounted(*po)->_uiRef : 0;
}

void sq_resetobject(HSQOBJECT *po) { po->_type = OT_NULL; po->_unVal.raw = 0; }
const SQChar *sq_objtostring(const HSQOBJECT *o) { return sq_type(*o) == OT_STRING ? _stringval(*o) : nullptr; }
// Only a true bool gives SQTrue; every other type gives SQFalse.
SQBool sq_objtobool(const HSQOBJECT *o) { return sq_type(*o) == OT_BOOL && _integer(*o) ? SQTrue : SQFalse; }
// Non-numeric values give 0 here and in sq_objtofloat.
SQInteger sq_objtointeger(const HSQOBJECT *o) { return sq_isnumeric(*o) ? tointeger(*o) : 0; }
SQFloat sq_objtofloat(const HSQOBJECT *o) { return sq_isnumeric(*o) ? tofloat(*o) : 0; }
SQUserPointer sq_objtouserpointer(const HSQOBJECT *o) { return sq_type(*o) == OT_USERPOINTER ? _userpointer(*o) : nullptr; }

// ---- GC ---------------------------------------------------------------------------------------

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->_ss->CollectGarbage(v, nullptr); }

SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) {
    std::vector<SQObjectPtr> dead;
    v->_ss->CollectGarbage(v, &dead);
    // The unreachable objects the collector gathers are returned as an array, or null when there
    // are none.
    if (dead.empty()) { v->Push(SQObjectPtr()); return SQ_OK; }
    SQArray *a = new SQArray(v->_ss, 0);
    SQObjectPtr aobj(a);
    a->_values = std::move(dead);
    v->Push(aobj);
    return SQ_OK;
}

// ---- memory ------------------------------------------------------------------------------------

void *sq_malloc(SQUnsignedInteger size) { return malloc((size_t)size); }
// realloc does not need the old size, so it is ignored.
void *sq_realloc(void *p, SQUnsignedInteger, SQUnsignedInteger newsize) { return realloc(p, (size_t)newsize); }
void sq_free(void *p, SQUnsignedInteger) { free(p); }

// ---- debug ------------------------------------------------------------------------------------

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si) {
    SQCallInfo *ci = frame_at(v, level);
    if (!ci) return SQ_ERROR;
    if (sq_type(ci->_closure) == OT_CLOSURE) {
        SQFunctionProto *p = _closure(ci->_closure)->Proto();
        // Script names and sources can be null here; sqbase_push_stackinfos shows them as unknown.
        // The line comes from the instruction before _ip, or from instruction 0 before the first
        // one runs.
        si->funcname = sq_type(p->_name) == OT_STRING ? _stringval(p->_name) : nullptr;
        si->source = sq_type(p->_sourcename) == OT_STRING ? _stringval(p->_sourcename) : nullptr;
        si->line = p->GetLine(ci->_ip > 0 ? ci->_ip - 1 : 0);
    } else {
        SQNativeClosure *nc = _nativeclosure(ci->_closure);
        si->funcname = sq_type(nc->_name) == OT_STRING ? _stringval(nc->_name) : "unknown";
        // Native frames report their closure name, the source NATIVE and line -1.
        si->source = "NATIVE";
        si->line = -1;
    }
    return SQ_OK;
}

void sq_setdebughook(HSQUIRRELVM v) {
    if (!in_frame(v, -1)) return;
    const SQObjectPtr &o = stk(v, -1);
    if (is_handler(o)) {
        // Setting a script hook clears the native one, so only one kind is active at a time.
        v->_debughook = o;
        v->_debughook_native = nullptr;
        pop(v, 1);
    }
}

void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) {
    // Setting a native hook likewise clears the script hook.
    v->_debughook_native = hook;
    v->_debughook.Null();
}

// ---- engine extensions used by the built-in library -------------------------------------

extern "C" {
SQInteger sqi_getgeneratorstate(HSQUIRRELVM v, SQInteger idx);
SQRESULT sqi_getclosureinfos(HSQUIRRELVM v, SQInteger idx);
}

SQInteger sqi_getgeneratorstate(HSQUIRRELVM v, SQInteger idx) {
    const SQObjectPtr &o = stk(v, idx);
    if (sq_type(o) != OT_GENERATOR) {
        v->SetError(sqi_string(v, "wrong argument type, expected 'generator'"));
        return SQ_ERROR;
    }
    // Suspended gives 0 and running 1; every other state counts as dead (2).
    switch (_generator(o)->_state) {
    case eSuspended: return 0;
    case eRunning: return 1;
    default: return 2;
    }
}

SQRESULT sqi_getclosureinfos(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stk(v, idx);
    SQSharedState *ss = v->_ss;
    SQTable *t = new SQTable(ss, 0);
    SQObjectPtr tobj(t);
    if (sq_type(o) == OT_CLOSURE) {
        SQClosure *c = _closure(o);
        SQFunctionProto *p = c->Proto();
        // For a script function: native false, its name and source, the parameter names, the
        // default parameter values and a varargs flag of 1 or 0.
        t->NewSlot(ss->Str("native"), SQObjectPtr(false));
        t->NewSlot(ss->Str("name"), p->_name);
        t->NewSlot(ss->Str("src"), p->_sourcename);
        SQArray *params = new SQArray(ss, 0);
        SQObjectPtr pobj(params);
        for (auto &n : p->_parameters) params->_values.push_back(n);
        // A function taking variable arguments gets "..." as its last parameter name.
        if (p->_varparams) params->_values.push_back(ss->Str("..."));
        t->NewSlot(ss->Str("parameters"), pobj);
        SQArray *defs = new SQArray(ss, 0);
        SQObjectPtr dobj(defs);
        // The closure's default parameter values are copied into a new array.
        defs->_values = c->_defaultparams;
        t->NewSlot(ss->Str("defparams"), dobj);
        t->NewSlot(ss->Str("varargs"), SQObjectPtr((SQInteger)(p->_varparams ? 1 : 0)));
    } else if (sq_type(o) == OT_NATIVECLOSURE) {
        SQNativeClosure *nc = _nativeclosure(o);
        t->NewSlot(ss->Str("native"), SQObjectPtr(true));
        t->NewSlot(ss->Str("name"), nc->_name);
        t->NewSlot(ss->Str("paramscheck"), SQObjectPtr(nc->_nparamscheck));
        SQObjectPtr tc;
        // A native without a mask gets typecheck null; otherwise the masks are listed as integers,
        // with -1 for a slot that accepts any type.
        if (!nc->_typecheck.empty()) {
            SQArray *a = new SQArray(ss, 0);
            tc = SQObjectPtr(a);
            for (auto m : nc->_typecheck) a->_values.push_back(SQObjectPtr(m));
        }
        t->NewSlot(ss->Str("typecheck"), tc);
    } else {
        // For a value that is not a function, the error is set and nothing is pushed.
        v->SetError(sqi_string(v, "the object is not a closure"));
        return SQ_ERROR;
    }
    v->Push(tobj);
    return SQ_OK;
}
