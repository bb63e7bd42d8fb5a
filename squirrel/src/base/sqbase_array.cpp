// Default delegate of arrays. The array is always `this`, at stack index 1.
// The methods that walk elements (extend, top, sort, map, apply, filter,
// reduce) work on the array's storage through the core's own types: weak
// references stay weak where elements are moved rather than read, and
// callbacks are called without API traffic per element. Walks never read
// past the array's current end, whatever a callback does to it.
#include "sqbase_internal.h"
#include "sqvm.h"

static SQArray *self_array(HSQUIRRELVM v) { return _array(v->StackAt(1)); }

// An element as reading it gives it: a weak reference yields its target.
static SQObjectPtr read_item(const SQArray *a, SQInteger i)
{
    const SQObjectPtr &x = a->_values[(size_t)i];
    if (sq_type(x) == OT_WEAKREF) return SQObjectPtr(_weakref(x)->_obj);
    return x;
}

static SQRESULT push_item(HSQUIRRELVM v, SQInteger arr, SQInteger i)
{
    sq_pushinteger(v, i);
    return sq_rawget(v, arr < 0 ? arr - 1 : arr);
}

// Stores the value on top into arr[i] (arr: an absolute index) and pops it.
static SQRESULT store_item(HSQUIRRELVM v, SQInteger arr, SQInteger i)
{
    SQInteger top = sq_gettop(v);
    sq_pushinteger(v, i);
    sq_push(v, -2);
    SQRESULT r = sq_rawset(v, arr);
    sq_settop(v, top - 1);
    return r;
}

static SQInteger array_len(HSQUIRRELVM v)
{
    sq_pushinteger(v, sq_getsize(v, 1));
    return 1;
}

static SQInteger array_append(HSQUIRRELVM v)
{
    sq_push(v, 2);
    if (SQ_FAILED(sq_arrayappend(v, 1)))
        return SQ_ERROR;
    return 0;
}

static SQInteger array_extend(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    const SQArray *b = _array(v->StackAt(2));
    if (a->Size() + b->Size() > SQ_MAX_ARRAY)
        return sq_throwerror(v, "out of memory");
    std::vector<SQObjectPtr> copy(b->_values);   // a.extend(a) reads what it writes
    a->_values.insert(a->_values.end(), copy.begin(), copy.end());
    return 0;
}

static SQInteger array_pop(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_arraypop(v, 1, SQTrue)))
        return SQ_ERROR;
    return 1;
}

static SQInteger array_top(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    if (a->_values.empty())
        return sq_throwerror(v, "top() on a empty array");
    v->Push(a->_values.back());
    return 1;
}

static SQInteger array_insert(HSQUIRRELVM v)
{
    SQInteger pos = 0;
    sq_getinteger(v, 2, &pos);
    sq_push(v, 3);
    if (SQ_FAILED(sq_arrayinsert(v, 1, pos)))
        return SQ_ERROR;
    return 0;
}

static SQInteger array_remove(HSQUIRRELVM v)
{
    SQInteger pos = 0;
    if (SQ_FAILED(sq_getinteger(v, 2, &pos)))
        return sq_throwerror(v, "wrong type");
    if (pos < 0 || pos >= sq_getsize(v, 1))
        return sq_throwerror(v, "idx out of range");
    if (SQ_FAILED(push_item(v, 1, pos)) || SQ_FAILED(sq_arrayremove(v, 1, pos)))
        return SQ_ERROR;
    return 1;
}

static SQInteger array_resize(HSQUIRRELVM v)
{
    SQInteger size = 0;
    if (SQ_FAILED(sq_getinteger(v, 2, &size)))
        return sq_throwerror(v, "size must be a number");
    if (size < 0)
        return sq_throwerror(v, "negative size");
    SQInteger old = sq_getsize(v, 1);
    if (SQ_FAILED(sq_arrayresize(v, 1, size)))
        return SQ_ERROR;
    if (sq_gettop(v) >= 3) {
        for (SQInteger i = old; i < size; ++i) {
            sq_push(v, 3);
            if (SQ_FAILED(store_item(v, 1, i)))
                return SQ_ERROR;
        }
    }
    return 0;
}

static SQInteger array_reverse(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_arrayreverse(v, 1)))
        return SQ_ERROR;
    return 0;
}

static SQInteger array_slice(HSQUIRRELVM v)
{
    SQInteger start, end;
    if (SQ_FAILED(sqbase_slice_range(v, sq_getsize(v, 1), &start, &end)))
        return SQ_ERROR;
    sq_newarray(v, 0);
    for (SQInteger i = start; i < end; ++i) {
        if (SQ_FAILED(push_item(v, 1, i)) || SQ_FAILED(sq_arrayappend(v, -2)))
            return SQ_ERROR;
    }
    return 1;
}

// Calls the callback at stack index 2 with `this` = the array; false when it
// failed (the last error is the callback's).
static bool call_back(HSQUIRRELVM v, const SQObjectPtr *args, SQInteger nargs, SQObjectPtr &ret)
{
    SQObjectPtr fn = v->StackAt(2), self = v->StackAt(1);
    return v->TryCallValue(fn, self, args, nargs, ret, false);
}

// map, apply, filter and reduce walk the length the array had when they
// started (a callback that appends cannot make them run for ever) and stop
// where a callback has shrunk the array.
static SQInteger array_map(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger n = a->Size();
    sq_newarray(v, 0);   // index 3: the result, on the stack while callbacks run
    SQArray *out = _array(v->StackAt(3));
    out->_values.reserve((size_t)n);
    for (SQInteger i = 0; i < n && i < a->Size(); ++i) {
        SQObjectPtr item = read_item(a, i), r;
        if (!call_back(v, &item, 1, r))
            return SQ_ERROR;
        out->_values.push_back(std::move(r));
    }
    return 1;
}

static SQInteger array_apply(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger n = a->Size();
    for (SQInteger i = 0; i < n && i < a->Size(); ++i) {
        SQObjectPtr item = read_item(a, i), r;
        if (!call_back(v, &item, 1, r))
            return SQ_ERROR;
        if (i >= a->Size())
            break;
        a->_values[(size_t)i] = std::move(r);
    }
    return 0;
}

static SQInteger array_reduce(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger n = a->Size();
    if (n == 0)
        return 0;
    SQObjectPtr args[2] = {read_item(a, 0), SQObjectPtr()};   // the accumulator, the next element
    for (SQInteger i = 1; i < n && i < a->Size(); ++i) {
        args[1] = read_item(a, i);
        SQObjectPtr r;
        if (!call_back(v, args, 2, r))
            return SQ_ERROR;
        args[0] = std::move(r);
    }
    v->Push(args[0]);
    return 1;
}

static SQInteger array_filter(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger n = a->Size();
    sq_newarray(v, 0);   // index 3
    SQArray *out = _array(v->StackAt(3));
    for (SQInteger i = 0; i < n && i < a->Size(); ++i) {
        SQObjectPtr args[2] = {SQObjectPtr(i), read_item(a, i)}, r;
        if (!call_back(v, args, 2, r))
            return SQ_ERROR;
        if (!sqi_isfalse(r))
            out->_values.push_back(args[1]);
    }
    return 1;
}

static SQInteger array_find(HSQUIRRELVM v)
{
    HSQOBJECT wanted;
    sq_getstackobj(v, 2, &wanted);
    SQInteger n = sq_getsize(v, 1);
    for (SQInteger i = 0; i < n; ++i) {
        if (SQ_FAILED(push_item(v, 1, i)))
            return SQ_ERROR;
        HSQOBJECT item;
        sq_getstackobj(v, -1, &item);
        bool same = sqbase_values_equal(item, wanted);
        sq_pop(v, 1);
        if (same) {
            sq_pushinteger(v, i);
            return 1;
        }
    }
    return 0;
}

// ---- sort --------------------------------------------------------------------

// A heap sort over the stored values (weak references are moved, not read):
// the comparator sees and the swaps move exactly what the array holds. The
// sequence of comparisons and swaps is fixed, so ties and comparators with
// side effects give the same results on every run. Only the elements there
// when the sort began are ordered: what a comparator appends stays behind
// them; one that shrinks the array stops the sort.
namespace {
struct Sorter {
    HSQUIRRELVM v;
    SQArray *a;
    SQInteger n;        // length at the start; a comparator may append, not shrink
    bool custom;
    SQObjectPtr fn, root;
    bool failed = false;   // an error stopped the sort; the last error says why

    SQInteger Fail()
    {
        failed = true;
        return 0;   // ends the sifting step that asked
    }

    bool CheckSize()
    {
        if (a->Size() < n) {
            v->ErrorMsg("the array was resized during sort");
            return false;
        }
        return true;
    }

    // arr[i] <=> arr[j], by the comparator (this = the root table) or as `<=>`.
    SQInteger Compare(SQInteger i, SQInteger j)
    {
        if (!custom) {
            bool cmpfailed = false;
            SQInteger r = v->Compare(a->_values[(size_t)i], a->_values[(size_t)j], cmpfailed);   // `_cmp` may run
            return !cmpfailed && CheckSize() ? r : Fail();
        }
        SQObjectPtr args[2] = {a->_values[(size_t)i], a->_values[(size_t)j]}, r;
        if (!v->TryCallValue(fn, root, args, 2, r, false)) {
            if (sq_type(v->_lasterror) != OT_STRING)
                v->ErrorMsg("compare func failed");
            return Fail();
        }
        if (!CheckSize())
            return Fail();
        if (sq_type(r) == OT_INTEGER)
            return _integer(r);
        if (sq_type(r) == OT_FLOAT)
            return sqi_ftoi(_float(r));
        v->ErrorMsg("numeric value expected as return value of the compare function");
        return Fail();
    }

    void Swap(SQInteger i, SQInteger j) { std::swap(a->_values[(size_t)i], a->_values[(size_t)j]); }

    // Heap with the children of node r at 2r and 2r+1; lets node `root` sink
    // below its larger child until the heap between root and bottom is ordered.
    // A failed comparison gives 0, which ends the step (`failed` tells).
    void SiftDown(SQInteger r, SQInteger bottom)
    {
        while (r * 2 <= bottom) {
            SQInteger child = r * 2;
            if (child != bottom && Compare(child, child + 1) <= 0) {
                if (failed)
                    return;
                child++;
            }
            if (Compare(r, child) >= 0)
                break;
            if (r == child) {   // an element claimed to be smaller than itself
                v->ErrorMsg("inconsistent compare function");
                failed = true;
                return;
            }
            Swap(r, child);
            r = child;
        }
    }
};
}

static SQInteger array_sort(HSQUIRRELVM v)
{
    Sorter s{v, self_array(v), self_array(v)->Size(), sq_gettop(v) >= 2, SQObjectPtr(), v->_roottable};
    if (s.n < 2)   // nothing to order: the comparator is never called
        return 0;
    if (s.custom)
        s.fn = v->StackAt(2);
    SQObjectPtr hold = v->StackAt(1);
    for (SQInteger i = s.n / 2; i >= 0; --i) {
        s.SiftDown(i, s.n - 1);
        if (s.failed)
            return SQ_ERROR;
    }
    for (SQInteger i = s.n - 1; i >= 1; --i) {
        s.Swap(0, i);
        s.SiftDown(0, i - 1);
        if (s.failed)
            return SQ_ERROR;
    }
    return 0;
}

static const SQRegFunction array_funcs[] = {
    {"len", array_len, 1, "a"},
    {"append", array_append, 2, "a"},
    {"extend", array_extend, 2, "aa"},
    {"push", array_append, 2, "a"},
    {"pop", array_pop, 1, "a"},
    {"top", array_top, 1, "a"},
    {"insert", array_insert, 3, "an"},
    {"remove", array_remove, 2, "an"},
    {"resize", array_resize, -2, "an"},
    {"reverse", array_reverse, 1, "a"},
    {"sort", array_sort, -1, "ac"},
    {"slice", array_slice, -1, "ann"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"tostring", sqbase_m_tostring, 1, "."},
    {"clear", sqbase_m_clear, 1, "."},
    {"map", array_map, 2, "ac"},
    {"apply", array_apply, 2, "ac"},
    {"reduce", array_reduce, 2, "ac"},
    {"filter", array_filter, 2, "ac"},
    {"find", array_find, 2, "a."},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_array(HSQUIRRELVM v) { sqbase_register_funcs(v, array_funcs); }
