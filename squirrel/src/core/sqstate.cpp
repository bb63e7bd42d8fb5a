// Shared state: string interning, host references and the cycle collector.
#include "sqstate.h"
#include "sqvm.h"
#include <cstdlib>

// Indexed by the MT_ metamethod constants. Init interns the names in this order, so MetaMethodIdx
// returns the position of a name here, and _metamethodnames[MT_GET] is the interned "_get".
static const char *const k_metamethods[MT_LAST] = {
    "_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get", "_typeof",
    "_nexti", "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring",
    "_newmember", "_inherited"};

SQSharedState::SQSharedState() {
    // 256 is a power of two. FindString, AddString and RemoveString pick a bucket by masking the
    // hash with slots minus one, and each resize doubles the count, so that mask stays valid.
    _stringslots = 256;
    _strings = static_cast<SQString **>(calloc((size_t)_stringslots, sizeof(SQString *)));
}

void SQSharedState::Init() {
    _registry = SQObjectPtr(new SQTable(this, 0));
    _consts = SQObjectPtr(new SQTable(this, 0));
    // The names are interned once, so later code can compare them by string pointer. MetaMethodIdx
    // and GetFromDelegates rely on this.
    for (int i = 0; i < MT_LAST; i++) _metamethodnames[i] = Str(k_metamethods[i]);
    _constructorstr = Str("constructor");
    _thisstr = Str("this");
    _vargvstr = Str("vargv");
    _oomstr = Str("out of memory");
}

SQSharedState::~SQSharedState() {
    // Set before anything below is released.
    _closing = true;
    _refs.clear();
    _registry.Null();
    _consts.Null();
    for (auto &d : _delegates) d.Null();
    _mainthread.Null();
    // Everything still alive is unreachable now: break all links, then free.
    std::vector<SQObjectPtr> all;
    // The chain is copied into owning pointers before any Finalize runs. This way no object can be
    // freed while the chain is still being walked. Each object then stays alive until all.clear(),
    // after every object has broken its links.
    for (SQCollectable *c = _gcchain; c; c = c->_gcnext) all.push_back(SQObjectPtr(c->Type(), c));
    for (auto &o : all) static_cast<SQCollectable *>(_refcounted(o))->Finalize();
    all.clear();
    for (auto &m : _metamethodnames) m.Null();
    _constructorstr.Null();
    _thisstr.Null();
    _vargvstr.Null();
    _oomstr.Null();
    // Strings still alive after the state is gone are unhooked from it before the bucket array is
    // freed.
    for (SQInteger i = 0; i < _stringslots; i++)
        for (SQString *s = _strings[i]; s; s = s->_next) s->_sharedstate = nullptr;
    free(_strings);
}

SQString *SQSharedState::FindString(const SQChar *s, SQInteger len, SQHash h) const {
    // The bucket is the hash masked by slots minus one. A match needs equal length and equal
    // bytes, so strings with embedded zeros work. Returns null when the string is absent.
    for (SQString *p = _strings[h & (SQHash)(_stringslots - 1)]; p; p = p->_next)
        if (p->_len == len && memcmp(p->_val, s, (size_t)len) == 0) return p;
    return nullptr;
}

void SQSharedState::AddString(SQString *s) {
    // The table grows once the count exceeds the slot count. For example, with 257 strings in 256
    // slots the next add rehashes everything into 512 buckets before linking the new one.
    if (_numstrings > _stringslots) {
        SQInteger n = _stringslots * 2;
        SQString **t = static_cast<SQString **>(calloc((size_t)n, sizeof(SQString *)));
        for (SQInteger i = 0; i < _stringslots; i++) {
            for (SQString *p = _strings[i]; p;) {
                SQString *next = p->_next;
                // Each entry moves by its stored hash, so nothing is rehashed from the text.
                // Entries are pushed onto the head of their new bucket.
                SQHash slot = p->_hash & (SQHash)(n - 1);
                p->_next = t[slot];
                t[slot] = p;
                p = next;
            }
        }
        free(_strings);
        _strings = t;
        _stringslots = n;
    }
    // The new string becomes the head of its bucket. _numstrings counts every linked string and
    // drives the growth check above.
    SQHash slot = s->_hash & (SQHash)(_stringslots - 1);
    s->_next = _strings[slot];
    _strings[slot] = s;
    _numstrings++;
}

void SQSharedState::RemoveString(SQString *s) {
    // Walks the links through a pointer to the link, so a head entry and a middle entry unlink the
    // same way. A string that is not found leaves the table and the count unchanged.
    SQString **p = &_strings[s->_hash & (SQHash)(_stringslots - 1)];
    while (*p && *p != s) p = &(*p)->_next;
    if (*p) { *p = s->_next; _numstrings--; }
}

SQObjectPtr SQSharedState::Str(const SQChar *s, SQInteger len) {
    return SQObjectPtr(OT_STRING, SQString::Create(this, s, len));
}

int SQSharedState::MetaMethodIdx(const SQObject &name) const {
    // Only strings can name a metamethod. Because names are interned, a pointer comparison is
    // enough.
    if (sq_type(name) != OT_STRING) return -1;
    for (int i = 0; i < MT_LAST; i++)
        if (_string(_metamethodnames[i]) == _string(name)) return i;
    return -1;
}

SQInteger SQSharedState::CollectGarbage(SQVM *vm, std::vector<SQObjectPtr> *resurrect) {
    // Mark phase: every collectable starts unmarked. The roots listed below are the only starting
    // points.
    for (SQCollectable *c = _gcchain; c; c = c->_gcnext) c->_marked = false;
    std::vector<SQCollectable *> work;
    sqi_mark_value(_registry, work);
    sqi_mark_value(_consts, work);
    sqi_mark_value(_mainthread, work);
    for (auto &d : _delegates) sqi_mark_value(d, work);
    for (auto &r : _refs) sqi_mark_value(r.second.obj, work);
    // The given VM is marked as a root too, so its stack, frames and handlers survive even when no
    // root above reaches it.
    if (vm) sqi_mark_value(SQObjectPtr(vm), work);
    // An explicit work list instead of recursion, so deep object graphs cannot exhaust the native
    // stack. Each Mark passes the values it holds to sqi_mark_value with this same list.
    while (!work.empty()) {
        SQCollectable *c = work.back();
        work.pop_back();
        c->Mark(work);
    }
    std::vector<SQObjectPtr> dead;
    // Sweep: whatever is still unmarked was reached from no root.
    for (SQCollectable *c = _gcchain; c; c = c->_gcnext)
        if (!c->_marked) dead.push_back(SQObjectPtr(c->Type(), c));
    SQInteger n = (SQInteger)dead.size();
    // With a resurrect vector, the caller receives the unreachable objects unfinalized and held
    // alive by the vector. The return value is the same count either way.
    if (resurrect) { *resurrect = std::move(dead); return n; }
    // Finalize breaks each object's links while `dead` still owns them all. Clearing the vector
    // then releases them.
    for (auto &o : dead) static_cast<SQCollectable *>(_refcounted(o))->Finalize();
    dead.clear();
    return n;
}
