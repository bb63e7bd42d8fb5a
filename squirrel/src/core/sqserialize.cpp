// Compiled closures to and from streams. The stream starts with the tag bytes
// FA FA; everything read back is checked before it can run.
#include "sqvm.h"
#include "sqopcodes.h"
#include "sqnativestack.h"

// Section markers written between parts of the stream. The reader checks each one exactly, so a
// count or size that disagrees with the data that follows surfaces as a corrupt stream instead of
// misaligned reads.
#define TAG_SQIR 0x53514952
#define TAG_PART 0x50415254
#define TAG_TAIL 0x5441494C
// Upper bound on every count taken from the stream, including element counts, string lengths and
// the size hint of OP_NEWTABLE/OP_NEWARRAY. It is 16777216, checked before anything is allocated.
#define MAX_COUNT (1 << 24)

namespace {

// Sends raw bytes through the caller's write function. A short write raises, and sq_writeclosure
// catches that and turns it into SQ_ERROR.
struct Writer {
    SQVM *v;
    SQWRITEFUNC f;
    SQUserPointer up;
    void Bytes(const void *p, SQInteger n) {
        if (f(up, const_cast<void *>(p), n) != n) v->Raise(sqi_string(v, "io error (write function failure)"));
    }
    // Fixed-width fields in host byte order. That is why the header records the sizes of SQChar,
    // SQInteger and SQFloat for the reader to compare.
    void U32(uint32_t x) { Bytes(&x, 4); }
    void Int(SQInteger x) { Bytes(&x, 8); }
    // Writes a type code, then the payload. A string is its length followed by its raw bytes, a
    // bool shares the integer encoding, and null has no payload. Any other type raises, so a proto
    // whose literals hold tables or closures cannot be written.
    void Obj(const SQObjectPtr &o) {
        U32((uint32_t)sq_type(o));
        switch (sq_type(o)) {
        case OT_STRING: Int(_string(o)->_len); Bytes(_stringval(o), _string(o)->_len); break;
        case OT_INTEGER: case OT_BOOL: Int(_integer(o)); break;
        case OT_FLOAT: Bytes(&_float(o), 4); break;
        case OT_NULL: break;
        default: v->RaiseMsg("cannot serialize a %s", sqi_type_name(o));
        }
    }
    // All eight counts are written before any list, so the reader can bound each one before
    // reading elements. Nested functions are written depth-first, before the parent's trailing
    // scalar fields.
    void Proto(SQFunctionProto *p) {
        U32(TAG_PART); Obj(p->_sourcename); Obj(p->_name);
        U32(TAG_PART);
        Int((SQInteger)p->_literals.size()); Int((SQInteger)p->_parameters.size()); Int((SQInteger)p->_outervalues.size());
        Int((SQInteger)p->_localvarinfos.size()); Int((SQInteger)p->_lineinfos.size()); Int((SQInteger)p->_defaultparams.size());
        Int((SQInteger)p->_instructions.size()); Int((SQInteger)p->_functions.size());
        U32(TAG_PART); for (auto &l : p->_literals) Obj(l);
        U32(TAG_PART); for (auto &n : p->_parameters) Obj(n);
        // The outer value's origin is encoded as 0 for a local of the enclosing function and 1
        // otherwise. Reader::Proto maps 0 back to _fromlocal.
        U32(TAG_PART); for (auto &o : p->_outervalues) { Int(o._fromlocal ? 0 : 1); Int(o._src); Obj(o._name); }
        U32(TAG_PART); for (auto &l : p->_localvarinfos) { Obj(l._name); Int(l._pos); Int(l._start_op); Int(l._end_op); }
        U32(TAG_PART); for (auto &l : p->_lineinfos) { Int(l._line); Int(l._op); }
        U32(TAG_PART); for (auto d : p->_defaultparams) Int(d);
        U32(TAG_PART);
        // Each instruction takes 12 bytes: op, a, f and pad as one byte each, then b and c as four
        // bytes each.
        for (auto &i : p->_instructions) { Bytes(&i.op, 1); Bytes(&i.a, 1); Bytes(&i.f, 1); Bytes(&i.pad, 1); Bytes(&i.b, 4); Bytes(&i.c, 4); }
        U32(TAG_PART); for (auto &fn : p->_functions) Proto(_funcproto(fn));
        Int(p->_stacksize);
        uint8_t gen = p->_bgenerator ? 1 : 0;
        Bytes(&gen, 1);
        Int(p->_varparams ? 1 : 0);
        Int(p->_nparameters);
        Int(p->_firstline);
    }
};

// Mirrors Writer field for field. Counts are bounded, tags are checked, and each proto is passed
// through Verify before Proto returns it.
struct Reader {
    SQVM *v;
    SQREADFUNC f;
    SQUserPointer up;
    SQNativeStackGuard stack;   // nested functions are read recursively
    [[noreturn]] void Corrupt() { v->Raise(sqi_string(v, "invalid or corrupted closure stream")); }
    void Bytes(void *p, SQInteger n) {
        // A zero length never calls the read function. A zero-length string therefore consumes no
        // bytes.
        if (n == 0) return;
        if (f(up, p, n) != n) v->Raise(sqi_string(v, "io error, read function failure, the origin stream could be corrupted/trucated"));
    }
    uint32_t U32() { uint32_t x; Bytes(&x, 4); return x; }
    SQInteger Int() { SQInteger x; Bytes(&x, 8); return x; }
    // Rejects negative or oversized counts before they size a container. For example, -1 or 1<<30
    // fails here.
    SQInteger Count() { SQInteger n = Int(); if (n < 0 || n > MAX_COUNT) Corrupt(); return n; }
    void Tag(uint32_t t) { if (U32() != t) Corrupt(); }
    // Only the five scalar types Writer::Obj produces are accepted. Any other type code makes the
    // stream corrupt.
    SQObjectPtr Obj() {
        uint32_t t = U32();
        switch (t) {
        case OT_STRING: {
            SQInteger len = Count();
            std::string s((size_t)len, '\0');
            Bytes(&s[0], len);
            return sqi_string(v, s);
        }
        case OT_INTEGER: return SQObjectPtr(Int());
        case OT_BOOL: return SQObjectPtr(Int() != 0);
        case OT_FLOAT: { SQFloat x; Bytes(&x, 4); return SQObjectPtr(x); }
        case OT_NULL: return SQObjectPtr();
        default: Corrupt();
        }
    }
    SQObjectPtr Proto() {
        // Limits recursion through nested functions. Deep nesting is reported as corruption
        // instead of exhausting the native stack.
        if (stack.Exhausted()) Corrupt();
        SQFunctionProto *p = new SQFunctionProto();
        // pobj owns a reference, so the half-built proto is released if any later read raises.
        SQObjectPtr pobj(p);
        Tag(TAG_PART); p->_sourcename = Obj(); p->_name = Obj();
        Tag(TAG_PART);
        SQInteger nlit = Count(), npar = Count(), nout = Count(), nloc = Count(), nline = Count(), ndef = Count(), ninstr = Count(), nfunc = Count();
        Tag(TAG_PART); for (SQInteger i = 0; i < nlit; i++) p->_literals.push_back(Obj());
        Tag(TAG_PART); for (SQInteger i = 0; i < npar; i++) { SQObjectPtr n = Obj(); if (sq_type(n) != OT_STRING) Corrupt(); p->_parameters.push_back(n); }
        Tag(TAG_PART);
        for (SQInteger i = 0; i < nout; i++) {
            SQOuterVarInfo o;
            o._fromlocal = Int() == 0;
            o._src = Int();
            o._name = Obj();
            if (sq_type(o._name) != OT_STRING) Corrupt();
            p->_outervalues.push_back(o);
        }
        Tag(TAG_PART);
        for (SQInteger i = 0; i < nloc; i++) {
            SQLocalVarInfo l;
            l._name = Obj();
            if (sq_type(l._name) != OT_STRING) Corrupt();
            l._pos = Int(); l._start_op = Int(); l._end_op = Int();
            p->_localvarinfos.push_back(l);
        }
        Tag(TAG_PART); for (SQInteger i = 0; i < nline; i++) { SQLineInfo l; l._line = Int(); l._op = Int(); p->_lineinfos.push_back(l); }
        Tag(TAG_PART); for (SQInteger i = 0; i < ndef; i++) p->_defaultparams.push_back(Int());
        Tag(TAG_PART);
        for (SQInteger i = 0; i < ninstr; i++) {
            SQInstruction in;
            Bytes(&in.op, 1); Bytes(&in.a, 1); Bytes(&in.f, 1); Bytes(&in.pad, 1); Bytes(&in.b, 4); Bytes(&in.c, 4);
            p->_instructions.push_back(in);
        }
        // Each nested proto is verified by its own Proto call before being stored. Verify on the
        // parent can then rely on the nested protos' default-parameter and outer-value lists.
        Tag(TAG_PART); for (SQInteger i = 0; i < nfunc; i++) p->_functions.push_back(Proto());
        p->_stacksize = Int();
        uint8_t gen;
        Bytes(&gen, 1);
        p->_bgenerator = gen != 0;
        p->_varparams = Int() != 0;
        p->_nparameters = Int();
        p->_firstline = Int();
        // Runs only after every field, including the trailing scalars, has been read.
        Verify(p);
        return pobj;
    }
    // Every index an instruction uses must lie inside its function.
    void Verify(SQFunctionProto *p) {
        // A frame has 2 to 256 registers and 1 to _stacksize parameters, with one name per
        // parameter. It must also have at least one instruction.
        SQInteger ss = p->_stacksize, n = (SQInteger)p->_instructions.size();
        if (ss < 2 || ss > 256 || p->_nparameters < 1 || p->_nparameters > ss || n == 0) Corrupt();
        if (p->_nparameters != (SQInteger)p->_parameters.size()) Corrupt();
        if ((SQInteger)p->_defaultparams.size() > p->_nparameters) Corrupt();
        for (auto &l : p->_localvarinfos) if (l._pos < 0 || l._pos >= ss) Corrupt();
        // Checks that registers r through r+span-1 exist. With ss = 10, reg(8, 2) passes and
        // reg(9, 2) fails.
        auto reg = [&](SQInteger r, SQInteger span = 1) { if (r < 0 || r + span > ss) Corrupt(); };
        auto lit = [&](SQInteger k) { if (k < 0 || k >= (SQInteger)p->_literals.size()) Corrupt(); };
        // The target is the instruction after pc plus the offset. At pc = 5, offset -6 lands on 0
        // and is accepted; offset -7 gives -1 and fails. Landing one past the last instruction
        // also fails.
        auto jmp = [&](SQInteger pc, SQInteger off) { SQInteger t = pc + 1 + off; if (t < 0 || t >= n) Corrupt(); };
        SQInteger nout = (SQInteger)p->_outervalues.size();
        // Source indices must fit in one byte, whichever list they refer to.
        for (auto &o : p->_outervalues) if (o._src < 0 || o._src > 255) Corrupt();
        for (SQInteger pc = 0; pc < n; pc++) {
            const SQInstruction &i = p->_instructions[(size_t)pc];
            switch (i.op) {
            case OP_LOAD: reg(i.a); lit(i.b); break;
            case OP_LOADINT: case OP_LOADFLOAT: case OP_LOADBOOL: case OP_LOADROOT: case OP_GETBASE: case OP_CLOSE: reg(i.a); break;
            case OP_LOADNULLS: if (i.b < 0) Corrupt(); reg(i.a, i.b); break;
            case OP_MOVE: case OP_NOT: case OP_NEG: case OP_BNOT: case OP_TYPEOF: case OP_CLONE: case OP_RESUME: case OP_APPEND: reg(i.a); reg(i.b); break;
            case OP_GETK: reg(i.a); reg(i.b); lit(i.c); break;
            case OP_ARITH: reg(i.a); reg(i.b); if (i.f & ARITH_K) lit(i.c); else reg(i.c); break;
            case OP_BITW: reg(i.a); reg(i.b); if (i.f & BITW_K) lit(i.c); else reg(i.c); break;
            case OP_GET: case OP_SET: case OP_NEWSLOT: case OP_DELETE: case OP_CMP: case OP_EQ:
            case OP_IN: case OP_INSTANCEOF: reg(i.a); reg(i.b); reg(i.c); break;
            case OP_SETK: reg(i.a); lit(i.b); reg(i.c); break;
            case OP_GETOUTER: case OP_SETOUTER: reg(i.a); if (i.b < 0 || i.b >= nout) Corrupt(); break;
            case OP_JMP: jmp(pc, i.b); break;
            case OP_JZ: case OP_JNZ: reg(i.a); jmp(pc, i.b); break;
            // c counts the arguments and is at least 1. Registers b through b+c must fit, so b = 3
            // and c = 2 needs ss >= 6.
            case OP_CALL: case OP_TAILCALL: reg(i.a); if (i.c < 1) Corrupt(); reg(i.b, i.c + 1); break;
            case OP_RETURN: case OP_YIELD: case OP_THROW: reg(i.a); break;
            case OP_NEWTABLE: case OP_NEWARRAY: reg(i.a); if (i.b < 0 || i.b > MAX_COUNT) Corrupt(); break;
            // b selects a nested proto, and its default values are read from consecutive registers
            // starting at c. An outer value captured from a local must name a register of this
            // frame; any other must index this function's own outer list.
            case OP_CLOSURE: {
                reg(i.a);
                if (i.b < 0 || i.b >= (SQInteger)p->_functions.size()) Corrupt();
                SQFunctionProto *np = _funcproto(p->_functions[(size_t)i.b]);
                reg(i.c, (SQInteger)np->_defaultparams.size());
                for (auto &o : np->_outervalues) {
                    if (o._fromlocal) reg(o._src);
                    else if (o._src >= nout) Corrupt();
                }
                break;
            }
            // Iteration state occupies four consecutive registers starting at a.
            case OP_FOREACH: reg(i.a, 4); jmp(pc, i.b); break;
            case OP_PUSHTRAP: reg(i.a); jmp(pc, i.b); break;
            case OP_POPTRAP: case OP_LINE: break;
            case OP_ADD: case OP_SUB: case OP_MUL:
                reg(i.a); reg(i.b);
                if (i.f & 1) lit(i.c); else reg(i.c);
                break;
            case OP_PREPCALLK: reg(i.a, 2); reg(i.b); lit(i.c); break;
            case OP_JCMP:
                // The low three bits select the comparison. Kinds above JCMP_NE and the three-way
                // compare are refused, and the JCMP_K bit chooses a literal or a register for c.
                if ((i.f & 7) > JCMP_NE || (i.f & 7) == CMP_3W) Corrupt();
                reg(i.a);
                if (i.f & JCMP_K) lit(i.c); else reg(i.c);
                jmp(pc, i.b);
                break;
            // -1 in b or c means the operand is absent. Any other value must be a register.
            case OP_CLASS: reg(i.a); if (i.b != -1) reg(i.b); if (i.c != -1) reg(i.c); break;
            // Bit 2 of f widens the operand at c to two registers.
            case OP_NEWMEMBER: reg(i.a); reg(i.b); reg(i.c, (i.f & 2) ? 2 : 1); break;
            // Opcodes not listed above are refused outright.
            default: Corrupt();
            }
        }
        // Code must end in a return, so execution cannot run past the last instruction.
        if (p->_instructions.back().op != OP_RETURN) Corrupt();
    }
};

} // namespace

// Writes the closure at the top of the stack and leaves the stack as it was. Any other value fails
// with a type error before a byte is written.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) {
    // An empty frame has no top to read: it holds no closure either.
    static const SQObjectPtr nothing;
    const SQObjectPtr &o = sq_gettop(v) >= 1 ? v->Top() : nothing;
    if (sq_type(o) != OT_CLOSURE) {
        std::string got = sqi_value_text(o);
        v->SetError(sqi_string(v, sqi_format("wrong argument type, expected 'function' got '%.50s'", got.c_str())));
        return SQ_ERROR;
    }
    SQClosure *c = _closure(o);
    // Bound outer values are runtime state that the stream format has no field for. The reader
    // likewise refuses a top-level proto with outer values.
    if (!c->_outervalues.empty()) {
        v->SetError(sqi_string(v, "a closure with free valiables bound it cannot be serialized"));
        return SQ_ERROR;
    }
    // Holds a reference to the closure while the caller's write function runs.
    SQObjectPtr hold(c);
    try {
        Writer w{v, writef, up};
        // The header holds the 2-byte stream tag, a section marker, and the sizes of SQChar,
        // SQInteger and SQFloat. A build with different sizes then rejects the stream.
        uint16_t tag = SQ_BYTECODE_STREAM_TAG;
        w.Bytes(&tag, 2);
        w.U32(TAG_SQIR);
        w.U32(sizeof(SQChar)); w.U32(sizeof(SQInteger)); w.U32(sizeof(SQFloat));
        w.Proto(c->Proto());
        w.U32(TAG_TAIL);
    } catch (...) {
        v->AbsorbException();
        return SQ_ERROR;
    }
    return SQ_OK;
}

// On success, pushes exactly one new closure. On any failure, nothing is pushed and SQ_ERROR is
// returned.
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) {
    try {
        Reader r{v, readf, up, SQNativeStackGuard()};
        uint16_t tag;
        // The tag is read directly through readf, so a short first read reports a plain io error.
        if (readf(up, &tag, 2) != 2) v->Raise(sqi_string(v, "io error"));
        if (tag != SQ_BYTECODE_STREAM_TAG) v->Raise(sqi_string(v, "invalid stream"));
        if (r.U32() != TAG_SQIR) r.Corrupt();
        if (r.U32() != sizeof(SQChar) || r.U32() != sizeof(SQInteger) || r.U32() != sizeof(SQFloat)) r.Corrupt();
        SQObjectPtr proto = r.Proto();
        r.Tag(TAG_TAIL);
        SQFunctionProto *p = _funcproto(proto);
        // A top-level function has no enclosing frame to capture from.
        if (!p->_outervalues.empty()) r.Corrupt();
        SQClosure *c = new SQClosure(v->_ss, p);
        SQObjectPtr cobj(c);
        // Gives the closure one default-parameter slot per default the proto declares.
        c->_defaultparams.resize(p->_defaultparams.size());
        // The closure gets a weak reference to the root table, and only when the VM's root is a
        // table.
        if (sq_type(v->_roottable) == OT_TABLE) c->_root = SQObjectPtr(_table(v->_roottable)->GetWeakRef(OT_TABLE));
        v->Push(cobj);
    } catch (...) {
        v->AbsorbException();
        return SQ_ERROR;
    }
    return SQ_OK;
}
