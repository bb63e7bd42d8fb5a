// Default delegate of arrays. The array is always `this`, at stack index 1.
#include "sqbase_internal.h"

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
    SQInteger n = sq_getsize(v, 2);
    for (SQInteger i = 0; i < n; ++i) {
        if (SQ_FAILED(push_item(v, 2, i)) || SQ_FAILED(sq_arrayappend(v, 1)))
            return SQ_ERROR;
    }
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
    SQInteger n = sq_getsize(v, 1);
    if (n <= 0)
        return sq_throwerror(v, "top() on a empty array");
    if (SQ_FAILED(push_item(v, 1, n - 1)))
        return SQ_ERROR;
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

// Calls the callback at stack index 2 with `this` = the array and the given
// number of values from the top as arguments; leaves its result on top.
static SQRESULT call_back(HSQUIRRELVM v, SQInteger nargs)
{
    SQInteger first = sq_gettop(v) - nargs + 1;
    sq_push(v, 2);
    sq_push(v, 1);
    for (SQInteger i = 0; i < nargs; ++i)
        sq_push(v, first + i);
    if (SQ_FAILED(sq_call(v, nargs + 1, SQTrue, SQFalse))) {
        sq_settop(v, first - 1);
        return SQ_ERROR;
    }
    sq_remove(v, -2);   // the callback copy
    for (SQInteger i = 0; i < nargs; ++i)
        sq_remove(v, first);
    return SQ_OK;
}

static SQInteger array_map(HSQUIRRELVM v)
{
    sq_newarray(v, 0);   // index 3
    for (SQInteger i = 0; i < sq_getsize(v, 1); ++i) {
        if (SQ_FAILED(push_item(v, 1, i)) || SQ_FAILED(call_back(v, 1)) ||
            SQ_FAILED(sq_arrayappend(v, 3)))
            return SQ_ERROR;
    }
    return 1;
}

static SQInteger array_apply(HSQUIRRELVM v)
{
    for (SQInteger i = 0; i < sq_getsize(v, 1); ++i) {
        if (SQ_FAILED(push_item(v, 1, i)) || SQ_FAILED(call_back(v, 1)) ||
            SQ_FAILED(store_item(v, 1, i)))
            return SQ_ERROR;
    }
    return 0;
}

static SQInteger array_reduce(HSQUIRRELVM v)
{
    SQInteger n = sq_getsize(v, 1);
    if (n == 0)
        return 0;
    if (SQ_FAILED(push_item(v, 1, 0)))   // the accumulator
        return SQ_ERROR;
    for (SQInteger i = 1; i < n && i < sq_getsize(v, 1); ++i) {
        if (SQ_FAILED(push_item(v, 1, i)) || SQ_FAILED(call_back(v, 2)))
            return SQ_ERROR;
    }
    return 1;
}

static SQInteger array_filter(HSQUIRRELVM v)
{
    sq_newarray(v, 0);   // index 3
    for (SQInteger i = 0; i < sq_getsize(v, 1); ++i) {
        if (SQ_FAILED(push_item(v, 1, i)))
            return SQ_ERROR;
        sq_pushinteger(v, i);
        sq_push(v, -2);
        if (SQ_FAILED(call_back(v, 2)))
            return SQ_ERROR;
        SQBool keep = SQFalse;
        sq_tobool(v, -1, &keep);
        sq_pop(v, 1);
        if (keep) {
            if (SQ_FAILED(sq_arrayappend(v, 3)))
                return SQ_ERROR;
        } else {
            sq_pop(v, 1);
        }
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

// Compares arr[i] with arr[j] into *ret (<0, 0, >0), either with the
// comparator at index 2 (called with `this` = the root table) or with the
// ordering of `<=>`.
static bool sort_compare(HSQUIRRELVM v, bool custom, SQInteger i, SQInteger j, SQInteger *ret)
{
    SQInteger top = sq_gettop(v);
    if (custom) {
        sq_push(v, 2);
        sq_pushroottable(v);
        if (SQ_FAILED(push_item(v, 1, i)) || SQ_FAILED(push_item(v, 1, j))) {
            sq_settop(v, top);
            return false;
        }
        if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) {
            sq_settop(v, top);
            sq_getlasterror(v);
            bool text = sq_gettype(v, -1) == OT_STRING;
            sq_pop(v, 1);
            if (!text)
                sq_throwerror(v, "compare func failed");
            return false;
        }
        SQObjectType t = sq_gettype(v, -1);
        if (t != OT_INTEGER && t != OT_FLOAT) {
            sq_settop(v, top);
            sq_throwerror(v, "numeric value expected as return value of the compare function");
            return false;
        }
        sq_getinteger(v, -1, ret);
        sq_settop(v, top);
        return true;
    }
    // sq_cmp gives (top) <=> (below): put arr[i] on top.
    if (SQ_FAILED(push_item(v, 1, j)) || SQ_FAILED(push_item(v, 1, i))) {
        sq_settop(v, top);
        return false;
    }
    sq_reseterror(v);
    *ret = sq_cmp(v);
    sq_settop(v, top);
    sq_getlasterror(v);
    bool failed = sq_gettype(v, -1) != OT_NULL;
    if (failed)
        sq_throwobject(v);   // keeps the comparison's error as ours
    else
        sq_pop(v, 1);
    return !failed;
}

static bool sort_swap(HSQUIRRELVM v, SQInteger i, SQInteger j)
{
    SQInteger top = sq_gettop(v);
    bool ok = SQ_SUCCEEDED(push_item(v, 1, i)) && SQ_SUCCEEDED(push_item(v, 1, j)) &&
              SQ_SUCCEEDED(store_item(v, 1, i)) && SQ_SUCCEEDED(store_item(v, 1, j));
    sq_settop(v, top);
    return ok;
}

// Heap with the children of node r at 2r and 2r+1; lets node `root` sink
// below its larger child until the heap between root and bottom is ordered.
static bool sift_down(HSQUIRRELVM v, bool custom, SQInteger root, SQInteger bottom)
{
    while (root * 2 <= bottom) {
        SQInteger child = root * 2;
        SQInteger r = 0;
        if (child != bottom) {
            if (!sort_compare(v, custom, child, child + 1, &r))
                return false;
            if (r <= 0)
                child++;
        }
        if (!sort_compare(v, custom, root, child, &r))
            return false;
        if (r >= 0)
            break;
        if (root == child) {
            // An element claimed to be smaller than itself.
            sq_throwerror(v, "inconsistent compare function");
            return false;
        }
        if (!sort_swap(v, root, child))
            return false;
        root = child;
    }
    return true;
}

static SQInteger array_sort(HSQUIRRELVM v)
{
    bool custom = sq_gettop(v) >= 2;
    SQInteger n = sq_getsize(v, 1);
    for (SQInteger i = n / 2; i >= 0; --i) {
        if (!sift_down(v, custom, i, n - 1))
            return SQ_ERROR;
    }
    for (SQInteger i = n - 1; i >= 1; --i) {
        if (!sort_swap(v, 0, i) || !sift_down(v, custom, 0, i - 1))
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
