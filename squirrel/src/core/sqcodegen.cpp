// Code generator: syntax tree -> register bytecode (SQFunctionProto).
#include "sqcompiler.h"
#include "sqparser.h"
#include "sqopcodes.h"
#include "sqvm.h"
#include <map>

// Registers 0..255: the most a function may use, as in the reference.
#define SQ_MAX_REGISTERS 256

namespace {

struct LoopInfo {
    bool isswitch;
    int localbase;
    int traps;
    std::vector<size_t> breaks, continues;
};

struct FuncGen {
    FuncGen *parent = nullptr;
    PFunc *pf = nullptr;
    SQFunctionProto *proto = nullptr;
    SQObjectPtr protoref;
    int top = 0;
    int traps = 0;
    int line = 0;
    int lastline = 0;                 // line of the last statement that started a line event
    std::vector<std::pair<Decl *, int>> outers;
    std::map<std::pair<int, SQRawObjectVal>, int> literals;
    std::vector<LoopInfo> loops;
    std::vector<size_t> openlocals;   // indexes into proto->_localvarinfos of live locals
    std::vector<Decl *> captured;     // locals captured by inner functions
};

struct CodeGen {
    SQVM *_vm;
    SQParser *_p;
    bool _lineinfo;
    SQObjectPtr _source;
    FuncGen *fs = nullptr;

    [[noreturn]] void Error(const char *m) { throw SQCompileError{m}; }

    size_t Pc() { return fs->proto->_instructions.size(); }
    size_t Emit(int op, int a = 0, int b = 0, int c = 0, int f = 0) {
        SQFunctionProto *p = fs->proto;
        if (p->_lineinfos.empty() || p->_lineinfos.back()._line != fs->line) {
            if (!p->_lineinfos.empty() && p->_lineinfos.back()._op == (SQInteger)Pc()) p->_lineinfos.back()._line = fs->line;
            else p->_lineinfos.push_back({fs->line, (SQInteger)Pc()});
        }
        SQInstruction i;
        i.op = (uint8_t)op;
        i.a = (uint8_t)a;
        i.f = (uint8_t)f;
        i.pad = 0;
        i.b = b;
        i.c = c;
        p->_instructions.push_back(i);
        return Pc() - 1;
    }
    void PatchJump(size_t at) { fs->proto->_instructions[at].b = (int32_t)(Pc() - at - 1); }
    void JumpTo(size_t at, size_t target) { fs->proto->_instructions[at].b = (int32_t)((SQInteger)target - (SQInteger)at - 1); }
    int Alloc() {
        int r = fs->top++;
        if (fs->top > SQ_MAX_REGISTERS) Error("internal compiler error: too many locals");
        if (fs->top > fs->proto->_stacksize) fs->proto->_stacksize = fs->top;
        return r;
    }
    int Dst(int t) { return t >= 0 ? t : Alloc(); }
    // The reference compiler, emitting while it parses, takes a register for
    // an expression where it first emits code for it, and reports running
    // out there: the node whose position stands for that moment.
    Node *FirstAlloc(Node *n) {
        for (;;) {
            switch (n->kind) {
            case N_BINARY: case N_AND: case N_OR:
                n = IsLocal(n->a) ? n->b : n->a;   // a local operand is read in place
                continue;
            case N_INDEX:
                if (!IsLocal(n->a)) { n = n->a; continue; }
                if (IsLocal(n->b)) return n;
                n = n->b;
                continue;
            case N_FIELD: case N_CALL:
                if (IsLocal(n->a) || n->a->kind == N_BASE) return n;
                n = n->a;
                continue;
            default:
                return n;
            }
        }
    }
    int AllocFor(Node *n) { _at = FirstAlloc(n); return Alloc(); }
    // A number operand read from the literals (K) takes no register, but the
    // reference loads it into one: it counts against the limit all the same.
    void ReserveK(Node *lit) {
        if (fs->top + 1 > SQ_MAX_REGISTERS) { _at = lit; Error("internal compiler error: too many locals"); }
    }
    // True when t was just taken for a result that nothing reads yet: an
    // expression may compute its first operand there (as the reference does,
    // holding one register fewer). A live local's register is not one.
    bool FreshTop(int t) const {
        if (t < 0 || t != fs->top - 1) return false;
        return fs->openlocals.empty() || fs->proto->_localvarinfos[fs->openlocals.back()]._pos != t;
    }
    int Fin(int r, int t) {
        if (t >= 0 && r != t) { Emit(OP_MOVE, t, r); return t; }
        return r;
    }
    int Literal(const SQObjectPtr &v) {
        auto key = std::make_pair((int)sq_type(v), _rawval(v));
        if (sq_type(v) == OT_FLOAT) { SQRawObjectVal bits = 0; memcpy(&bits, &_float(v), sizeof(SQFloat)); key.second = bits; }
        auto it = fs->literals.find(key);
        if (it != fs->literals.end()) return it->second;
        int idx = (int)fs->proto->_literals.size();
        if (idx >= 0x7FFFFFFF) Error("internal compiler error: too many literals");
        fs->proto->_literals.push_back(v);
        fs->literals[key] = idx;
        return idx;
    }
    void LoadValue(const SQObjectPtr &v, int r) {
        switch (sq_type(v)) {
        case OT_NULL: Emit(OP_LOADNULLS, r, 1); break;
        case OT_BOOL: Emit(OP_LOADBOOL, r, _integer(v) ? 1 : 0); break;
        case OT_INTEGER:
            if (_integer(v) >= INT32_MIN && _integer(v) <= INT32_MAX) Emit(OP_LOADINT, r, (int)_integer(v));
            else Emit(OP_LOAD, r, Literal(v));
            break;
        case OT_FLOAT: { int32_t bits; memcpy(&bits, &_float(v), 4); Emit(OP_LOADFLOAT, r, bits); break; }
        default: Emit(OP_LOAD, r, Literal(v)); break;
        }
    }

    // ---- variables ------------------------------------------------------------
    int OuterIndex(FuncGen *f, Decl *d) {
        for (auto &o : f->outers) if (o.first == d) return o.second;
        FuncGen *p = f->parent;
        SQOuterVarInfo info;
        info._name = d->name;
        if (d->func == p->pf) {
            info._fromlocal = true;
            info._src = d->reg;
            bool known = false;
            for (Decl *c : p->captured) if (c == d) known = true;
            if (!known) p->captured.push_back(d);
        } else {
            info._fromlocal = false;
            info._src = OuterIndex(p, d);
        }
        int idx = (int)f->proto->_outervalues.size();
        f->proto->_outervalues.push_back(info);
        f->outers.push_back({d, idx});
        return idx;
    }
    bool IsLocal(const Node *n) const { return n->kind == N_VAR && n->decl->func == fs->pf; }
    bool IsThis(const Node *n) const { return IsLocal(n) && n->decl == fs->pf->params[0]; }

    void DeclareLocal(Decl *d, int reg) {
        d->reg = reg;
        SQLocalVarInfo li;
        li._name = d->name;
        li._pos = reg;
        li._start_op = (SQInteger)Pc();
        li._end_op = -1;
        fs->openlocals.push_back(fs->proto->_localvarinfos.size());
        fs->proto->_localvarinfos.push_back(li);
    }
    // Ends the scope of every local at or above `base`.
    void CloseScope(int base, bool emitclose) {
        bool needclose = false;
        while (!fs->openlocals.empty()) {
            SQLocalVarInfo &li = fs->proto->_localvarinfos[fs->openlocals.back()];
            if (li._pos < base) break;
            li._end_op = (SQInteger)Pc();
            fs->openlocals.pop_back();
        }
        for (auto it = fs->captured.begin(); it != fs->captured.end();) {
            if ((*it)->reg >= base && (*it)->func == fs->pf) { needclose = true; it = fs->captured.erase(it); }
            else ++it;
        }
        if (needclose && emitclose) Emit(OP_CLOSE, base);
        fs->top = base;
    }

    // ---- expressions -----------------------------------------------------------
    int ObjKey(Node *n, int &key, bool &keyislit) {
        // Evaluates the object (and key) of a slot target.
        int o;
        if (n->kind == N_NAME) {
            o = 0;
            key = Literal(n->val);
            keyislit = true;
            return o;
        }
        o = Ex(n->a, -1);
        if (n->kind == N_FIELD) { key = Literal(n->val); keyislit = true; }
        else { key = Ex(n->b, -1); keyislit = false; }
        return o;
    }
    int Fallback(Node *n) { return (n->kind == N_NAME || IsThis(n->a)) ? 1 : 0; }
    void EmitGet(int dst, int o, int key, bool lit, int f) { Emit(lit ? OP_GETK : OP_GET, dst, o, key, f); }
    void EmitSet(int o, int key, bool lit, int val, int f) {
        if (lit) Emit(OP_SETK, o, key, val, f);
        else Emit(OP_SET, o, key, val, f);
    }
    int KeyReg(int key, bool lit) {
        if (!lit) return key;
        int r = Alloc();
        Emit(OP_LOAD, r, key);
        return r;
    }

    // Recursion of the generator follows the tree; it stops where the
    // parser's would (shapes the parser builds without nesting, such as long
    // postfix chains, are deep only here).
    struct Depth {
        explicit Depth(CodeGen *cg) {
            if (cg->_p->_stack.Exhausted()) throw SQCompileError{"too many nested expressions or statements"};
        }
    };

    Node *_at = nullptr;   // the node being generated, for the position of errors

    // Line information is per statement (the line of its first token), so an
    // error anywhere in a multi-line statement reports that line.
    int Ex(Node *n, int t) {
        Depth d(this);
        _at = n;
        return Ex2(n, t);
    }

    void EmitBinary(int op, int r, int l, int rr) {
        switch (op) {
        case '+': Emit(OP_ADD, r, l, rr); break;
        case '-': Emit(OP_SUB, r, l, rr); break;
        case '*': Emit(OP_MUL, r, l, rr); break;
        case '/': case '%': Emit(OP_ARITH, r, l, rr, op); break;
        case '&': Emit(OP_BITW, r, l, rr, BW_AND); break;
        case '|': Emit(OP_BITW, r, l, rr, BW_OR); break;
        case '^': Emit(OP_BITW, r, l, rr, BW_XOR); break;
        case TK_SHIFTL: Emit(OP_BITW, r, l, rr, BW_SHL); break;
        case TK_SHIFTR: Emit(OP_BITW, r, l, rr, BW_SHR); break;
        case TK_USHIFTR: Emit(OP_BITW, r, l, rr, BW_USHR); break;
        case '<': Emit(OP_CMP, r, l, rr, CMP_LT); break;
        case TK_LE: Emit(OP_CMP, r, l, rr, CMP_LE); break;
        case '>': Emit(OP_CMP, r, l, rr, CMP_GT); break;
        case TK_GE: Emit(OP_CMP, r, l, rr, CMP_GE); break;
        case TK_3WAYSCMP: Emit(OP_CMP, r, l, rr, CMP_3W); break;
        case TK_EQ: Emit(OP_EQ, r, l, rr, 0); break;
        case TK_NE: Emit(OP_EQ, r, l, rr, 1); break;
        case TK_IN: Emit(OP_IN, r, l, rr); break;
        case TK_INSTANCEOF: Emit(OP_INSTANCEOF, r, l, rr); break;
        }
    }

    // A number literal used as the right operand of + - * or of a comparison
    // is read from the literals (K operand) instead of a register.
    static bool IsNumberLiteral(const Node *n) {
        return n->kind == N_LITERAL && (sq_type(n->val) == OT_INTEGER || sq_type(n->val) == OT_FLOAT);
    }
    static int ArithKOp(int op) {
        return op == '+' ? OP_ADD : op == '-' ? OP_SUB : op == '*' ? OP_MUL : (op == '/' || op == '%') ? OP_ARITH : -1;
    }
    static int BitwOp(int op) {
        switch (op) {
        case '&': return BW_AND;
        case '|': return BW_OR;
        case '^': return BW_XOR;
        case TK_SHIFTL: return BW_SHL;
        case TK_SHIFTR: return BW_SHR;
        case TK_USHIFTR: return BW_USHR;
        default: return -1;
        }
    }
    // True when `op` takes the literal n as a K operand.
    static bool IsKOperand(int op, const Node *n) {
        if (BitwOp(op) >= 0) return n->kind == N_LITERAL && sq_type(n->val) == OT_INTEGER;
        return ArithKOp(op) >= 0 && IsNumberLiteral(n);
    }
    // Emits `r = l op n` for a binary node's right operand n; false when n
    // needs a register (the caller evaluates it).
    bool EmitBinaryK(int op, int r, int l, Node *n) {
        if (!IsKOperand(op, n)) return false;
        ReserveK(n);
        int bw = BitwOp(op);
        if (bw >= 0) {
            Emit(OP_BITW, r, l, Literal(n->val), bw | BITW_K);
            return true;
        }
        int kop = ArithKOp(op);
        if (kop == OP_ARITH) Emit(OP_ARITH, r, l, Literal(n->val), op | ARITH_K);
        else Emit(kop, r, l, Literal(n->val), 1);
        return true;
    }

    // Evaluates `cond` and emits a jump taken when its truth is `when`;
    // returns the jump to patch. A comparison becomes one compare-and-jump;
    // its negation is exact, since both forms are decided by the same
    // three-way result.
    size_t JumpIf(Node *cond, bool when) {
        int save = fs->top;
        if (cond->kind == N_BINARY) {
            int f = -1;
            switch (cond->op) {
            // The instruction jumps when the comparison it names fails.
            case '<': f = when ? CMP_GE : CMP_LT; break;
            case TK_LE: f = when ? CMP_GT : CMP_LE; break;
            case '>': f = when ? CMP_LE : CMP_GT; break;
            case TK_GE: f = when ? CMP_LT : CMP_GE; break;
            case TK_EQ: f = when ? JCMP_NE : JCMP_EQ; break;
            case TK_NE: f = when ? JCMP_EQ : JCMP_NE; break;
            }
            if (f >= 0) {
                int l = Ex(cond->a, -1);
                int c;
                if (IsNumberLiteral(cond->b)) { ReserveK(cond->b); c = Literal(cond->b->val); f |= JCMP_K; }
                else c = Ex(cond->b, -1);
                fs->top = save;
                return Emit(OP_JCMP, l, 0, c, f);
            }
        }
        int c = Ex(cond, -1);
        fs->top = save;
        return Emit(when ? OP_JNZ : OP_JZ, c, 0);
    }
    size_t JumpIfFalse(Node *cond) { return JumpIf(cond, false); }
    // The test at the bottom of a loop.
    void JumpBackIfTrue(Node *cond, size_t target) { JumpTo(JumpIf(cond, true), target); }

    // A chain `x = a op b op c ...` may accumulate in x itself when nothing
    // after its first step can see x: every later right operand is a literal
    // or another local (nothing that could run code reading x).
    bool ChainIntoLocal(Node *n, Decl *x) {
        for (; n->kind == N_BINARY; n = n->a) {
            if (!IsBinaryValueOp(n->op)) return false;
            Node *b = n->b;
            if (b->kind == N_LITERAL) continue;
            if (IsLocal(b) && b->decl != x) continue;
            return false;
        }
        return true;
    }
    static bool IsBinaryValueOp(int op) {
        switch (op) {
        case '+': case '-': case '*': case '/': case '%': case '&': case '|': case '^':
        case TK_SHIFTL: case TK_SHIFTR: case TK_USHIFTR: return true;
        default: return false;
        }
    }

    // An expression whose value is not used: `i++` on a local needs no copy.
    void ExDiscard(Node *n) {
        if (n->kind == N_INCDEC && IsLocal(n->a)) {
            int reg = n->a->decl->reg;
            Emit(OP_ADD, reg, reg, Literal(SQObjectPtr((SQInteger)n->op)), 1);
            return;
        }
        Ex(n, -1);
    }

    // a op b op c ...: the left spine is walked with a loop into one register.
    int BinaryChain(Node *n, int t) {
        int save = fs->top;
        std::vector<Node *> spine;
        for (Node *x = n; x->kind == N_BINARY; x = x->a) spine.push_back(x);
        // A target register is never one the expression reads (targets are
        // fresh registers), so the chain accumulates straight into it.
        // The first operand is read where it is (a local needs no copy).
        bool fresh = t < 0 || FreshTop(t);
        int acc = t >= 0 ? t : Alloc();
        int keep = t >= 0 ? save : acc + 1;
        Node *first = spine.back()->a;
        int lhs = fresh && !IsLocal(first) ? Ex(first, acc) : Ex(first, -1);
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
            if (!EmitBinaryK((*it)->op, acc, lhs, (*it)->b)) {
                int rr = Ex((*it)->b, -1);
                EmitBinary((*it)->op, acc, lhs, rr);
            }
            lhs = acc;
            fs->top = keep;
        }
        fs->top = save;
        if (t >= 0) return acc;
        int r = Dst(t);
        if (r != acc) Emit(OP_MOVE, r, acc);
        return r;
    }

    // a && b && c ... (or ||): every operand lands in one register; each test
    // jumps to the common end.
    int LogicalChain(Node *n, int t) {
        int save = fs->top;
        std::vector<Node *> spine;
        for (Node *x = n; x->kind == n->kind; x = x->a) spine.push_back(x);
        int r = t >= 0 ? t : Alloc();
        int keep = t >= 0 ? save : r + 1;
        Ex(spine.back()->a, r);
        fs->top = keep;
        std::vector<size_t> jumps;
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
            jumps.push_back(Emit(n->kind == N_AND ? OP_JZ : OP_JNZ, r, 0));
            Ex((*it)->b, r);
            fs->top = keep;
        }
        for (size_t j : jumps) PatchJump(j);
        return r;
    }

    int Ex2(Node *n, int t) {
        int save = fs->top;
        switch (n->kind) {
        case N_LITERAL: { int r = Dst(t); LoadValue(n->val, r); return r; }
        case N_VAR:
            if (IsLocal(n)) return Fin(n->decl->reg, t);
            else { int r = Dst(t); Emit(OP_GETOUTER, r, OuterIndex(fs, n->decl)); return r; }
        case N_NAME: { int r = Dst(t); Emit(OP_GETK, r, 0, Literal(n->val), 1); return r; }
        case N_ROOT: { int r = Dst(t); Emit(OP_LOADROOT, r); return r; }
        case N_BASE: { int r = Dst(t); Emit(OP_GETBASE, r); return r; }
        case N_FIELD: case N_INDEX: {
            int key; bool lit;
            int o = ObjKey(n, key, lit);
            fs->top = save;
            int r = Dst(t);
            EmitGet(r, o, key, lit, Fallback(n));
            return r;
        }
        case N_CALL: return Call(n, t, false);
        case N_UNARY: {
            int v = Ex(n->a, -1);
            fs->top = save;
            int r = Dst(t);
            Emit(n->op, r, v);
            return r;
        }
        case N_DELETE: {
            int key; bool lit;
            int o = ObjKey(n->a, key, lit);
            int k = KeyReg(key, lit);
            fs->top = save;
            int r = Dst(t);
            Emit(OP_DELETE, r, o, k);
            return r;
        }
        case N_INCDEC: return IncDec(n, t);
        case N_BINARY: {
            if (n->a->kind == N_BINARY) return BinaryChain(n, t);
            int l = FreshTop(t) && !IsLocal(n->a) ? Ex(n->a, t) : Ex(n->a, -1);
            if (IsKOperand(n->op, n->b)) {
                fs->top = save;
                int r = Dst(t);
                EmitBinaryK(n->op, r, l, n->b);
                return r;
            }
            int rr = Ex(n->b, -1);
            fs->top = save;
            int r = Dst(t);
            EmitBinary(n->op, r, l, rr);
            return r;
        }
        case N_AND: case N_OR: return LogicalChain(n, t);
        case N_TERNARY: {
            int c = Ex(n->a, -1);
            fs->top = save;
            size_t jz = Emit(OP_JZ, c, 0);
            int r = t >= 0 ? t : Alloc();
            Ex(n->b, r);
            fs->top = t >= 0 ? save : r + 1;
            size_t jend = Emit(OP_JMP, 0, 0);
            PatchJump(jz);
            Ex(n->c, r);
            PatchJump(jend);
            fs->top = t >= 0 ? save : r + 1;
            return r;
        }
        case N_ASSIGN: return Assign(n, t);
        case N_COMMA: {
            for (size_t i = 0; i + 1 < n->list.size(); i++) { Ex(n->list[i], -1); fs->top = save; }
            return Ex(n->list.back(), t);
        }
        case N_ARRAY: {
            int r = Dst(t);
            Emit(OP_NEWARRAY, r, (int)n->list.size());
            for (Node *item : n->list) {
                int s2 = fs->top;
                int v = Ex(item, -1);
                Emit(OP_APPEND, r, v);
                fs->top = s2;
            }
            return r;
        }
        case N_TABLE: {
            int r = Dst(t);
            Emit(OP_NEWTABLE, r, (int)n->list.size());
            for (size_t i = 0; i < n->list.size(); i++) {
                int s2 = fs->top;
                int k = Ex(n->list[i], -1);
                int v = Ex(n->list2[i], -1);
                Emit(OP_NEWSLOT, r, k, v, 1);
                fs->top = s2;
            }
            return r;
        }
        case N_CLASS: {
            int base = n->a ? Ex(n->a, -1) : -1;
            int attrs = n->b ? Ex(n->b, -1) : -1;
            fs->top = save;
            int r = Dst(t);
            Emit(OP_CLASS, r, base, attrs);
            for (size_t i = 0; i < n->list.size(); i++) {
                int s2 = fs->top;
                int k = Ex(n->list[i], -1);
                int v = Alloc();
                Ex(n->list2[i], v);
                int f = n->flags[i] ? 1 : 0;
                if (n->list3[i]) { int a = Alloc(); Ex(n->list3[i], a); f |= 2; }
                Emit(OP_NEWMEMBER, r, k, v, f);
                fs->top = s2;
            }
            return r;
        }
        case N_FUNC: {
            int first = fs->top;
            for (Node *d : n->func->defaults) Ex(d, Alloc());
            int idx = GenFunction(n->func);
            fs->top = save;
            int r = Dst(t);
            Emit(OP_CLOSURE, r, idx, first);
            return r;
        }
        }
        Error("internal compiler error");
    }

    int Call(Node *n, int t, bool tail) {
        int save = fs->top;
        // A call whose result goes to the topmost register is made from there:
        // a chain (`f()()`, `a.b().c()`) then holds the same two registers at
        // any length, and a nested argument (`f(g(h()))`) two per level.
        int R = t >= 0 && t == fs->top - 1 ? t : AllocFor(n);
        Node *callee = n->a;
        // `(o.f)()` is a plain call: the parentheses drop the object.
        if ((callee->kind == N_FIELD || callee->kind == N_INDEX) && callee->a->kind != N_BASE && !callee->paren) {
            if (callee->kind == N_FIELD && IsLocal(callee->a)) {
                // `local.f(...)`: callee and `this` in one instruction
                AllocFor(n);
                Emit(OP_PREPCALLK, R, callee->a->decl->reg, Literal(callee->val), Fallback(callee));
            } else if (callee->a->kind == N_CALL) { Ex(callee->a, R); fs->top = R + 1; AllocFor(n); Emit(OP_MOVE, R + 1, R); }
            else { AllocFor(callee->a); Ex(callee->a, R + 1); }
            if (callee->kind == N_FIELD && IsLocal(callee->a)) {}
            else if (callee->kind == N_FIELD) Emit(OP_GETK, R, R + 1, Literal(callee->val), Fallback(callee));
            else { int s2 = fs->top; int k = Ex(callee->b, -1); Emit(OP_GET, R, R + 1, k, Fallback(callee)); fs->top = s2; }
        } else if (callee->kind == N_NAME) {
            // `f(...)` by name: looked up through `this`, which is also passed
            fs->top = R + 1;
            AllocFor(callee);
            Emit(OP_PREPCALLK, R, 0, Literal(callee->val), 1);
        } else {
            // A called local is read after the arguments, which may assign it.
            if (!IsLocal(callee)) Ex(callee, R);
            fs->top = R + 1;
            AllocFor(n);
            Emit(OP_MOVE, R + 1, 0);
        }
        for (Node *arg : n->list) {
            int a = AllocFor(arg);
            Ex(arg, a);
            fs->top = a + 1;
        }
        if (IsLocal(callee)) Emit(OP_MOVE, R, callee->decl->reg);
        int nargs = (int)n->list.size() + 1;
        fs->top = save;
        if (tail) { Emit(OP_TAILCALL, 0, R, nargs); return R; }
        int r = Dst(t);
        Emit(OP_CALL, r, R, nargs);
        return r;
    }

    int IncDec(Node *n, int t) {
        int save = fs->top;
        bool postfix = n->flags[0] != 0;
        Node *tg = n->a;
        if (IsLocal(tg)) {
            int reg = tg->decl->reg;
            int one = Literal(SQObjectPtr((SQInteger)n->op));
            if (!postfix) {
                Emit(OP_ADD, reg, reg, one, 1);
                return Fin(reg, t);
            }
            int r = Dst(t);
            Emit(OP_MOVE, r, reg);
            Emit(OP_ADD, reg, r, one, 1);
            fs->top = t >= 0 ? save : r + 1;
            return r;
        }
        if (tg->kind == N_VAR) {
            int idx = OuterIndex(fs, tg->decl);
            int r = Dst(t);
            int cur = Alloc(), one = Alloc();
            Emit(OP_GETOUTER, cur, idx);
            Emit(OP_LOADINT, one, n->op);
            if (postfix) { Emit(OP_MOVE, r, cur); Emit(OP_ARITH, cur, cur, one, '+'); Emit(OP_SETOUTER, cur, idx); }
            else { Emit(OP_ARITH, r, cur, one, '+'); Emit(OP_SETOUTER, r, idx); }
            fs->top = t >= 0 ? save : r + 1;
            return r;
        }
        int key; bool lit;
        int o = ObjKey(tg, key, lit);
        int f = Fallback(tg);
        int cur = Alloc(), one = Alloc(), nv = Alloc();
        EmitGet(cur, o, key, lit, f);
        Emit(OP_LOADINT, one, n->op);
        Emit(OP_ARITH, nv, cur, one, '+');
        EmitSet(o, key, lit, nv, f);
        int res = postfix ? cur : nv;
        fs->top = save;
        int r = Dst(t);
        if (r != res) Emit(OP_MOVE, r, res);
        return r;
    }

    int Assign(Node *n, int t) {
        int save = fs->top;
        Node *tg = n->a;
        int op = n->op;
        char arith = op == TK_PLUSEQ ? '+' : op == TK_MINUSEQ ? '-' : op == TK_MULEQ ? '*' : op == TK_DIVEQ ? '/' : op == TK_MODEQ ? '%' : 0;
        if (IsLocal(tg)) {
            int reg = tg->decl->reg;
            // `x = a op b` computes into x: both operands are read before the
            // one instruction that writes it (not so for longer chains).
            if (!arith && op == '=' && n->b->kind == N_BINARY && (n->b->a->kind != N_BINARY || ChainIntoLocal(n->b, tg->decl))) {
                Ex(n->b, reg);
                fs->top = save;
                return Fin(reg, t);
            }
            if (arith && EmitBinaryK(arith, reg, reg, n->b)) { fs->top = save; return Fin(reg, t); }
            int v = Ex(n->b, -1);
            if (arith) EmitBinary(arith, reg, reg, v);
            else if (v != reg) Emit(OP_MOVE, reg, v);
            fs->top = save;
            return Fin(reg, t);
        }
        if (tg->kind == N_VAR) {
            int idx = OuterIndex(fs, tg->decl);
            int v = Ex(n->b, -1);
            if (arith) {
                int cur = Alloc();
                Emit(OP_GETOUTER, cur, idx);
                EmitBinary(arith, cur, cur, v);
                v = cur;
            }
            Emit(OP_SETOUTER, v, idx);
            fs->top = save;
            int r = Dst(t);
            if (r != v) Emit(OP_MOVE, r, v);
            return r;
        }
        int key; bool lit;
        int o = ObjKey(tg, key, lit);
        int f = Fallback(tg);
        int res;
        if (op == TK_NEWSLOT) {
            int k = KeyReg(key, lit);
            int v = Ex(n->b, -1);
            Emit(OP_NEWSLOT, o, k, v, 0);
            res = v;
        } else if (arith) {
            // The right-hand side runs first; the slot is read after it, and
            // a local object or key is used with the value it has then.
            int first = fs->top;
            int v = IsKOperand(arith, n->b) ? -1 : Ex(n->b, -1);
            int cur = Alloc();
            EmitGet(cur, o, key, lit, f);
            // the new value goes to the lowest register free: the right-hand
            // side's when that is a temporary
            int dst = v == first ? v : cur;
            if (v < 0) EmitBinaryK(arith, cur, cur, n->b);
            else EmitBinary(arith, dst, cur, v);
            EmitSet(o, key, lit, dst, f);
            res = dst;
        } else {
            int v = Ex(n->b, -1);
            EmitSet(o, key, lit, v, f);
            res = v;
        }
        fs->top = save;
        int r = Dst(t);
        if (r != res) Emit(OP_MOVE, r, res);
        return r;
    }

    // ---- statements ------------------------------------------------------------
    void Block(Node *n) {
        int base = fs->top;
        for (Node *s : n->list) St(s);
        CloseScope(base, true);
    }

    LoopInfo &PushLoop(bool isswitch) {
        LoopInfo li;
        li.isswitch = isswitch;
        li.localbase = fs->top;
        li.traps = fs->traps;
        fs->loops.push_back(li);
        return fs->loops.back();
    }
    void PopLoop(size_t breakto, size_t continueto) {
        LoopInfo li = fs->loops.back();
        fs->loops.pop_back();
        for (size_t b : li.breaks) JumpTo(b, breakto);
        for (size_t c : li.continues) JumpTo(c, continueto);
    }
    void LeaveLoop(LoopInfo &li) {
        if (fs->traps > li.traps) Emit(OP_POPTRAP, 0, fs->traps - li.traps);
        if (fs->top > li.localbase) Emit(OP_CLOSE, li.localbase);
    }

    // An `else if` chain is generated in a loop: its length costs no recursion
    // (each `if` of the chain is still a statement of its own). Kept out of
    // St so that St's frame, paid at every level of nesting, stays small.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void IfChain(Node *n, int save) {
        std::vector<size_t> ends;
        for (Node *x = n;;) {
            size_t jz = JumpIfFalse(x->a);
            St(x->b);
            fs->top = save;
            if (!x->c) { PatchJump(jz); break; }
            ends.push_back(Emit(OP_JMP, 0, 0));
            PatchJump(jz);
            if (x->c->kind != S_IF) { St(x->c); break; }
            x = x->c;
            _at = x;
            fs->line = x->line;
            LineEvent(x->line);
        }
        for (size_t e : ends) PatchJump(e);
    }

    // Every statement (a block in braces too) announces its line, unless the
    // statement before it in the code announced the same one.
    void LineEvent(int line) {
        if (_lineinfo && line != fs->lastline) Emit(OP_LINE, 0, line);
        fs->lastline = line;
    }

    void St(Node *n) {
        Depth d(this);
        _at = n;
        fs->line = n->line;
        if (n->op != ST_FOR_INIT && (n->kind != S_BLOCK || n->op == ST_BRACED)) LineEvent(n->line);
        int save = fs->top;
        switch (n->kind) {
        case S_EMPTY: break;
        case S_BLOCK: Block(n); break;
        case S_EXPR: ExDiscard(n->a); fs->top = save; break;
        case S_LOCAL:
            for (size_t i = 0; i < n->decls.size(); i++) {
                int r = AllocFor(n->list[i]);
                Ex(n->list[i], r);
                fs->top = r + 1;
                DeclareLocal(n->decls[i], r);
            }
            break;
        case S_IF: {
            if (n->c) { IfChain(n, save); break; }
            size_t jz = JumpIfFalse(n->a);
            St(n->b);
            fs->top = save;
            PatchJump(jz);
            break;
        }
        case S_WHILE: {
            // The test sits at the bottom (one jump per iteration, not two);
            // it keeps the line of the statement for its errors.
            int condline = fs->line;
            size_t entry = Emit(OP_JMP, 0, 0);
            size_t body = Pc();
            PushLoop(false);
            St(n->b);
            fs->top = save;
            size_t cont = Pc();
            PatchJump(entry);
            fs->line = condline;
            JumpBackIfTrue(n->a, body);
            PopLoop(Pc(), cont);
            break;
        }
        case S_DO: {
            size_t start = Pc();
            PushLoop(false);
            St(n->b);
            fs->top = save;
            size_t cont = Pc();
            JumpBackIfTrue(n->a, start);
            PopLoop(Pc(), cont);
            break;
        }
        case S_FOR: {
            if (n->d) St(n->d);
            int base = fs->top;
            int condline = fs->line;
            size_t entry = n->a ? Emit(OP_JMP, 0, 0) : (size_t)-1;   // to the test at the bottom
            size_t body = Pc();
            PushLoop(false);
            St(n->b);
            fs->top = base;
            size_t cont = Pc();
            if (n->c) { ExDiscard(n->c); fs->top = base; }
            if (n->a) {
                PatchJump(entry);
                int incline = fs->line;
                fs->line = condline;
                JumpBackIfTrue(n->a, body);
                fs->line = incline;
            } else {
                JumpTo(Emit(OP_JMP, 0, 0), body);
            }
            PopLoop(Pc(), cont);
            CloseScope(save, true);
            break;
        }
        case S_FOREACH: {
            int c = Alloc();
            Ex(n->a, c);
            fs->top = c + 1;
            int k = Alloc(), v = Alloc(), it = Alloc();
            Emit(OP_LOADNULLS, k, 3);
            DeclareLocal(n->decls[0], k);
            DeclareLocal(n->decls[1], v);
            // The iterator is a named local only over a plain local: the
            // reference drops its name when the container is a temporary.
            if (IsLocal(n->a)) {
                Decl *itd = new Decl();   // owned below
                itd->name = _vm->_ss->Str("@ITERATOR@");
                itd->func = fs->pf;
                _hidden.emplace_back(itd);
                DeclareLocal(itd, it);
            }
            size_t loop = Emit(OP_FOREACH, c, 0);
            PushLoop(false);
            St(n->b);
            fs->top = it + 1;
            size_t back = Emit(OP_JMP, 0, 0);
            JumpTo(back, loop);
            PatchJump(loop);
            PopLoop(Pc(), loop);
            CloseScope(save, true);
            break;
        }
        case S_SWITCH: {
            int s = Alloc();
            Ex(n->a, s);
            fs->top = s + 1;
            PushLoop(true);
            size_t pendingtest = (size_t)-1;   // jump of the previous failed test
            size_t pendingbody = (size_t)-1;   // jump from the end of the previous body
            for (size_t i = 0; i < n->list.size(); i++) {
                if (pendingtest != (size_t)-1) PatchJump(pendingtest);
                int cv = Ex(n->list[i], -1);
                int eq = Alloc();
                Emit(OP_EQ, eq, s, cv, 0);
                fs->top = s + 1;
                pendingtest = Emit(OP_JZ, eq, 0);
                if (pendingbody != (size_t)-1) PatchJump(pendingbody);
                St(n->list2[i]);
                fs->top = s + 1;
                pendingbody = Emit(OP_JMP, 0, 0);
            }
            if (pendingtest != (size_t)-1) PatchJump(pendingtest);
            if (pendingbody != (size_t)-1) PatchJump(pendingbody);
            if (n->b) { St(n->b); fs->top = s + 1; }
            PopLoop(Pc(), Pc());
            fs->top = save;
            break;
        }
        case S_BREAK: {
            LoopInfo &li = fs->loops.back();
            LeaveLoop(li);
            li.breaks.push_back(Emit(OP_JMP, 0, 0));
            break;
        }
        case S_CONTINUE: {
            size_t i = fs->loops.size();
            while (fs->loops[i - 1].isswitch) i--;
            LoopInfo &li = fs->loops[i - 1];
            LeaveLoop(li);
            li.continues.push_back(Emit(OP_JMP, 0, 0));
            break;
        }
        case S_RETURN:
            if (n->a) {
                if (n->a->kind == N_CALL && !fs->pf->ismain && fs->traps == 0) {
                    Call(n->a, -1, true);
                } else {
                    int v = Ex(n->a, -1);
                    Emit(OP_RETURN, v, 0, 0, 1);
                }
            } else {
                Emit(OP_RETURN, 0, 0, 0, 0);
            }
            fs->top = save;
            break;
        case S_YIELD:
            if (n->a) { int v = Ex(n->a, -1); Emit(OP_YIELD, v, 0, 0, 1); }
            else Emit(OP_YIELD, 0, 0, 0, 0);
            fs->top = save;
            break;
        case S_TRY: {
            size_t trap = Emit(OP_PUSHTRAP, fs->top, 0);
            fs->traps++;
            St(n->a);
            fs->top = save;
            fs->traps--;
            Emit(OP_POPTRAP, 0, 1);
            size_t jend = Emit(OP_JMP, 0, 0);
            PatchJump(trap);
            int r = Alloc();
            DeclareLocal(n->decls[0], r);
            St(n->b);
            CloseScope(save, true);
            PatchJump(jend);
            break;
        }
        case S_THROW: { int v = Ex(n->a, -1); Emit(OP_THROW, v); fs->top = save; break; }
        default: Error("internal compiler error");
        }
    }

    std::vector<std::unique_ptr<Decl>> _hidden;

    // Generates `pf` as a nested function of the current one; returns its index.
    int GenFunction(PFunc *pf) {
        FuncGen *parent = fs;
        SQObjectPtr proto = Generate(pf, parent);
        fs = parent;
        int idx = (int)fs->proto->_functions.size();
        fs->proto->_functions.push_back(proto);
        return idx;
    }

    SQObjectPtr Generate(PFunc *pf, FuncGen *parent) {
        FuncGen g;
        g.parent = parent;
        g.pf = pf;
        g.proto = new SQFunctionProto();
        g.protoref = SQObjectPtr(g.proto);
        g.line = pf->line;
        fs = &g;
        SQFunctionProto *p = g.proto;
        p->_sourcename = _source;
        p->_name = pf->name;
        p->_varparams = pf->varargs;
        p->_bgenerator = pf->generator;
        p->_nparameters = (SQInteger)pf->params.size();
        for (Decl *d : pf->params) {
            p->_parameters.push_back(d->name);
            DeclareLocal(d, Alloc());
        }
        for (size_t i = 0; i < pf->defaults.size(); i++) p->_defaultparams.push_back((SQInteger)(pf->params.size() - pf->defaults.size() + i));
        // A call starts at the body's first line: the brace's for a block.
        p->_firstline = pf->body->line;
        if (pf->body->kind == S_BLOCK) {
            fs->line = pf->body->line;
            if (pf->body->op == ST_BRACED) LineEvent(pf->body->line);
            for (Node *s : pf->body->list) St(s);
        } else {
            St(pf->body);
        }
        // The implicit return announces its line even when the last
        // statement had the same one.
        fs->line = pf->endline;
        if (_lineinfo) Emit(OP_LINE, 0, pf->endline);
        Emit(OP_RETURN, 0, 0, 0, 0);
        CloseScope(0, false);
        if (p->_stacksize < 2) p->_stacksize = 2;
        return g.protoref;
    }
};

} // namespace

struct SQCompileReader { SQLEXREADFUNC rg; SQUserPointer up; };

bool sqi_compile_source(SQVM *vm, SQLEXREADFUNC rg, SQUserPointer up, const SQChar *sourcename,
                       SQObjectPtr &out, bool raiseerror, bool lineinfo) {
    SQObjectPtr src = vm->_ss->Str(sourcename ? sourcename : "");
    SQParser parser(vm, rg, up, src);
    CodeGen gen;
    try {
        PFunc *main = parser.ParseMain();
        gen._vm = vm;
        gen._p = &parser;
        gen._lineinfo = lineinfo;
        gen._source = src;
        out = gen.Generate(main, nullptr);
        return true;
    } catch (SQCompileError &e) {
        vm->SetError(vm->_ss->Str(e.msg.c_str()));
        SQInteger line = parser._lex._currentline, column = parser._lex._currentcolumn;
        if (gen._at) { line = gen._at->lexline; column = gen._at->lexcol; }
        if (raiseerror && vm->_ss->_compilererrorhandler)
            vm->_ss->_compilererrorhandler(vm, e.msg.c_str(), sourcename ? sourcename : "", line, column);
        return false;
    } catch (std::bad_alloc &) {
        vm->SetError(vm->_ss->Str("out of memory"));
        return false;
    }
}
