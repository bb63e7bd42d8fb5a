// Heap objects: release queue, strings, weak references, tables, classes,
// instances, closures, userdata.
#include "sqobject.h"
#include "sqstate.h"
#include "sqvm.h"
#include "sqctext.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

// ---- release -------------------------------------------------------------

// Objects whose count reached zero wait in an intrusive list (linked through
// `_nextdead`), so releasing never allocates (it runs during frame exit and
// stack unwinding, where an allocation failure could not be reported) and a
// long chain of objects is freed without recursion.
static thread_local SQRefCounted *g_pending = nullptr;
// Set while the drain loop below runs. A Destroy that drops further counts to zero only queues
// those objects, and the outermost call frees them.
static thread_local bool g_releasing = false;

// Freeing a chain A→B→C takes constant stack. Releasing A queues and destroys A, and A's
// destructor drops B to zero. The nested call only pushes B and returns, because g_releasing is
// set. The loop then pops B, and later C.
void sqi_release_ref(SQRefCounted *o) {
    // The weak reference is cut before queueing, so readers of it see null from now on and
    // ~SQWeakRef will not write into the dying object.
    if (o->_weakref) { o->_weakref->_obj._type = OT_NULL; o->_weakref->_obj._unVal.raw = 0; o->_weakref = nullptr; }
    o->_nextdead = g_pending;
    g_pending = o;
    if (g_releasing) return;
    g_releasing = true;
    while (g_pending) {
        SQRefCounted *x = g_pending;
        g_pending = x->_nextdead;
        x->Destroy();
    }
    g_releasing = false;
}

// Each target has at most one weak reference object, created on the first request and returned
// again afterwards. `type` is the type the reference reads back as. The target holds only a raw
// pointer to it, not a count.
SQWeakRef *SQRefCounted::GetWeakRef(SQObjectType type) {
    if (!_weakref) {
        _weakref = new SQWeakRef();
        _weakref->_obj._type = type;
        _weakref->_obj._unVal.raw = 0;
        _weakref->_obj._unVal.pRefCounted = this;
    }
    return _weakref;
}

// While the target is alive, clear its back pointer so a later GetWeakRef builds a new reference
// instead of returning this freed one.
SQWeakRef::~SQWeakRef() {
    if (sq_type(_obj) != OT_NULL) _refcounted(_obj)->_weakref = nullptr;
}

// ---- GC chain --------------------------------------------------------------

void SQCollectable::Link(SQSharedState *ss) {
    // Pushes onto the head of the shared state's doubly linked chain, so linking costs O(1).
    _sharedstate = ss;
    _gcnext = ss->_gcchain;
    _gcprev = nullptr;
    if (ss->_gcchain) ss->_gcchain->_gcprev = this;
    ss->_gcchain = this;
}

void SQCollectable::Unlink() {
    // Unlinking an object that was never linked, or is already unlinked, does nothing; the
    // SQCollectable destructor relies on this.
    if (!_sharedstate) return;
    if (_gcprev) _gcprev->_gcnext = _gcnext; else _sharedstate->_gcchain = _gcnext;
    if (_gcnext) _gcnext->_gcprev = _gcprev;
    _gcnext = _gcprev = nullptr;
    _sharedstate = nullptr;
}

// Collectables are flagged and pushed onto the work list once, so cycles and shared objects are
// not queued twice. Function prototypes are not collectable, so their literals and nested
// prototypes are walked here directly. Weak references are skipped so they do not keep their
// targets alive.
void sqi_mark_value(const SQObject &o, std::vector<SQCollectable *> &work) {
    switch (sq_type(o)) {
    case OT_TABLE: case OT_ARRAY: case OT_CLOSURE: case OT_NATIVECLOSURE: case OT_GENERATOR:
    case OT_THREAD: case OT_CLASS: case OT_INSTANCE: case OT_USERDATA: case OT_OUTER: {
        SQCollectable *c = static_cast<SQCollectable *>(_refcounted(o));
        if (!c->_marked) { c->_marked = true; work.push_back(c); }
        break;
    }
    case OT_FUNCPROTO: {
        SQFunctionProto *f = _funcproto(o);
        for (auto &l : f->_literals) sqi_mark_value(l, work);
        for (auto &n : f->_functions) sqi_mark_value(n, work);
        break;
    }
    case OT_WEAKREF: break; // weak
    default: break;
    }
}

// ---- strings ---------------------------------------------------------------

SQHash sqi_hash_string(const SQChar *s, SQInteger len) {
    // Seeded with the length. Each step advances s by one, so only the first characters are
    // hashed. For len 100, step is 3 and the loop runs 33 times over the first 33 bytes; for len
    // 10, step is 1 and all 10 are hashed. Bytes are sign-extended before the 16-bit cast, so 0xFF
    // adds 0xFFFF.
    SQHash h = (SQHash)len;
    SQInteger step = (len >> 5) | 1;
    for (SQInteger l = len; l >= step; l -= step)
        h ^= (h << 5) + (h >> 2) + (SQHash)(unsigned short)(signed char)*s++;
    return h;
}

// Strings are interned: an equal string already in the shared state is returned, so equal text
// shares one object and sqi_raw_equal can compare pointers. A negative len means the text ends at
// its first NUL.
SQString *SQString::Create(SQSharedState *ss, const SQChar *s, SQInteger len) {
    if (len < 0) len = (SQInteger)strlen(s);
    SQHash h = sqi_hash_string(s, len);
    if (SQString *found = ss->FindString(s, len, h)) return found;
    // sizeof(SQString) already includes _val[1], so adding len leaves room for len characters plus
    // the NUL written at _val[len].
    void *mem = ::operator new(sizeof(SQString) + (size_t)len);
    SQString *str = new (mem) SQString();
    str->_sharedstate = ss;
    str->_next = nullptr;
    str->_len = len;
    str->_hash = h;
    if (len) memcpy(str->_val, s, (size_t)len);
    str->_val[len] = 0;
    ss->AddString(str);
    return str;
}

// The string leaves the intern table before it is destroyed. The memory is released with
// ::operator delete to match the raw allocation in Create.
void SQString::Destroy() {
    if (_sharedstate) _sharedstate->RemoveString(this);
    this->~SQString();
    ::operator delete(this);
}

// ---- misc ------------------------------------------------------------------

const SQChar *sqi_type_name(SQObjectType t) {
    switch (t) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_GENERATOR: return "generator";
    case OT_CLOSURE: case OT_NATIVECLOSURE: return "function";
    case OT_USERDATA: case OT_USERPOINTER: return "userdata";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
    case OT_OUTER: return "outer";
    }
    return "unknown";
}

// Values match only with the same type and the same bits. Reference types therefore compare by
// identity, and strings by their interned object.
bool sqi_raw_equal(const SQObject &a, const SQObject &b) {
    if (a._type != b._type) return false;
    // Floats are compared bytewise, so 0.0 and -0.0 differ and a NaN equals a NaN with identical
    // bits.
    if (a._type == OT_FLOAT) return memcmp(&a._unVal.fFloat, &b._unVal.fFloat, sizeof(SQFloat)) == 0;
    return a._unVal.raw == b._unVal.raw;
}

// String text stops at the first embedded NUL because of strnlen.
std::string sqi_value_text(const SQObject &o) {
    char buf[64];
    switch (sq_type(o)) {
    case OT_INTEGER: snprintf(buf, sizeof buf, "%lld", _integer(o)); return buf;
    case OT_FLOAT: sqi_c_format_g(_float(o), 14, buf, sizeof buf); return buf;
    case OT_STRING: return std::string(_stringval(o), strnlen(_stringval(o), (size_t)_string(o)->_len));
    default: return sqi_type_name(o._type);
    }
}

// A 512-byte stack buffer is tried first. When the output is longer, vsnprintf has returned the
// needed length n; the arguments are restarted with a second va_start and formatted into n+1
// bytes. A negative n yields an empty string.
std::string sqi_format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char buf[512];
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < (int)sizeof buf) return std::string(buf, n < 0 ? 0 : (size_t)n);
    // One extra byte for the NUL that vsnprintf writes, which resize then drops.
    std::string s((size_t)n + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(&s[0], s.size(), fmt, ap);
    va_end(ap);
    s.resize((size_t)n);
    return s;
}

// ---- tables ------------------------------------------------------------------

SQHash sqi_hash_key(const SQObject &key) {
    // Floats hash by their truncated integer, so 2.5 shares a bucket with 2 but stays a different
    // key, because Find compares types. Other reference types use the pointer with its low three
    // bits dropped.
    switch (sq_type(key)) {
    case OT_STRING: return _string(key)->_hash;
    case OT_FLOAT: return (SQHash)sqi_ftoi(_float(key));
    case OT_BOOL: case OT_INTEGER: return (SQHash)_integer(key);
    default: return (SQHash)((uintptr_t)_refcounted(key) >> 3);
    }
}

// The node count is the least power of two that is at least 4 and at least hint: hint 0 gives 4,
// hint 5 gives 8. MainPos masks with _numnodes-1, which needs a power of two.
SQTable::SQTable(SQSharedState *ss, SQInteger hint) {
    SQInteger n = 4;
    while (n < hint) n <<= 1;
    AllocNodes(n);
    Link(ss);
}

SQTable::~SQTable() { SetDelegate(nullptr); delete[] _nodes; }

void SQTable::AllocNodes(SQInteger n) {
    _nodes = new Node[(size_t)n];
    _numnodes = n;
    // The free node search starts at the last node and only moves downwards.
    _firstfree = &_nodes[n - 1];
}

SQTable::Node *SQTable::MainPos(const SQObject &key) const {
    // Example: hash 13 in 8 nodes gives 13 & 7 = 5.
    return &_nodes[sqi_hash_key(key) & (SQHash)(_numnodes - 1)];
}

// Null keys are never stored. The search walks the collision chain that starts at the key's main
// position. Removed nodes keep their next link, so keys later in a chain stay reachable.
SQTable::Node *SQTable::Find(const SQObject &key) const {
    if (sq_type(key) == OT_NULL) return nullptr;
    Node *n = MainPos(key);
    do {
        if (sqi_raw_equal(n->key, key)) return n;
        n = n->next;
    } while (n);
    return nullptr;
}

static void deref_weak(SQObjectPtr &v) {
    // A stored weak reference reads as its target, or as null once the target has died.
    if (sq_type(v) == OT_WEAKREF) { SQObjectPtr t = _weakref(v)->_obj; v = t; }
}

bool SQTable::Get(const SQObject &key, SQObjectPtr &val) const {
    Node *n = Find(key);
    if (!n) return false;
    val = n->val;
    deref_weak(val);
    return true;
}

// Never inserts; a missing key gives false with the table unchanged.
bool SQTable::Set(const SQObject &key, const SQObjectPtr &val) {
    Node *n = Find(key);
    if (!n) return false;
    n->val = val;
    return true;
}

// Collisions chain through `next`. A null key is ignored, and an existing key has only its value
// replaced. When the main position holds a key whose own main position is elsewhere (and the free
// node lies below it), that key moves to the free node and the new key takes its place. Otherwise
// the new key goes into the free node, chained right after its main position.
void SQTable::NewSlot(const SQObject &key, const SQObjectPtr &val) {
    if (sq_type(key) == OT_NULL) return;
    if (Node *e = Find(key)) { e->val = val; return; }
    Node *mp = MainPos(key);
    if (sq_type(mp->key) != OT_NULL) {
        Node *n = _firstfree;
        Node *othern = MainPos(mp->key);
        if (mp > n && othern != mp) {
            while (othern->next != mp) othern = othern->next;
            othern->next = n;
            n->key = std::move(mp->key);
            n->val = std::move(mp->val);
            n->next = mp->next;
            mp->key.Null();
            mp->val.Null();
            mp->next = nullptr;
        } else {
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    mp->key = key;
    for (;;) {
        // A node counts as free only with a null key and no next link, since a removed node may
        // still carry a chain.
        if (sq_type(_firstfree->key) == OT_NULL && _firstfree->next == nullptr) {
            mp->val = val;
            _usednodes++;
            return;
        }
        // With no free node down to node 0, the table is full. The key is already written, so
        // Rehash carries it over, and Find then locates it to set the value. Example: 4 nodes, 3
        // used: 3 >= 4-1 and the table grows to 8.
        if (_firstfree == _nodes) break;
        _firstfree--;
    }
    Rehash(true);
    Node *e = Find(key);
    e->val = val;
}

void SQTable::Rehash(bool force) {
    // Used ≥ 3/4 doubles the size, and used ≤ 1/4 with more than 4 nodes halves it; otherwise the
    // table is rebuilt only when forced. For 8 nodes: 6 used gives 16, 2 used gives 4, and 4 used
    // unforced keeps it as it is.
    SQInteger oldsize = _numnodes < 4 ? 4 : _numnodes;
    SQInteger used = _usednodes;
    SQInteger newsize;
    if (used >= oldsize - oldsize / 4) newsize = oldsize * 2;
    else if (used <= oldsize / 4 && oldsize > 4) newsize = oldsize / 2;
    else if (force) newsize = oldsize;
    else return;
    Node *old = _nodes;
    SQInteger oldn = _numnodes;
    AllocNodes(newsize);
    // NewSlot counts every key it puts back.
    _usednodes = 0;
    for (SQInteger i = 0; i < oldn; i++) {
        if (sq_type(old[i].key) != OT_NULL) NewSlot(old[i].key, old[i].val);
    }
    delete[] old;
}

// Only the key and value are cleared; the next link stays so chains through this node still work.
// The following Rehash(false) may shrink the table and reorder its nodes.
bool SQTable::Remove(const SQObject &key) {
    Node *n = Find(key);
    if (!n) return false;
    n->key.Null();
    n->val.Null();
    _usednodes--;
    Rehash(false);
    return true;
}

// Returns the index after the entry found, which the caller passes back to continue; a negative
// pos starts at 0. The order is node order, and a Remove that shrinks the table changes it.
SQInteger SQTable::Next(SQInteger pos, SQObjectPtr &outkey, SQObjectPtr &outval) const {
    for (SQInteger i = pos < 0 ? 0 : pos; i < _numnodes; i++) {
        if (sq_type(_nodes[i].key) != OT_NULL) {
            outkey = _nodes[i].key;
            outval = _nodes[i].val;
            deref_weak(outval);
            return i + 1;
        }
    }
    return -1;
}

void SQTable::Clear() {
    for (SQInteger i = 0; i < _numnodes; i++) { _nodes[i].key.Null(); _nodes[i].val.Null(); _nodes[i].next = nullptr; }
    _usednodes = 0;
    _firstfree = &_nodes[_numnodes - 1];
    // With nothing used, a table of more than 4 nodes is halved here (16 becomes 8); a 4-node
    // table is rebuilt at the same size.
    Rehash(true);
}

// The copy is shallow: keys and values are shared by reference, and the delegate gains one more
// count.
SQTable *SQTable::Clone() const {
    SQTable *t = new SQTable(_sharedstate, _numnodes);
    for (SQInteger i = 0; i < _numnodes; i++)
        if (sq_type(_nodes[i].key) != OT_NULL) t->NewSlot(_nodes[i].key, _nodes[i].val);
    t->SetDelegate(_delegate);
    return t;
}

// Drops all references for the cycle collector but keeps the node array, which the destructor
// frees.
void SQTable::Finalize() {
    for (SQInteger i = 0; i < _numnodes; i++) { _nodes[i].key.Null(); _nodes[i].val.Null(); _nodes[i].next = nullptr; }
    _usednodes = 0;
    _firstfree = &_nodes[_numnodes - 1];
    SetDelegate(nullptr);
}

void SQTable::Mark(std::vector<SQCollectable *> &work) {
    if (_delegate) { SQObjectPtr d(_delegate); sqi_mark_value(d, work); }
    for (SQInteger i = 0; i < _numnodes; i++) { sqi_mark_value(_nodes[i].key, work); sqi_mark_value(_nodes[i].val, work); }
}

// ---- delegation ---------------------------------------------------------------

bool SQDelegable::SetDelegate(SQTable *d) {
    // A delegate whose chain already reaches this object is refused, with nothing changed, since
    // lookups along the chain would then loop.
    for (SQTable *t = d; t; t = t->_delegate)
        if (t == static_cast<SQDelegable *>(this)) return false;
    // Counting the new delegate before releasing the old one keeps a re-set of the same delegate
    // from dropping to zero.
    if (d) d->_uiRef++;
    SQTable *old = _delegate;
    _delegate = d;
    if (old && --old->_uiRef == 0) sqi_release_ref(old);
    return true;
}

SQDelegable::~SQDelegable() {
    if (_delegate) { SQTable *old = _delegate; _delegate = nullptr; if (--old->_uiRef == 0) sqi_release_ref(old); }
}

// Looks only in the immediate delegate, by the metamethod's name; SQTable::Get does not follow
// that delegate's own delegate.
bool SQDelegable::GetMetaMethod(SQSharedState *ss, int mm, SQObjectPtr &res) {
    if (!_delegate) return false;
    return _delegate->Get(ss->_metamethodnames[mm], res);
}

void SQArray::Mark(std::vector<SQCollectable *> &work) {
    for (auto &v : _values) sqi_mark_value(v, work);
}

// ---- functions ------------------------------------------------------------------

SQInteger SQFunctionProto::GetLine(SQInteger pc) const {
    // Takes the last entry whose _op is not above pc and stops at the first that is, so it expects
    // ascending _op. With {(10,0),(12,5)}, pc 3 gives 10 and pc 7 gives 12; if no entry fits,
    // _firstline.
    SQInteger line = _firstline;
    for (auto &li : _lineinfos) {
        if (li._op > pc) break;
        line = li._line;
    }
    return line;
}

// While open, the reference points into the VM's stack vector, so it must not be kept across
// anything that can grow that stack.
SQObjectPtr &SQOuter::Ref() { return _vm ? _vm->_stack[(size_t)_idx] : _value; }

SQOuter::~SQOuter() {
    if (_vm) { // still open: unlink from the VM's open list
        // Walks the singly linked open list through pointer-to-pointer, so removing the head needs
        // no special case.
        SQOuter **p = &_vm->_openouters;
        while (*p && *p != this) p = &(*p)->_nextopen;
        if (*p) *p = _nextopen;
    }
}

void SQOuter::Mark(std::vector<SQCollectable *> &work) { sqi_mark_value(_value, work); }

SQClosure::SQClosure(SQSharedState *ss, SQFunctionProto *f) { _function = SQObjectPtr(f); Link(ss); }

// Captured outers are shared, not copied, so the clone and the original see the same captured
// variables.
SQClosure *SQClosure::Clone() const {
    SQClosure *c = new SQClosure(_sharedstate, Proto());
    c->_root = _root;
    c->_env = _env;
    c->_base = _base;
    c->_outervalues = _outervalues;
    c->_defaultparams = _defaultparams;
    return c;
}

void SQClosure::Finalize() {
    _outervalues.clear();
    _defaultparams.clear();
    _base.Null();
    _env.Null();
    _root.Null();
}

// _root and _env are not walked; per the header they hold weak references.
void SQClosure::Mark(std::vector<SQCollectable *> &work) {
    sqi_mark_value(_function, work);
    sqi_mark_value(_base, work);
    for (auto &o : _outervalues) sqi_mark_value(o, work);
    for (auto &o : _defaultparams) sqi_mark_value(o, work);
}

SQNativeClosure *SQNativeClosure::Clone() const {
    SQNativeClosure *c = new SQNativeClosure(_sharedstate, _function);
    c->_outervalues = _outervalues;
    c->_nparamscheck = _nparamscheck;
    c->_typecheck = _typecheck;
    c->_name = _name;
    c->_env = _env;
    return c;
}

void SQNativeClosure::Mark(std::vector<SQCollectable *> &work) {
    for (auto &o : _outervalues) sqi_mark_value(o, work);
}

// Register 0 holds `this`. A refcounted `this` is replaced by its weak reference so a suspended
// generator does not keep it alive; a plain value is kept as is. An empty stack is left untouched.
void SQGenerator::HoldThisWeakly() {
    if (_stack.empty()) return;
    SQObjectPtr &self = _stack[0];
    if (ISREFCOUNTED(sq_type(self))) _weakthis = SQObjectPtr(_refcounted(self)->GetWeakRef(sq_type(self)));
    else _weakthis = self;
    self.Null();
}

void SQGenerator::Mark(std::vector<SQCollectable *> &work) {
    sqi_mark_value(_closure, work);
    for (auto &o : _stack) sqi_mark_value(o, work);
}

// ---- classes ---------------------------------------------------------------------

SQClass::SQClass(SQSharedState *ss, SQClass *base) {
    // Inheriting copies the base's member table and member vectors in order, so every tagged index
    // in the cloned table still points at the right entry.
    _base = base;
    if (base) {
        base->_uiRef++;
        _members = base->_members->Clone();
        _defaultvalues = base->_defaultvalues;
        _methods = base->_methods;
        for (int i = 0; i < MT_LAST; i++) _metamethods[i] = base->_metamethods[i];
        _constructoridx = base->_constructoridx;
        _udsize = base->_udsize;
    } else {
        _members = new SQTable(ss, 0);
    }
    // The class owns one count on its member table, which the destructor gives back.
    _members->_uiRef++;
    Link(ss);
}

SQClass::~SQClass() {
    if (_hook) _hook(_typetag, 0);
    if (_members && --_members->_uiRef == 0) sqi_release_ref(_members);
    if (_base && --_base->_uiRef == 0) sqi_release_ref(_base);
}

// _members is kept, and the destructor releases it.
void SQClass::Finalize() {
    _attributes.Null();
    _defaultvalues.clear();
    _methods.clear();
    for (auto &m : _metamethods) m.Null();
    if (_base) { SQClass *b = _base; _base = nullptr; if (--b->_uiRef == 0) sqi_release_ref(b); }
}

void SQClass::Mark(std::vector<SQCollectable *> &work) {
    sqi_mark_value(SQObjectPtr(_members), work);
    if (_base) sqi_mark_value(SQObjectPtr(_base), work);
    sqi_mark_value(_attributes, work);
    for (auto &m : _defaultvalues) { sqi_mark_value(m.val, work); sqi_mark_value(m.attrs, work); }
    for (auto &m : _methods) { sqi_mark_value(m.val, work); sqi_mark_value(m.attrs, work); }
    for (auto &m : _metamethods) sqi_mark_value(m, work);
}

// Functions and static values go to the method area, and any other value becomes a field. A locked
// class refuses new fields but still accepts methods and statics. A key that is already a field
// always just gets its default replaced, even by a function.
bool SQClass::NewSlot(SQSharedState *ss, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic) {
    bool isfunc = sq_type(val) == OT_CLOSURE || sq_type(val) == OT_NATIVECLOSURE;
    bool staticarea = isfunc || bstatic;
    if (_locked && !staticarea) return false;
    SQObjectPtr temp;
    if (_members->Get(key, temp) && _isfield(temp)) {
        _defaultvalues[(size_t)_member_idx(temp)].val = val;
        return true;
    }
    if (staticarea) {
        SQObjectPtr theval = val;
        // In a derived class a closure is stored as a clone whose _base is the base class; the
        // closure passed in is left unchanged.
        if (_base && sq_type(val) == OT_CLOSURE) {
            SQClosure *c = _closure(val)->Clone();
            c->_base = SQObjectPtr(_base);
            theval = SQObjectPtr(c);
        }
        // Metamethods are stored only in _metamethods, never in the member table, so Get and Next
        // do not see them.
        int mm = isfunc ? ss->MetaMethodIdx(key) : -1;
        if (mm >= 0) {
            _metamethods[mm] = theval;
            return true;
        }
        if (_members->Get(key, temp) && _ismethod(temp)) {
            _methods[(size_t)_member_idx(temp)].val = theval;
        } else {
            SQClassMember m;
            m.val = theval;
            // The member table stores the tag ORed with the index: the third method is
            // MEMBER_TYPE_METHOD|2, which is 0x01000002. _member_idx keeps only the low 24 bits.
            _members->NewSlot(key, SQObjectPtr((SQInteger)(MEMBER_TYPE_METHOD | _methods.size())));
            _methods.push_back(m);
            temp = SQObjectPtr((SQInteger)(MEMBER_TYPE_METHOD | (_methods.size() - 1)));
        }
        // The constructor is recognised by pointer equality, since interned strings with the same
        // text share one object.
        if (sq_type(key) == OT_STRING && _string(key) == _string(ss->_constructorstr))
            _constructoridx = _member_idx(temp);
        return true;
    }
    SQClassMember m;
    m.val = val;
    // Instances built earlier keep their shorter _values; SQInstance::Get and Set check bounds for
    // that.
    _members->NewSlot(key, SQObjectPtr((SQInteger)(MEMBER_TYPE_FIELD | _defaultvalues.size())));
    _defaultvalues.push_back(m);
    return true;
}

bool SQClass::Get(const SQObject &key, SQObjectPtr &val) const {
    SQObjectPtr idx;
    if (!_members->Get(key, idx)) return false;
    if (_isfield(idx)) val = _defaultvalues[(size_t)_member_idx(idx)].val;
    else val = _methods[(size_t)_member_idx(idx)].val;
    deref_weak(val);
    return true;
}

bool SQClass::GetConstructor(SQObjectPtr &ctor) const {
    if (_constructoridx < 0) return false;
    ctor = _methods[(size_t)_constructoridx].val;
    return true;
}

bool SQClass::SetAttributes(const SQObject &key, const SQObjectPtr &val) {
    SQObjectPtr idx;
    if (!_members->Get(key, idx)) return false;
    if (_isfield(idx)) _defaultvalues[(size_t)_member_idx(idx)].attrs = val;
    else _methods[(size_t)_member_idx(idx)].attrs = val;
    return true;
}

bool SQClass::GetAttributes(const SQObject &key, SQObjectPtr &outval) const {
    SQObjectPtr idx;
    if (!_members->Get(key, idx)) return false;
    outval = _isfield(idx) ? _defaultvalues[(size_t)_member_idx(idx)].attrs : _methods[(size_t)_member_idx(idx)].attrs;
    return true;
}

// Translates each tagged index from the member table into the field default or the method value.
SQInteger SQClass::Next(SQInteger pos, SQObjectPtr &outkey, SQObjectPtr &outval) const {
    SQObjectPtr idx;
    SQInteger r = _members->Next(pos, outkey, idx);
    if (r < 0) return r;
    outval = _isfield(idx) ? _defaultvalues[(size_t)_member_idx(idx)].val : _methods[(size_t)_member_idx(idx)].val;
    deref_weak(outval);
    return r;
}

// ---- instances ---------------------------------------------------------------------

SQInstance::SQInstance(SQSharedState *ss, SQClass *c) {
    // The instance takes a count on its class, copies the class's field defaults, and gets _udsize
    // bytes of zeroed memory for user data.
    _class = c;
    c->_uiRef++;
    _values.reserve(c->_defaultvalues.size());
    for (auto &m : c->_defaultvalues) _values.push_back(m.val);
    _memsize = c->_udsize;
    if (_memsize > 0) {
        _usermem = static_cast<char *>(calloc(1, (size_t)_memsize));
        if (!_usermem) throw std::bad_alloc();
        _userpointer = _usermem;
    }
    Link(ss);
}

SQInstance::~SQInstance() {
    // The hook gets the user pointer and a size of 0.
    if (_hook) _hook(_userpointer, 0);
    free(_usermem);
    if (_class && --_class->_uiRef == 0) sqi_release_ref(_class);
}

void SQInstance::Finalize() { _values.clear(); }

void SQInstance::Mark(std::vector<SQCollectable *> &work) {
    if (_class) sqi_mark_value(SQObjectPtr(_class), work);
    for (auto &v : _values) sqi_mark_value(v, work);
}

// Fields come from the instance, or null when the index lies beyond its values; methods come from
// the class.
bool SQInstance::Get(const SQObject &key, SQObjectPtr &val) const {
    SQObjectPtr idx;
    if (!_class->_members->Get(key, idx)) return false;
    if (_isfield(idx)) {
        size_t i = (size_t)_member_idx(idx);
        val = i < _values.size() ? _values[i] : SQObjectPtr();
    } else {
        val = _class->_methods[(size_t)_member_idx(idx)].val;
    }
    deref_weak(val);
    return true;
}

// Only existing fields can be set; methods, unknown keys and indices beyond the values give false.
bool SQInstance::Set(const SQObject &key, const SQObjectPtr &val) {
    SQObjectPtr idx;
    if (!_class->_members->Get(key, idx) || !_isfield(idx)) return false;
    size_t i = (size_t)_member_idx(idx);
    if (i >= _values.size()) return false;
    _values[i] = val;
    return true;
}

// The class itself also counts, not only its bases.
bool SQInstance::InstanceOf(const SQClass *c) const {
    for (const SQClass *p = _class; p; p = p->_base)
        if (p == c) return true;
    return false;
}

// Only the field values are copied, and shallowly; user memory starts zeroed again, and the hook
// and user pointer are not copied.
SQInstance *SQInstance::Clone(SQSharedState *ss) const {
    SQInstance *n = new SQInstance(ss, _class);
    n->_values = _values;
    return n;
}

bool SQInstance::GetMetaMethod(int mm, SQObjectPtr &res) const {
    if (sq_type(_class->_metamethods[mm]) == OT_NULL) return false;
    res = _class->_metamethods[mm];
    return true;
}

// ---- userdata ------------------------------------------------------------------------

SQUserData::SQUserData(SQSharedState *ss, SQInteger size) : _size(size) {
    // At least one byte is allocated, so even a zero-size userdata gets its own block; _size keeps
    // the requested value.
    _mem = static_cast<char *>(calloc(1, size > 0 ? (size_t)size : 1));
    if (!_mem) throw std::bad_alloc();
    Link(ss);
}

SQUserData::~SQUserData() {
    // The hook sees the memory and its size before the memory is freed.
    if (_hook) _hook(_mem, _size);
    free(_mem);
}

void SQUserData::Mark(std::vector<SQCollectable *> &work) {
    if (_delegate) sqi_mark_value(SQObjectPtr(_delegate), work);
}
