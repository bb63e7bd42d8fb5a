// Instruction set of the register VM. Every instruction is one SQInstruction
// {op, a, f, b, c}; registers are relative to the frame base (0 = this);
// "K" operands index the function's literals.
#ifndef SQOPCODES_H
#define SQOPCODES_H

// The instruction list, in opcode order (X(name) per instruction), so the
// enum and the interpreter's dispatch table cannot disagree.
#define SQ_OPCODES(X) \
    X(OP_LOAD)        /* a = literal[b] */                                                                  \
    X(OP_LOADINT)     /* a = integer b */                                                                   \
    X(OP_LOADFLOAT)   /* a = float with bits b */                                                           \
    X(OP_LOADBOOL)    /* a = b != 0 */                                                                      \
    X(OP_LOADNULLS)   /* a .. a+b-1 = null */                                                               \
    X(OP_MOVE)        /* a = b */                                                                           \
    X(OP_LOADROOT)    /* a = root table of the closure */                                                   \
    X(OP_GETBASE)     /* a = base class of the closure */                                                   \
    X(OP_GETK)        /* a = b[literal c]; f&1: root fallback */                                            \
    X(OP_GET)         /* a = b[c]; f&1: root fallback */                                                    \
    X(OP_SETK)        /* a[literal b] = c; f&1: root fallback */                                            \
    X(OP_SET)         /* a[b] = c; f&1: root fallback */                                                    \
    X(OP_NEWSLOT)     /* a[b] <- c; f&1: raw (table constructor) */                                         \
    X(OP_DELETE)      /* a = delete b[c] */                                                                 \
    X(OP_GETOUTER)    /* a = outer b */                                                                     \
    X(OP_SETOUTER)    /* outer b = a */                                                                     \
    X(OP_ARITH)       /* a = b (f) c with f one of + - * / %; f&ARITH_K: c is K */                          \
    X(OP_BITW)        /* a = b (f) c, f: BW_*; f&BITW_K: c is K */                                          \
    X(OP_CMP)         /* a = b (f) c, f: CMP_* */                                                           \
    X(OP_EQ)          /* a = (b == c) xor f */                                                              \
    X(OP_NOT)         /* a = !b */                                                                          \
    X(OP_NEG)         /* a = -b */                                                                          \
    X(OP_BNOT)        /* a = ~b */                                                                          \
    X(OP_TYPEOF)      /* a = typeof b */                                                                    \
    X(OP_CLONE)       /* a = clone b */                                                                     \
    X(OP_RESUME)      /* a = resume b */                                                                    \
    X(OP_IN)          /* a = b in c */                                                                      \
    X(OP_INSTANCEOF)  /* a = b instanceof c */                                                              \
    X(OP_JMP)         /* ip += b */                                                                         \
    X(OP_JZ)          /* if !a: ip += b */                                                                  \
    X(OP_JNZ)         /* if a: ip += b */                                                                   \
    X(OP_CALL)        /* a = b(b+1 .. b+c); f&1: discard result */                                          \
    X(OP_TAILCALL)    /* return b(b+1 .. b+c) */                                                            \
    X(OP_RETURN)      /* return a (f&1) or null */                                                          \
    X(OP_YIELD)       /* yield a (f&1) or null */                                                           \
    X(OP_NEWTABLE)    /* a = {} sized for b entries */                                                      \
    X(OP_NEWARRAY)    /* a = [] with room for b */                                                          \
    X(OP_APPEND)      /* a.append(b) */                                                                     \
    X(OP_CLOSURE)     /* a = closure of function b, defaults in c, c+1, ... */                              \
    X(OP_CLOSE)       /* close outers from register a upwards */                                            \
    X(OP_FOREACH)     /* a container, a+1 key, a+2 value, a+3 iterator; done: ip += b */                    \
    X(OP_PUSHTRAP)    /* catch at ip + b, error into register a */                                          \
    X(OP_POPTRAP)     /* drop b traps */                                                                    \
    X(OP_THROW)       /* throw a */                                                                         \
    X(OP_CLASS)       /* a = class (base b or -1, attributes c or -1) */                                    \
    X(OP_NEWMEMBER)   /* a.newmember(b, c, attrs c+1 if f&2, static if f&1) */                              \
    X(OP_LINE)        /* debug line event for line b */                                                     \
    /* Specialised forms the code generator prefers (appended, so older */                                  \
    /* compiled files keep their numbering): */                                                             \
    X(OP_ADD)         /* a = b + c; f&1: c is a literal index (K) */                                        \
    X(OP_SUB)         /* a = b - c; f&1: K */                                                               \
    X(OP_MUL)         /* a = b * c; f&1: K */                                                               \
    X(OP_JCMP)        /* if !(a (f&7) c): ip += b; f&7: CMP_LT..CMP_GE, JCMP_EQ, JCMP_NE; f&0x80: c is K */ \
    X(OP_PREPCALLK)   /* a = b[literal c], a+1 = b (callee and this of a call); f&1: root fallback */

enum SQOpcode {
#define SQ_OPCODE_ENUM(name) name,
    SQ_OPCODES(SQ_OPCODE_ENUM)
#undef SQ_OPCODE_ENUM
    OP_COUNT
};

enum { BW_AND, BW_OR, BW_XOR, BW_SHL, BW_SHR, BW_USHR };
enum { CMP_LT, CMP_LE, CMP_GT, CMP_GE, CMP_3W };
enum { JCMP_EQ = 5, JCMP_NE = 6, JCMP_K = 0x80 };
enum { ARITH_K = 0x80, BITW_K = 0x80 };

#endif
