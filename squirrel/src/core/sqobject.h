// Value representation and the heap objects of the engine.
#ifndef SQOBJECT_H
#define SQOBJECT_H

#include "squirrel.h"
#include <cstring>
#include <cstdint>
#include <vector>
#include <string>

#if defined(__GNUC__)
#define SQ_PRINTF_FMT(a, b) __attribute__((format(printf, a, b)))
#else
#define SQ_PRINTF_FMT(a, b)
#endif

// Small helpers of the interpreter's hot paths: the interpreter function is
// too large for GCC's own inlining limits, so these are inlined by force.
#if defined(__GNUC__)
#define SQ_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define SQ_INLINE __forceinline
#else
#define SQ_INLINE inline
#endif

struct SQSharedState;

#define sqi_rawtype(o) ((o)._type)
#define sqi_isref(o) (ISREFCOUNTED((o)._type))

// Every heap value. `_uiRef` counts owning SQObjectPtrs; `_weakref` is the one
// weak reference object handed out for this target (created on demand).
struct SQRefCounted {
    SQUnsignedInteger _uiRef = 0;
    SQWeakRef *_weakref = nullptr;
    SQRefCounted *_nextdead = nullptr;   // link in the release queue
    virtual ~SQRefCounted() {}
    // Drops every owned reference without freeing the object (cycle collector).
    virtual void Finalize() {}
    virtual SQObjectType Type() const = 0;
    // Frees the object; the default matches `new`.
    virtual void Destroy() { delete this; }
    SQWeakRef *GetWeakRef(SQObjectType type);
};

// Queue-based release: freeing a long chain of objects must not recurse.
void sqi_release_ref(SQRefCounted *o);

struct SQObjectPtr : public SQObject {
    SQ_INLINE SQObjectPtr() { _type = OT_NULL; _unVal.raw = 0; }
    SQ_INLINE SQObjectPtr(const SQObjectPtr &o) { _type = o._type; _unVal = o._unVal; addref(); }
    SQ_INLINE SQObjectPtr(const SQObject &o) { _type = o._type; _unVal = o._unVal; addref(); }
    SQ_INLINE SQObjectPtr(SQObjectPtr &&o) noexcept { _type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.raw = 0; }
    SQ_INLINE explicit SQObjectPtr(SQInteger i) { _type = OT_INTEGER; _unVal.raw = 0; _unVal.nInteger = i; }
    SQ_INLINE explicit SQObjectPtr(int i) { _type = OT_INTEGER; _unVal.raw = 0; _unVal.nInteger = i; }
    SQ_INLINE explicit SQObjectPtr(SQFloat f) { _type = OT_FLOAT; _unVal.raw = 0; _unVal.fFloat = f; }
    SQ_INLINE explicit SQObjectPtr(bool b) { _type = OT_BOOL; _unVal.raw = 0; _unVal.nInteger = b ? 1 : 0; }
    SQ_INLINE explicit SQObjectPtr(SQUserPointer p) { _type = OT_USERPOINTER; _unVal.raw = 0; _unVal.pUserPointer = p; }
    SQ_INLINE SQObjectPtr(SQObjectType t, SQRefCounted *p) { _type = t; _unVal.raw = 0; _unVal.pRefCounted = p; addref(); }
    template <class T> SQ_INLINE SQObjectPtr(T *p) { _type = p->Type(); _unVal.raw = 0; _unVal.pRefCounted = p; addref(); }
    SQ_INLINE ~SQObjectPtr() { release(); }
    SQ_INLINE SQObjectPtr &operator=(const SQObjectPtr &o) { SQObject old = *this; _type = o._type; _unVal = o._unVal; addref(); rel(old); return *this; }
    SQ_INLINE SQObjectPtr &operator=(const SQObject &o) { SQObject old = *this; _type = o._type; _unVal = o._unVal; addref(); rel(old); return *this; }
    SQ_INLINE SQObjectPtr &operator=(SQObjectPtr &&o) noexcept { if (this != &o) { SQObject old = *this; _type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.raw = 0; rel(old); } return *this; }
    SQ_INLINE SQObjectPtr &operator=(SQInteger i) { release(); _type = OT_INTEGER; _unVal.raw = 0; _unVal.nInteger = i; return *this; }
    SQ_INLINE SQObjectPtr &operator=(SQFloat f) { release(); _type = OT_FLOAT; _unVal.raw = 0; _unVal.fFloat = f; return *this; }
    SQ_INLINE SQObjectPtr &operator=(bool b) { release(); _type = OT_BOOL; _unVal.raw = 0; _unVal.nInteger = b; return *this; }
    SQ_INLINE void Null() { release(); _type = OT_NULL; _unVal.raw = 0; }
private:
    SQ_INLINE void addref() { if (ISREFCOUNTED(_type)) _unVal.pRefCounted->_uiRef++; }
    SQ_INLINE static void rel(const SQObject &o) { if (ISREFCOUNTED(o._type) && --o._unVal.pRefCounted->_uiRef == 0) sqi_release_ref(o._unVal.pRefCounted); }
    SQ_INLINE void release() { SQObject old = *this; _type = OT_NULL; _unVal.raw = 0; rel(old); }
};

#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
#define _table(o) ((o)._unVal.pTable)
#define _array(o) ((o)._unVal.pArray)
#define _closure(o) ((o)._unVal.pClosure)
#define _nativeclosure(o) ((o)._unVal.pNativeClosure)
#define _generator(o) ((o)._unVal.pGenerator)
#define _userdata(o) ((o)._unVal.pUserData)
#define _userpointer(o) ((o)._unVal.pUserPointer)
#define _thread(o) ((o)._unVal.pThread)
#define _funcproto(o) ((o)._unVal.pFunctionProto)
#define _class(o) ((o)._unVal.pClass)
#define _instance(o) ((o)._unVal.pInstance)
#define _weakref(o) ((o)._unVal.pWeakRef)
#define _outer(o) ((o)._unVal.pOuter)
#define _refcounted(o) ((o)._unVal.pRefCounted)
#define _delegable(o) ((o)._unVal.pDelegable)
#define _rawval(o) ((o)._unVal.raw)
#define _stringval(o) (_string(o)->_val)
#define tofloat(o) (sq_type(o) == OT_INTEGER ? (SQFloat)_integer(o) : _float(o))
// Float to integer, truncating; NaN gives 0 and values beyond the integer
// range saturate (a plain cast would be undefined there).
inline SQInteger sqi_ftoi(SQFloat f) {
    if (f != f) return 0;
    if (f >= 9.2233720368547758e18f) return INT64_MAX;
    if (f <= -9.2233720368547758e18f) return INT64_MIN;
    return (SQInteger)f;
}
#define tointeger(o) (sq_type(o) == OT_FLOAT ? sqi_ftoi(_float(o)) : _integer(o))

SQ_INLINE bool sqi_isfalse(const SQObject &o) {
    if (!(o._type & SQOBJECT_CANBEFALSE)) return false;
    if (o._type == OT_FLOAT) return o._unVal.fFloat == 0.0f;
    return o._unVal.nInteger == 0;
}

// Objects that the cycle collector walks are kept in one chain per shared state.
struct SQCollectable : SQRefCounted {
    SQCollectable *_gcnext = nullptr, *_gcprev = nullptr;
    SQSharedState *_sharedstate = nullptr;
    bool _marked = false;
    void Link(SQSharedState *ss);
    void Unlink();
    virtual void Mark(std::vector<SQCollectable *> &work) = 0;
    ~SQCollectable() override { Unlink(); }
};
void sqi_mark_value(const SQObject &o, std::vector<SQCollectable *> &work);

struct SQString : SQRefCounted {
    SQSharedState *_sharedstate;
    SQString *_next;       // intern chain
    SQInteger _len;
    SQHash _hash;
    SQChar _val[1];
    SQObjectType Type() const override { return OT_STRING; }
    void Destroy() override;
    static SQString *Create(SQSharedState *ss, const SQChar *s, SQInteger len = -1);
};
SQHash sqi_hash_string(const SQChar *s, SQInteger len);

struct SQWeakRef : SQRefCounted {
    SQObject _obj;   // target, not counted; becomes null when it dies
    SQObjectType Type() const override { return OT_WEAKREF; }
    ~SQWeakRef() override;
};

struct SQTable;
struct SQDelegable : SQCollectable {
    SQTable *_delegate = nullptr;
    bool SetDelegate(SQTable *d);
    bool GetMetaMethod(SQSharedState *ss, int mm, SQObjectPtr &res);
    ~SQDelegable() override;
};

enum SQMetaMethod {
    MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_UNM, MT_MODULO, MT_SET, MT_GET, MT_TYPEOF,
    MT_NEXTI, MT_CMP, MT_CALL, MT_CLONED, MT_NEWSLOT, MT_DELSLOT, MT_TOSTRING,
    MT_NEWMEMBER, MT_INHERITED, MT_LAST
};

struct SQTable : SQDelegable {
    struct Node { SQObjectPtr key, val; Node *next = nullptr; };
    Node *_nodes = nullptr;
    SQInteger _numnodes = 0;
    Node *_firstfree = nullptr;
    SQInteger _usednodes = 0;
    explicit SQTable(SQSharedState *ss, SQInteger hint = 0);
    ~SQTable() override;
    SQObjectType Type() const override { return OT_TABLE; }
    void Finalize() override;
    void Mark(std::vector<SQCollectable *> &work) override;
    Node *Find(const SQObject &key) const;
    bool Get(const SQObject &key, SQObjectPtr &val) const;
    bool Set(const SQObject &key, const SQObjectPtr &val);   // existing slot only
    void NewSlot(const SQObject &key, const SQObjectPtr &val);
    bool Remove(const SQObject &key);
    // Iteration: returns next position (>=0) and fills key/val, or -1 at the end.
    SQInteger Next(SQInteger pos, SQObjectPtr &outkey, SQObjectPtr &outval) const;
    void Clear();
    SQTable *Clone() const;
    SQInteger CountUsed() const { return _usednodes; }
private:
    void AllocNodes(SQInteger n);
    void Rehash(bool force);
    Node *MainPos(const SQObject &key) const;
};
SQHash sqi_hash_key(const SQObject &key);

struct SQArray : SQCollectable {
    std::vector<SQObjectPtr> _values;
    explicit SQArray(SQSharedState *ss, SQInteger n = 0) { Link(ss); _values.resize((size_t)n); }
    SQObjectType Type() const override { return OT_ARRAY; }
    void Finalize() override { _values.clear(); }
    void Mark(std::vector<SQCollectable *> &work) override;
    SQInteger Size() const { return (SQInteger)_values.size(); }
};

struct SQLocalVarInfo { SQObjectPtr _name; SQInteger _pos; SQInteger _start_op; SQInteger _end_op; };
struct SQOuterVarInfo { bool _fromlocal; SQInteger _src; SQObjectPtr _name; };
struct SQLineInfo { SQInteger _line; SQInteger _op; };

struct SQInstruction {
    uint8_t op;
    uint8_t a;
    uint8_t f;
    uint8_t pad;
    int32_t b;
    int32_t c;
};

struct SQFunctionProto : SQRefCounted {
    SQObjectPtr _sourcename, _name;
    std::vector<SQObjectPtr> _literals;
    std::vector<SQInstruction> _instructions;
    std::vector<SQObjectPtr> _functions;       // nested prototypes
    std::vector<SQOuterVarInfo> _outervalues;
    std::vector<SQLocalVarInfo> _localvarinfos;
    std::vector<SQLineInfo> _lineinfos;
    std::vector<SQObjectPtr> _parameters;      // names, starting with "this"
    std::vector<SQInteger> _defaultparams;     // registers holding defaults at closure creation
    SQInteger _nparameters = 0;                // including this (and vargv)
    SQInteger _stacksize = 0;
    bool _bgenerator = false;
    bool _varparams = false;
    SQInteger _firstline = 0;
    SQObjectType Type() const override { return OT_FUNCPROTO; }
    SQInteger GetLine(SQInteger pc) const;
};

struct SQOuter : SQCollectable {
    SQVM *_vm = nullptr;        // open: the variable lives in _vm's stack at _idx
    SQInteger _idx = 0;
    SQObjectPtr _value;         // closed: the value
    SQOuter *_nextopen = nullptr;
    explicit SQOuter(SQSharedState *ss) { Link(ss); }
    SQObjectType Type() const override { return OT_OUTER; }
    SQObjectPtr &Ref();
    void Finalize() override { _value.Null(); }
    void Mark(std::vector<SQCollectable *> &work) override;
    ~SQOuter() override;
};

struct SQClass;
struct SQClosure : SQCollectable {
    SQObjectPtr _function;      // SQFunctionProto
    SQObjectPtr _root;          // weak reference to the root table
    SQObjectPtr _env;           // weak reference to the bound environment, or null
    SQObjectPtr _base;          // class whose methods `base` reaches, or null
    std::vector<SQObjectPtr> _outervalues;
    std::vector<SQObjectPtr> _defaultparams;
    SQClosure(SQSharedState *ss, SQFunctionProto *f);
    SQObjectType Type() const override { return OT_CLOSURE; }
    SQFunctionProto *Proto() const { return _funcproto(_function); }
    SQClosure *Clone() const;
    void Finalize() override;
    void Mark(std::vector<SQCollectable *> &work) override;
};

struct SQNativeClosure : SQCollectable {
    SQFUNCTION _function;
    std::vector<SQObjectPtr> _outervalues;
    SQInteger _nparamscheck = 0;
    std::vector<SQInteger> _typecheck;
    SQObjectPtr _name;
    SQObjectPtr _env;
    SQNativeClosure(SQSharedState *ss, SQFUNCTION f) : _function(f) { Link(ss); }
    SQObjectType Type() const override { return OT_NATIVECLOSURE; }
    SQNativeClosure *Clone() const;
    void Finalize() override { _outervalues.clear(); _name.Null(); _env.Null(); }
    void Mark(std::vector<SQCollectable *> &work) override;
};

struct SQExceptionTrap {
    SQInteger _stackbase;   // frame base when pushed
    SQInteger _target;      // register (relative) receiving the error
    SQInteger _ip;          // catch address
    SQInteger _callsdepth;  // index of the owning frame
};

enum SQGeneratorState { eRunning, eSuspended, eDead };
struct SQGenerator : SQCollectable {
    SQObjectPtr _closure;
    std::vector<SQObjectPtr> _stack;      // saved registers while suspended (this excluded)
    SQObjectPtr _weakthis;                // `this` while suspended: a weak reference or a plain value
    std::vector<SQExceptionTrap> _traps;  // relative to the frame
    SQInteger _ip = 0;
    SQGeneratorState _state = eSuspended;
    SQInteger _resumecount = 0;
    SQGenerator(SQSharedState *ss, SQClosure *c) { _closure = SQObjectPtr(c); Link(ss); }
    SQObjectType Type() const override { return OT_GENERATOR; }
    void Finalize() override { _stack.clear(); _closure.Null(); _weakthis.Null(); _state = eDead; }
    // Moves register 0 (this) out of the saved stack into a weak holder.
    void HoldThisWeakly();
    void Mark(std::vector<SQCollectable *> &work) override;
};

struct SQClassMember { SQObjectPtr val; SQObjectPtr attrs; };

// Member index encoding in a class's member table.
#define MEMBER_TYPE_METHOD 0x01000000
#define MEMBER_TYPE_FIELD  0x02000000
#define _ismethod(o) (_integer(o) & MEMBER_TYPE_METHOD)
#define _isfield(o) (_integer(o) & MEMBER_TYPE_FIELD)
#define _member_idx(o) (_integer(o) & 0x00FFFFFF)

struct SQClass : SQCollectable {
    SQTable *_members;
    SQClass *_base = nullptr;
    std::vector<SQClassMember> _defaultvalues;
    std::vector<SQClassMember> _methods;
    SQObjectPtr _metamethods[MT_LAST];
    SQObjectPtr _attributes;
    SQInteger _constructoridx = -1;
    SQUserPointer _typetag = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    bool _locked = false;
    SQInteger _udsize = 0;
    SQClass(SQSharedState *ss, SQClass *base);
    ~SQClass() override;
    SQObjectType Type() const override { return OT_CLASS; }
    // Adds or replaces a member; false when the class is locked for fields.
    bool NewSlot(SQSharedState *ss, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic);
    bool Get(const SQObject &key, SQObjectPtr &val) const;
    bool GetConstructor(SQObjectPtr &ctor) const;
    bool SetAttributes(const SQObject &key, const SQObjectPtr &val);
    bool GetAttributes(const SQObject &key, SQObjectPtr &outval) const;
    void Lock() { for (SQClass *c = this; c; c = c->_base) c->_locked = true; }
    SQInteger Next(SQInteger pos, SQObjectPtr &outkey, SQObjectPtr &outval) const;
    void Finalize() override;
    void Mark(std::vector<SQCollectable *> &work) override;
};

struct SQInstance : SQDelegable {
    SQClass *_class;
    SQUserPointer _userpointer = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    SQInteger _memsize = 0;
    std::vector<SQObjectPtr> _values;
    char *_usermem = nullptr;
    SQInstance(SQSharedState *ss, SQClass *c);
    ~SQInstance() override;
    SQObjectType Type() const override { return OT_INSTANCE; }
    bool Get(const SQObject &key, SQObjectPtr &val) const;
    bool Set(const SQObject &key, const SQObjectPtr &val);
    bool InstanceOf(const SQClass *c) const;
    SQInstance *Clone(SQSharedState *ss) const;
    bool GetMetaMethod(int mm, SQObjectPtr &res) const;
    void Finalize() override;
    void Mark(std::vector<SQCollectable *> &work) override;
};

struct SQUserData : SQDelegable {
    SQInteger _size;
    SQRELEASEHOOK _hook = nullptr;
    SQUserPointer _typetag = nullptr;
    char *_mem;
    SQUserData(SQSharedState *ss, SQInteger size);
    ~SQUserData() override;
    SQObjectType Type() const override { return OT_USERDATA; }
    void Finalize() override { SetDelegate(nullptr); }
    void Mark(std::vector<SQCollectable *> &work) override;
};

const SQChar *sqi_type_name(SQObjectType t);
inline const SQChar *sqi_type_name(const SQObject &o) { return sqi_type_name(o._type); }
bool sqi_raw_equal(const SQObject &a, const SQObject &b);
// Text of a value for messages: numbers as numbers (floats %.14g), strings as text, else type name.
std::string sqi_value_text(const SQObject &o);
std::string sqi_format(const char *fmt, ...) SQ_PRINTF_FMT(1, 2);

#endif
