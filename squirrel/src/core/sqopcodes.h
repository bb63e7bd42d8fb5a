// Instruction set of the register VM. Every instruction is one SQInstruction
// {op, a, f, b, c}; registers are relative to the frame base (0 = this);
// "K" operands index the function's literals.
#ifndef SQOPCODES_H
#define SQOPCODES_H

enum SQOpcode {
    OP_LOAD,        // a = literal[b]
    OP_LOADINT,     // a = integer b
    OP_LOADFLOAT,   // a = float with bits b
    OP_LOADBOOL,    // a = b != 0
    OP_LOADNULLS,   // a .. a+b-1 = null
    OP_MOVE,        // a = b
    OP_LOADROOT,    // a = root table of the closure
    OP_GETBASE,     // a = base class of the closure
    OP_GETK,        // a = b[literal c]; f&1: root fallback
    OP_GET,         // a = b[c]; f&1: root fallback
    OP_SETK,        // a[literal b] = c; f&1: root fallback
    OP_SET,         // a[b] = c; f&1: root fallback
    OP_NEWSLOT,     // a[b] <- c; f&1: raw (table constructor)
    OP_DELETE,      // a = delete b[c]
    OP_GETOUTER,    // a = outer b
    OP_SETOUTER,    // outer b = a
    OP_ARITH,       // a = b (f) c with f one of + - * / %; f&ARITH_K: c is K
    OP_BITW,        // a = b (f) c, f: BW_*; f&BITW_K: c is K
    OP_CMP,         // a = b (f) c, f: CMP_*
    OP_EQ,          // a = (b == c) xor f
    OP_NOT,         // a = !b
    OP_NEG,         // a = -b
    OP_BNOT,        // a = ~b
    OP_TYPEOF,      // a = typeof b
    OP_CLONE,       // a = clone b
    OP_RESUME,      // a = resume b
    OP_IN,          // a = b in c
    OP_INSTANCEOF,  // a = b instanceof c
    OP_JMP,         // ip += b
    OP_JZ,          // if !a: ip += b
    OP_JNZ,         // if a: ip += b
    OP_CALL,        // a = b(b+1 .. b+c); f&1: discard result
    OP_TAILCALL,    // return b(b+1 .. b+c)
    OP_RETURN,      // return a (f&1) or null
    OP_YIELD,       // yield a (f&1) or null
    OP_NEWTABLE,    // a = {} sized for b entries
    OP_NEWARRAY,    // a = [] with room for b
    OP_APPEND,      // a.append(b)
    OP_CLOSURE,     // a = closure of function b, defaults in c, c+1, ...
    OP_CLOSE,       // close outers from register a upwards
    OP_FOREACH,     // a container, a+1 key, a+2 value, a+3 iterator; done: ip += b
    OP_PUSHTRAP,    // catch at ip + b, error into register a
    OP_POPTRAP,     // drop b traps
    OP_THROW,       // throw a
    OP_CLASS,       // a = class (base b or -1, attributes c or -1)
    OP_NEWMEMBER,   // a.newmember(b, c, attrs c+1 if f&2, static if f&1)
    OP_LINE,        // debug line event for line b
    // Specialised forms the code generator prefers (appended, so older
    // compiled files keep their numbering):
    OP_ADD,         // a = b + c; f&1: c is a literal index (K)
    OP_SUB,         // a = b - c; f&1: K
    OP_MUL,         // a = b * c; f&1: K
    OP_JCMP,        // if !(a (f&7) c): ip += b; f&7: CMP_LT..CMP_GE, JCMP_EQ, JCMP_NE; f&0x80: c is K
    OP_COUNT
};

enum { BW_AND, BW_OR, BW_XOR, BW_SHL, BW_SHR, BW_USHR };
enum { CMP_LT, CMP_LE, CMP_GT, CMP_GE, CMP_3W };
enum { JCMP_EQ = 5, JCMP_NE = 6, JCMP_K = 0x80 };
enum { ARITH_K = 0x80, BITW_K = 0x80 };

#endif
