// Engine calls beyond the 3.1 API that the built-in library uses
// (generator status and the getinfos() table of a function).
#include "sqvm.h"

extern "C" {
// These engine calls are declared with C linkage, like the public API.
SQInteger sq_getgeneratorstate(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getclosureinfos(HSQUIRRELVM v, SQInteger idx);
}

// A generator's state maps to 0 for suspended, 1 for running and 2 for any other state. A value at
// idx that is not a generator sets the VM error and returns SQ_ERROR instead.
SQInteger sq_getgeneratorstate(HSQUIRRELVM v, SQInteger idx) {
    const SQObjectPtr &o = v->StackAt(idx);
    if (sq_type(o) != OT_GENERATOR) {
        v->SetError(sq_string(v, "wrong argument type, expected 'generator'"));
        return SQ_ERROR;
    }
    switch (_generator(o)->_state) {
    case eSuspended: return 0;
    case eRunning: return 1;
    default: return 2;
    }
}

// Builds a description table for the closure at idx, pushes it and returns SQ_OK. For any other
// type it sets the error and pushes nothing, and the unfinished table is released with tobj.
SQRESULT sq_getclosureinfos(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = v->StackAt(idx);
    SQSharedState *ss = v->_ss;
    SQTable *t = new SQTable(ss, 0);
    SQObjectPtr tobj(t);
    if (sq_type(o) == OT_CLOSURE) {
        SQClosure *c = _closure(o);
        SQFunctionProto *p = c->Proto();
        t->NewSlot(ss->Str("native"), SQObjectPtr(false));
        t->NewSlot(ss->Str("name"), p->_name);
        t->NewSlot(ss->Str("src"), p->_sourcename);
        SQArray *params = new SQArray(ss, 0);
        SQObjectPtr pobj(params);
        // "parameters" lists the prototype's parameter names in order, with "..." appended when
        // the function takes variable arguments.
        for (auto &n : p->_parameters) params->_values.push_back(n);
        if (p->_varparams) params->_values.push_back(ss->Str("..."));
        t->NewSlot(ss->Str("parameters"), pobj);
        SQArray *defs = new SQArray(ss, 0);
        SQObjectPtr dobj(defs);
        // Defaults are copied from the closure rather than from the prototype.
        defs->_values = c->_defaultparams;
        t->NewSlot(ss->Str("defparams"), dobj);
        t->NewSlot(ss->Str("varargs"), SQObjectPtr((SQInteger)(p->_varparams ? 1 : 0)));
    } else if (sq_type(o) == OT_NATIVECLOSURE) {
        SQNativeClosure *nc = _nativeclosure(o);
        t->NewSlot(ss->Str("native"), SQObjectPtr(true));
        t->NewSlot(ss->Str("name"), nc->_name);
        t->NewSlot(ss->Str("paramscheck"), SQObjectPtr(nc->_nparamscheck));
        SQObjectPtr tc;
        // "typecheck" stays null when the native closure has no type-check list; otherwise it is
        // an array with one entry per element.
        if (!nc->_typecheck.empty()) {
            SQArray *a = new SQArray(ss, 0);
            tc = SQObjectPtr(a);
            for (auto m : nc->_typecheck) a->_values.push_back(SQObjectPtr(m));
        }
        t->NewSlot(ss->Str("typecheck"), tc);
    } else {
        v->SetError(sq_string(v, "the object is not a closure"));
        return SQ_ERROR;
    }
    v->Push(tobj);
    return SQ_OK;
}
