// Recursive-descent parser of the Squirrel language into a syntax tree.
#include "sqparser.h"
#include "sqvm.h"
#include "sqopcodes.h"

// Reads the next token and records the lexer's line as _tokline. Mk stamps _tokline on new nodes
// by default, and statement parsers capture it before consuming their keyword so the node carries
// the keyword's line.
void SQParser::Lex() {
    _token = _lex.Lex();
    _tokline = (int)_lex._currentline;
}

// Interns the text through the shared state's string table. This overload passes the explicit
// length, so the string's full size is used rather than a terminator.
SQObjectPtr SQParser::Str(const std::string &s) { return _vm->_ss->Str(s.data(), (SQInteger)s.size()); }
SQObjectPtr SQParser::Str(const char *s) { return _vm->_ss->Str(s); }

// The token is accepted when it matches tok. TK_CONSTRUCTOR is also accepted where an identifier
// is expected, so `constructor` can stand as a name; several callers then replace a null result
// with the string "constructor".
SQObjectPtr SQParser::Expect(SQInteger tok) {
    if (_token != tok) {
        if (!(tok == TK_IDENTIFIER && _token == TK_CONSTRUCTOR)) {
            // Codes above 255 are multi-character tokens, named by Tok2Str. Lower codes are the
            // character itself and are printed with %c.
            if (tok > 255) Error(sqi_format("expected '%s'", SQLexer::Tok2Str(tok)));
            Error(sqi_format("expected '%c'", (int)tok));
        }
    }
    // The value is chosen by the expected token kind, not the actual one. Kinds with no value
    // (punctuation, keywords) return a null object.
    SQObjectPtr ret;
    switch (tok) {
    case TK_IDENTIFIER: ret = Str(_lex._longstr); break;
    case TK_STRING_LITERAL: ret = Str(_lex._longstr); break;
    case TK_INTEGER: ret = SQObjectPtr(_lex._nvalue); break;
    case TK_FLOAT: ret = SQObjectPtr(_lex._fvalue); break;
    }
    // The value must be taken from _lex before this call, because Lex overwrites _longstr, _nvalue
    // and _fvalue with the next token's data.
    Lex();
    return ret;
}

// Nothing is consumed here. A newline before the current token ends a statement, so `a = 1` and `b
// = 2` on separate lines need no semicolons.
bool SQParser::IsEndOfStatement() {
    return _lex._prevtoken == '\n' || _token == TK_EOF || _token == '}' || _token == ';';
}

// Only an explicit ';' is consumed. A newline, '}' or end of file is accepted and left in place
// for the enclosing list to see.
void SQParser::OptionalSemicolon() {
    if (_token == ';') { Lex(); return; }
    if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
}

// Nodes are owned by _nodes, and the raw pointer returned stays valid for the parser's lifetime. A
// negative line falls back to _tokline. lexline and lexcol record the lexer position at creation,
// which is already past the current token.
Node *SQParser::Mk(int kind, int line) {
    _nodes.emplace_back(new Node());
    Node *n = _nodes.back().get();
    n->kind = kind;
    n->line = line < 0 ? _tokline : line;
    n->lexline = (int)_lex._currentline;
    n->lexcol = (int)_lex._currentcolumn;
    return n;
}

// Appends the declaration to the current function's scope, which works as a stack. Blocks remember
// its size and truncate back to it, so inner locals vanish at the closing brace while the Decl
// object itself lives on in _decls.
Decl *SQParser::Declare(const SQObjectPtr &name) {
    _decls.emplace_back(new Decl());
    Decl *d = _decls.back().get();
    d->name = name;
    d->func = _fs;
    _fs->scope.push_back(d);
    return d;
}

// Searches innermost first: backwards through the current function's scope, so a later declaration
// shadows an earlier one of the same name, then through each enclosing function via parent. A hit
// in an outer function yields that function's Decl. Names are compared as string object pointers,
// which relies on equal text interning to the same object.
Decl *SQParser::Lookup(const SQObjectPtr &name, PFunc *f) {
    for (; f; f = f->parent)
        for (auto it = f->scope.rbegin(); it != f->scope.rend(); ++it)
            if (_string((*it)->name) == _string(name)) return *it;
    return nullptr;
}

// ---- statements -------------------------------------------------------------

PFunc *SQParser::ParseMain() {
    // The main function takes `this` and `vargv` as its two parameters and is varargs, so a script
    // receives its extra arguments through vargv.
    _funcs.emplace_back(new PFunc());
    PFunc *f = _funcs.back().get();
    f->ismain = true;
    f->varargs = true;
    f->name = Str("main");
    f->line = 1;
    _fs = f;
    f->params.push_back(Declare(Str("this")));
    f->params.push_back(Declare(Str("vargv")));
    // Start resets the lexer, and the following Lex primes _token with the first token.
    _lex.Start();
    Lex();
    Node *body = Mk(S_BLOCK);
    while (_token != TK_EOF) {
        body->list.push_back(Statement());
        // A statement that ended in '}' or ';' needs no separator. Otherwise a newline, '}' or end
        // of file must follow: `a = 1 b = 2` on one line is an error.
        if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
    }
    f->endline = (int)_lex._currentline;
    f->body = body;
    return f;
}

// Every statement list in braces ends at `case` and `default` too: outside
// a switch the `}` expected there is missing.
void SQParser::StatementList(std::vector<Node *> &out) {
    while (_token != '}' && _token != TK_DEFAULT && _token != TK_CASE) {
        out.push_back(Statement());
        if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
    }
}

// The Lex consumes the '{'. The scope size saved beforehand is restored after the '}', dropping
// every local declared inside the block.
Node *SQParser::Block() {
    Node *n = Mk(S_BLOCK);
    n->op = ST_BRACED;
    size_t scope = _fs->scope.size();
    Lex();
    StatementList(n->list);
    Expect('}');
    _fs->scope.resize(scope);
    return n;
}

// A statement with its own scope (bodies of loops, if branches, try/catch).
Node *SQParser::ScopedStatement() {
    // The statement is wrapped in an S_BLOCK only when it declared something. For example, `if (x)
    // local y = 1;` leaves one extra entry in scope, so it is popped and the local gets its own
    // block; `if (x) y = 1;` returns the bare statement.
    size_t scope = _fs->scope.size();
    Node *s = Statement();
    if (_fs->scope.size() != scope) {
        _fs->scope.resize(scope);
        Node *b = Mk(S_BLOCK, s->line);
        b->list.push_back(s);
        return b;
    }
    return s;
}

Node *SQParser::Statement() {
    // Called for every statement and expression, so each nesting level passes through this depth
    // check.
    CheckStack();
    int line = _tokline;
    switch (_token) {
    case ';': Lex(); return Mk(S_EMPTY, line);
    case TK_IF: return IfStatement();
    case TK_WHILE: return WhileStatement();
    case TK_DO: return DoWhileStatement();
    case TK_FOR: return ForStatement();
    case TK_FOREACH: return ForeachStatement();
    case TK_SWITCH: return SwitchStatement();
    case TK_LOCAL: return LocalStatement();
    case TK_RETURN: case TK_YIELD: {
        bool isyield = _token == TK_YIELD;
        // Any yield anywhere in the body, reached or not, marks the enclosing function as a
        // generator.
        if (isyield) _fs->generator = true;
        Lex();
        Node *n = Mk(isyield ? S_YIELD : S_RETURN, line);
        // `return;` or a return followed by a newline leaves a null, meaning no value.
        if (!IsEndOfStatement()) n->a = CommaExpr();
        return n;
    }
    case TK_BREAK:
        // _breakables counts both loops and switches, while _loops counts only loops. A `continue`
        // inside a switch that has no loop around it is therefore rejected.
        if (_breakables <= 0) Error("'break' has to be in a loop block");
        Lex();
        return Mk(S_BREAK, line);
    case TK_CONTINUE:
        if (_loops <= 0) Error("'continue' has to be in a loop block");
        Lex();
        return Mk(S_CONTINUE, line);
    case TK_FUNCTION: return FunctionStatement();
    case TK_CLASS: return ClassStatement();
    // Enums and constants are recorded into the constants table while parsing and leave only an
    // empty statement in the tree.
    case TK_ENUM: EnumStatement(); return Mk(S_EMPTY, line);
    case TK_CONST: ConstStatement(); return Mk(S_EMPTY, line);
    case '{': return Block();
    case TK_TRY: return TryStatement();
    case TK_THROW: {
        Lex();
        Node *n = Mk(S_THROW, line);
        n->a = CommaExpr();
        return n;
    }
    default: {
        Node *n = Mk(S_EXPR, line);
        n->a = CommaExpr();
        return n;
    }
    }
}

// An `else if` chain is read in a loop (each `if` becomes the `else` branch
// of the one before), so its length costs no recursion.
Node *SQParser::IfStatement() {
    // first is the node returned. prev is the previous `if`, whose else branch (c) receives each
    // chained `if`.
    Node *first = nullptr, *prev = nullptr;
    for (;;) {
        Node *n = Mk(S_IF);
        if (prev) prev->c = n;
        else first = n;
        Lex();
        Expect('(');
        n->a = CommaExpr();
        Expect(')');
        n->b = ScopedStatement();
        // This lets `if (a) x = 1; else ...` work: the ';' is consumed so the `else` can be seen
        // next.
        if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
        if (_token != TK_ELSE) break;
        Lex();
        // The loop restarts on the `if` token itself, which the Lex at the top consumes.
        if (_token == TK_IF) { prev = n; continue; }
        n->c = ScopedStatement();
        if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
        break;
    }
    return first;
}

Node *SQParser::WhileStatement() {
    Node *n = Mk(S_WHILE);
    Lex();
    Expect('(');
    n->a = CommaExpr();
    Expect(')');
    // The counters are raised only around the body, so break and continue are legal there and
    // nowhere else in the loop header. They are lowered again afterwards.
    _loops++; _breakables++;
    n->b = ScopedStatement();
    _loops--; _breakables--;
    return n;
}

Node *SQParser::DoWhileStatement() {
    Node *n = Mk(S_DO);
    Lex();
    _loops++; _breakables++;
    n->b = ScopedStatement();
    _loops--; _breakables--;
    // The `while` condition comes after the body, outside the break and continue counters.
    Expect(TK_WHILE);
    Expect('(');
    n->a = CommaExpr();
    Expect(')');
    return n;
}

Node *SQParser::ForStatement() {
    Node *n = Mk(S_FOR);
    // Scope is saved before the init clause, so a `local` declared there is visible in the
    // condition, step and body and popped after the loop. In the node, d is init, a is the
    // condition, c is the step and b is the body; an omitted clause stays null.
    size_t scope = _fs->scope.size();
    Lex();
    Expect('(');
    if (_token == TK_LOCAL) n->d = LocalStatement();
    else if (_token != ';') { Node *e = Mk(S_EXPR); e->a = CommaExpr(); n->d = e; }
    // The op tag marks the init statement as the for loop's init clause.
    if (n->d) n->d->op = ST_FOR_INIT;
    Expect(';');
    if (_token != ';') n->a = CommaExpr();
    Expect(';');
    if (_token != ')') n->c = CommaExpr();
    Expect(')');
    _loops++; _breakables++;
    n->b = ScopedStatement();
    _loops--; _breakables--;
    _fs->scope.resize(scope);
    return n;
}

Node *SQParser::ForeachStatement() {
    Node *n = Mk(S_FOREACH);
    Lex();
    Expect('(');
    // With one name, that name receives the value and the index gets the hidden name "@INDEX@".
    // With two names, the first is the index and the second is the value.
    SQObjectPtr id = Expect(TK_IDENTIFIER), idxname, valname;
    if (_token == ',') {
        idxname = id;
        Lex();
        valname = Expect(TK_IDENTIFIER);
    } else {
        idxname = Str("@INDEX@");
        valname = id;
    }
    Expect(TK_IN);
    // The container expression is parsed before the loop variables are declared, so the same names
    // inside it resolve to outer bindings.
    n->a = Expression();
    Expect(')');
    size_t scope = _fs->scope.size();
    // Declaration order is fixed: the index first, then the value.
    n->decls.push_back(Declare(idxname));
    n->decls.push_back(Declare(valname));
    _loops++; _breakables++;
    n->b = ScopedStatement();
    _loops--; _breakables--;
    _fs->scope.resize(scope);
    return n;
}

// Case expressions go to list and their bodies to list2, matched by position; the default body
// goes to b. Because cases are read only before `default`, a `case` after the default body reaches
// the closing Expect('}') and fails.
Node *SQParser::SwitchStatement() {
    Node *n = Mk(S_SWITCH);
    Lex();
    Expect('(');
    n->a = CommaExpr();
    Expect(')');
    Expect('{');
    // Only _breakables is raised: break may leave a switch, but continue still needs an enclosing
    // loop.
    _breakables++;
    while (_token == TK_CASE) {
        Lex();
        n->list.push_back(Expression());
        Expect(':');
        // Each case body gets its own scope, so locals do not leak into the following case.
        size_t scope = _fs->scope.size();
        Node *body = Mk(S_BLOCK);
        StatementList(body->list);
        _fs->scope.resize(scope);
        n->list2.push_back(body);
    }
    if (_token == TK_DEFAULT) {
        Lex();
        Expect(':');
        size_t scope = _fs->scope.size();
        Node *body = Mk(S_BLOCK);
        StatementList(body->list);
        _fs->scope.resize(scope);
        n->b = body;
    }
    Expect('}');
    _breakables--;
    return n;
}

Node *SQParser::LocalStatement() {
    Node *n = Mk(S_LOCAL);
    Lex();
    // For `local function f(...)`, the function is parsed before f is declared. Inside its own
    // body, f therefore resolves to a constant or a global name rather than this local.
    if (_token == TK_FUNCTION) {
        Lex();
        SQObjectPtr name = Expect(TK_IDENTIFIER);
        Expect('(');
        n->list.push_back(FunctionExp(name, false));
        n->decls.push_back(Declare(name));
        return n;
    }
    for (;;) {
        SQObjectPtr name = Expect(TK_IDENTIFIER);
        Node *init;
        // Each initializer is parsed before its own name is declared, so `local x = x` reads the
        // outer x. Later entries see earlier ones, as in `local a = 1, b = a`.
        if (_token == '=') { Lex(); init = Expression(); }
        else init = Mk(N_LITERAL);   // null
        n->list.push_back(init);
        n->decls.push_back(Declare(name));
        if (_token != ',') break;
        Lex();
    }
    return n;
}

Node *SQParser::FunctionStatement() {
    int line = _tokline;
    Lex();
    SQObjectPtr id = Expect(TK_IDENTIFIER);
    Node *target = Mk(N_NAME, line);
    target->val = id;
    // `function a::b::c()` builds the field chain ((a).b).c. The function takes the last part, c,
    // as its name and is stored by a `<-` new-slot assignment.
    while (_token == TK_DOUBLE_COLON) {
        Lex();
        SQObjectPtr sub = Expect(TK_IDENTIFIER);
        Node *f = Mk(N_FIELD, line);
        f->a = target;
        f->val = sub;
        target = f;
        id = sub;
    }
    Expect('(');
    Node *func = FunctionExp(id, false);
    Node *as = Mk(N_ASSIGN, line);
    as->op = TK_NEWSLOT;
    as->a = target;
    as->b = func;
    Node *s = Mk(S_EXPR, line);
    s->a = as;
    return s;
}

Node *SQParser::ClassStatement() {
    int line = _tokline;
    Lex();
    // The name is parsed as a full prefixed expression and then checked. It must be a global name,
    // or a field or index not taken from `base`; parenthesized targets and locals are rejected.
    Node *target = PrefixedExpr();
    if (target->paren) Error("invalid class name");
    if (target->kind == N_VAR) Error("cannot create a class in a local with the syntax(class <local>)");
    if (!(target->kind == N_NAME || ((target->kind == N_FIELD || target->kind == N_INDEX) && !sqi_node_is_base_deref(target))))
        Error("invalid class name");
    Node *cls = ClassExp();
    Node *as = Mk(N_ASSIGN, line);
    as->op = TK_NEWSLOT;
    as->a = target;
    as->b = cls;
    Node *s = Mk(S_EXPR, line);
    s->a = as;
    return s;
}

Node *SQParser::TryStatement() {
    Node *n = Mk(S_TRY);
    Lex();
    n->a = ScopedStatement();
    Expect(TK_CATCH);
    Expect('(');
    SQObjectPtr id = Expect(TK_IDENTIFIER);
    Expect(')');
    // The catch variable lives in a scope around the catch statement. That statement is parsed
    // with Statement rather than ScopedStatement, so any locals it declares are dropped by the
    // same resize.
    size_t scope = _fs->scope.size();
    n->decls.push_back(Declare(id));
    n->b = Statement();
    _fs->scope.resize(scope);
    return n;
}

SQObjectPtr SQParser::ExpectScalar() {
    SQObjectPtr v;
    switch (_token) {
    case TK_INTEGER: v = SQObjectPtr(_lex._nvalue); break;
    case TK_FLOAT: v = SQObjectPtr(_lex._fvalue); break;
    case TK_STRING_LITERAL: v = Str(_lex._longstr); break;
    case TK_TRUE: v = SQObjectPtr(true); break;
    case TK_FALSE: v = SQObjectPtr(false); break;
    // Only numbers may be negated here. The Lex at the end then consumes the number that follows
    // the minus sign.
    case '-':
        Lex();
        switch (_token) {
        // Negation goes through unsigned arithmetic, so negating the most negative integer wraps
        // instead of overflowing a signed value. For example, 5 becomes 0 - 5 in unsigned, which
        // casts back to -5.
        case TK_INTEGER: v = SQObjectPtr((SQInteger)(0 - (SQUnsignedInteger)_lex._nvalue)); break;
        case TK_FLOAT: v = SQObjectPtr(-_lex._fvalue); break;
        default: Error("scalar expected : integer,float");
        }
        break;
    default: Error("scalar expected : integer,float or string");
    }
    Lex();
    return v;
}

void SQParser::ConstStatement() {
    Lex();
    SQObjectPtr id = Expect(TK_IDENTIFIER);
    Expect('=');
    SQObjectPtr val = ExpectScalar();
    OptionalSemicolon();
    // The constant is stored only when the constants table exists. Identifiers parsed later
    // resolve to the value as a literal.
    if (sq_type(_vm->_ss->_consts) == OT_TABLE) _table(_vm->_ss->_consts)->NewSlot(id, val);
}

void SQParser::EnumStatement() {
    Lex();
    SQObjectPtr id = Expect(TK_IDENTIFIER);
    Expect('{');
    SQObjectPtr table(new SQTable(_vm->_ss, 0));
    // Automatic values count only the members without an explicit value. In `enum E {A, B = 10,
    // C}`, A gets 0 (nval becomes 1), B gets 10, and C gets 1.
    SQInteger nval = 0;
    while (_token != '}') {
        SQObjectPtr key = Expect(TK_IDENTIFIER);
        SQObjectPtr val;
        if (_token == '=') { Lex(); val = ExpectScalar(); }
        else val = SQObjectPtr(nval++);
        _table(table)->NewSlot(key, val);
        // Commas between members are optional.
        if (_token == ',') Lex();
    }
    // The whole member table is stored under the enum's name. The final Lex consumes the '}'.
    if (sq_type(_vm->_ss->_consts) == OT_TABLE) _table(_vm->_ss->_consts)->NewSlot(id, table);
    Lex();
}

// ---- expressions ----------------------------------------------------------------

bool sqi_node_is_base_deref(const Node *n) {
    return (n->kind == N_FIELD || n->kind == N_INDEX) && n->a->kind == N_BASE;
}

static bool is_assignable(const Node *n) {
    // Parenthesizing always blocks assignment: `(a) = 1` is rejected even though `a = 1` is
    // accepted.
    if (n->paren) return false;
    switch (n->kind) {
    case N_VAR: case N_NAME: return true;
    case N_FIELD: case N_INDEX: return !sqi_node_is_base_deref(n);
    default: return false;
    }
}

// A single expression is returned unwrapped. Only a real list such as `a, b, c` becomes an N_COMMA
// node, carrying its first element's line.
Node *SQParser::CommaExpr() {
    Node *e = Expression();
    if (_token != ',') return e;
    Node *n = Mk(N_COMMA, e->line);
    n->list.push_back(e);
    while (_token == ',') {
        Lex();
        n->list.push_back(Expression());
    }
    return n;
}

Node *SQParser::Expression() {
    CheckStack();
    // Assignment and `?:` are handled above the binary levels. Their right-hand sides recurse into
    // Expression, so `a = b = c` groups as `a = (b = c)`.
    Node *e = BinaryExp(1);
    switch (_token) {
    case '=': case TK_NEWSLOT: case TK_MINUSEQ: case TK_PLUSEQ: case TK_MULEQ: case TK_DIVEQ: case TK_MODEQ: {
        int op = (int)_token;
        int line = _tokline;
        // `base` gets its own message before the general assignability check.
        if (!e->paren && e->kind == N_BASE) Error("'base' cannot be modified");
        if (!is_assignable(e)) Error("can't assign expression");
        Lex();
        Node *v = Expression();
        // This check runs only after the right-hand side is parsed, so the error for `local_x <-
        // v` is raised after v has been read.
        if (op == TK_NEWSLOT && e->kind == N_VAR) Error("can't 'create' a local slot");
        Node *n = Mk(N_ASSIGN, line);
        n->op = op;
        n->a = e;
        n->b = v;
        return n;
    }
    case '?': {
        int line = _tokline;
        Lex();
        Node *n = Mk(N_TERNARY, line);
        n->a = e;
        n->b = Expression();
        Expect(':');
        n->c = Expression();
        return n;
    }
    }
    return e;
}

Node *SQParser::Binary(int op, Node *l, Node *r, int line) {
    Node *n = Mk(N_BINARY, line);
    n->op = op;
    n->a = l;
    n->b = r;
    return n;
}

// Binding strength of a binary operator (0: not one), loosest first.
static int binary_precedence(SQInteger tok) {
    switch (tok) {
    case TK_OR: return 1;
    case TK_AND: return 2;
    case '|': return 3;
    case '^': return 4;
    case '&': return 5;
    case TK_EQ: case TK_NE: case TK_3WAYSCMP: return 6;
    case '<': case '>': case TK_LE: case TK_GE: case TK_IN: case TK_INSTANCEOF: return 7;
    case TK_SHIFTL: case TK_SHIFTR: case TK_USHIFTR: return 8;
    case '+': case '-': return 9;
    case '*': case '/': case '%': return 10;
    default: return 0;
    }
}

// Binary operators by precedence climbing: one function for every level, so
// an operand nested in parentheses costs a few frames, not one per level.
// Operators of one level associate to the left and chains are built
// left-deep by the loop (the code generator walks them iteratively), so
// their length costs no recursion.
Node *SQParser::BinaryExp(int minprec) {
    // Trace `a - b - c` with minprec 1. l is a, and '-' has precedence 9, so the right side is
    // BinaryExp(10). That reads b and stops at the second '-' (9 < 10), giving l = a - b. The loop
    // then reads c the same way and yields (a - b) - c.
    Node *l = PrefixedExpr();
    for (;;) {
        int prec = binary_precedence(_token);
        if (prec == 0 || prec < minprec) return l;
        int op = (int)_token, line = _tokline;
        Lex();
        Node *r = BinaryExp(prec + 1);
        // `||` and `&&` get their own node kinds instead of N_BINARY; the rest are built by
        // Binary.
        if (op == TK_OR || op == TK_AND) {
            Node *n = Mk(op == TK_OR ? N_OR : N_AND, line);
            n->a = l;
            n->b = r;
            l = n;
        } else {
            l = Binary(op, l, r, line);
        }
    }
}

Node *SQParser::PrefixedExpr() {
    CheckStack();
    return Postfix(Factor());
}

Node *SQParser::Postfix(Node *n) {
    for (;;) {
        int line = _tokline;
        switch (_token) {
        case '.': {
            Lex();
            SQObjectPtr name = Expect(TK_IDENTIFIER);
            Node *f = Mk(N_FIELD, line);
            f->a = n;
            f->val = name;
            // A null name comes from Expect accepting the `constructor` keyword, so
            // `x.constructor` still names the "constructor" field.
            if (sq_type(f->val) == OT_NULL) f->val = Str("constructor");
            n = f;
            break;
        }
        case '[': {
            // A '[' at the start of a new line is not treated as indexing the expression above.
            if (_lex._prevtoken == '\n') Error("cannot brake deref/or comma needed after [exp]=exp slot declaration");
            Lex();
            Node *f = Mk(N_INDEX, line);
            f->a = n;
            f->b = Expression();
            Expect(']');
            n = f;
            break;
        }
        case TK_PLUSPLUS: case TK_MINUSMINUS: {
            // When a newline precedes `++` or `--`, the operator is left for the next statement,
            // so `a` and `++b` on separate lines are two statements.
            if (IsEndOfStatement()) return n;
            Node *f = Mk(N_INCDEC, line);
            f->op = _token == TK_PLUSPLUS ? 1 : -1;
            // flags[0] records the form: 1 for postfix here, 0 for prefix in Factor.
            f->flags.push_back(1); // postfix
            f->a = n;
            // the operand is checked with the next token read: errors stand after it
            Lex();
            if (!n->paren && n->kind == N_BASE) Error("'base' cannot be modified");
            if (!is_assignable(n)) Error("can't '++' or '--' an expression");
            return f;
        }
        case '(': {
            Node *c = Mk(N_CALL, line);
            c->a = n;
            Lex();
            while (_token != ')') {
                c->list.push_back(Expression());
                if (_token == ',') {
                    Lex();
                    // A trailing comma before ')' is rejected, as in `f(a,)`.
                    if (_token == ')') Error("expression expected, found ')'");
                }
            }
            Lex();
            n = c;
            break;
        }
        default:
            return n;
        }
    }
}

Node *SQParser::IdentifierExpr(const SQObjectPtr &id) {
    // Names resolve in this order: locals of this or any enclosing function, then constants, then
    // a global name. A local therefore shadows a constant of the same name.
    if (Decl *d = Lookup(id, _fs)) {
        Node *n = Mk(N_VAR);
        n->decl = d;
        n->val = id;
        return n;
    }
    SQObjectPtr cval;
    if (sq_type(_vm->_ss->_consts) == OT_TABLE && _table(_vm->_ss->_consts)->Get(id, cval)) {
        // An enum constant must be followed by `.member`, and the member's value becomes the
        // literal. With the earlier example, `E.C` yields 1, and an unknown member is an error.
        if (sq_type(cval) == OT_TABLE) {
            Expect('.');
            SQObjectPtr member = Expect(TK_IDENTIFIER);
            if (sq_type(member) == OT_NULL) member = Str("constructor");
            SQObjectPtr v;
            if (!_table(cval)->Get(member, v))
                Error(sqi_format("invalid constant [%s.%s]", _stringval(id), _stringval(member)));
            cval = v;
        }
        Node *n = Mk(N_LITERAL);
        n->val = cval;
        return n;
    }
    Node *n = Mk(N_NAME);
    n->val = id;
    return n;
}

Node *SQParser::Unary(int op) {
    int line = _tokline;
    Lex();
    Node *n = Mk(N_UNARY, line);
    n->op = op;
    // The operand is a prefixed expression, so unary operators bind tighter than every binary
    // operator: `-a * b` is (-a) * b.
    n->a = PrefixedExpr();
    return n;
}

Node *SQParser::Factor() {
    int line = _tokline;
    switch (_token) {
    case TK_STRING_LITERAL: { Node *n = Mk(N_LITERAL); n->val = Str(_lex._longstr); Lex(); return n; }
    case TK_INTEGER: { Node *n = Mk(N_LITERAL); n->val = SQObjectPtr(_lex._nvalue); Lex(); return n; }
    case TK_FLOAT: { Node *n = Mk(N_LITERAL); n->val = SQObjectPtr(_lex._fvalue); Lex(); return n; }
    case TK_TRUE: case TK_FALSE: { Node *n = Mk(N_LITERAL); n->val = SQObjectPtr(_token == TK_TRUE); Lex(); return n; }
    case TK_NULL: { Node *n = Mk(N_LITERAL); Lex(); return n; }
    case TK___LINE__: { Node *n = Mk(N_LITERAL); n->val = SQObjectPtr((SQInteger)_lex._currentline); Lex(); return n; }
    case TK___FILE__: { Node *n = Mk(N_LITERAL); n->val = _sourcename; Lex(); return n; }
    case TK_BASE: { Lex(); return Mk(N_BASE, line); }
    case TK_IDENTIFIER: case TK_CONSTRUCTOR: case TK_THIS: {
        // `this` and `constructor` are turned into names and resolved like identifiers, so `this`
        // finds the parameter every function declares first.
        SQObjectPtr id = _token == TK_IDENTIFIER ? Str(_lex._longstr) : Str(_token == TK_THIS ? "this" : "constructor");
        Lex();
        return IdentifierExpr(id);
    }
    // `::x` reads field x of the root table.
    case TK_DOUBLE_COLON: {
        Lex();
        Node *root = Mk(N_ROOT, line);
        Node *f = Mk(N_FIELD, line);
        f->a = root;
        f->val = Expect(TK_IDENTIFIER);
        if (sq_type(f->val) == OT_NULL) f->val = Str("constructor");
        return f;
    }
    case '[': {
        Node *n = Mk(N_ARRAY, line);
        Lex();
        while (_token != ']') {
            n->list.push_back(Expression());
            // The separator is consumed only if present, so a trailing comma before ']' is
            // accepted.
            if (_token == ',') Lex();
        }
        Lex();
        return n;
    }
    case '{': {
        Node *n = Mk(N_TABLE, line);
        Lex();
        return TableOrClassBody(n, ',', '}', false);
    }
    case TK_FUNCTION: {
        Lex();
        Expect('(');
        return FunctionExp(SQObjectPtr(), false);
    }
    case '@': {
        Lex();
        Expect('(');
        return FunctionExp(SQObjectPtr(), true);
    }
    case TK_CLASS: {
        Lex();
        return ClassExp();
    }
    case '-':
        Lex();
        // Negative number literals are folded into the literal with the same wrapping negation as
        // ExpectScalar. Anything else becomes an OP_NEG node over a prefixed expression.
        if (_token == TK_INTEGER) {
            Node *n = Mk(N_LITERAL, line);
            n->val = SQObjectPtr((SQInteger)(0 - (SQUnsignedInteger)_lex._nvalue));
            Lex();
            return n;
        }
        if (_token == TK_FLOAT) {
            Node *n = Mk(N_LITERAL, line);
            n->val = SQObjectPtr(-_lex._fvalue);
            Lex();
            return n;
        }
        {
            Node *n = Mk(N_UNARY, line);
            n->op = OP_NEG;
            n->a = PrefixedExpr();
            return n;
        }
    case '!': return Unary(OP_NOT);
    case '~':
        Lex();
        if (_token == TK_INTEGER) {
            Node *n = Mk(N_LITERAL, line);
            // `~` applied directly to an integer literal is folded into its complement.
            n->val = SQObjectPtr(~_lex._nvalue);
            Lex();
            return n;
        }
        {
            Node *n = Mk(N_UNARY, line);
            n->op = OP_BNOT;
            n->a = PrefixedExpr();
            return n;
        }
    case TK_TYPEOF: return Unary(OP_TYPEOF);
    case TK_RESUME: return Unary(OP_RESUME);
    case TK_CLONE: return Unary(OP_CLONE);
    case TK_DELETE: {
        Lex();
        // Only global names and non-base fields or indexes can be deleted. Parenthesized
        // expressions and locals are rejected with their own messages.
        Node *t = PrefixedExpr();
        if (t->paren) Error("can't delete an expression");
        if (t->kind == N_VAR) Error("cannot delete an (outer) local");
        if (!(t->kind == N_NAME || ((t->kind == N_FIELD || t->kind == N_INDEX) && !sqi_node_is_base_deref(t))))
            Error("can't delete an expression");
        Node *n = Mk(N_DELETE, line);
        n->a = t;
        return n;
    }
    case TK_PLUSPLUS: case TK_MINUSMINUS: {
        int delta = _token == TK_PLUSPLUS ? 1 : -1;
        Lex();
        Node *t = PrefixedExpr();
        if (!t->paren && t->kind == N_BASE) Error("'base' cannot be modified");
        if (!is_assignable(t)) Error("can't '++' or '--' an expression");
        Node *n = Mk(N_INCDEC, line);
        n->op = delta;
        n->flags.push_back(0);
        n->a = t;
        return n;
    }
    case '(': {
        Lex();
        Node *e = CommaExpr();
        Expect(')');
        // The flag is set on the inner node itself. It is what makes `(a) = 1`, `delete (a.b)` and
        // `class (A)` fail, while `(a, b)` still yields a comma node.
        e->paren = true;
        return e;
    }
    default:
        Error("expression expected");
    }
}

// A key node is made once its name is read: running out of registers for it
// is reported there, where the reference compiler loads it.
Node *SQParser::TableOrClassBody(Node *n, SQInteger separator, SQInteger terminator, bool isclass) {
    // One routine serves table literals (',' and '}'), attribute blocks (',' and the attribute
    // close token) and class bodies (';' and '}'). Entries go into parallel lists: key in list,
    // value in list2, attributes or null in list3, and the static flag in flags.
    while (_token != terminator) {
        Node *attrs = nullptr;
        int isstatic = 0;
        if (isclass) {
            if (_token == TK_ATTR_OPEN) {
                int line = _tokline;
                Lex();
                // An attribute block before a class member is itself parsed as a table body.
                attrs = TableOrClassBody(Mk(N_TABLE, line), ',', TK_ATTR_CLOSE, false);
            }
            if (_token == TK_STATIC) { isstatic = 1; Lex(); }
        }
        Node *key = nullptr, *val = nullptr;
        int line = _tokline;
        switch (_token) {
        case TK_FUNCTION: case TK_CONSTRUCTOR: {
            SQInteger tk = _token;
            Lex();
            SQObjectPtr id = tk == TK_FUNCTION ? Expect(TK_IDENTIFIER) : Str("constructor");
            if (sq_type(id) == OT_NULL) id = Str("constructor");
            Expect('(');
            key = Mk(N_LITERAL, line);
            key->val = id;
            val = FunctionExp(id, false);
            break;
        }
        // A computed key takes the form `[expr] = value`.
        case '[':
            Lex();
            key = CommaExpr();
            Expect(']');
            Expect('=');
            val = Expression();
            break;
        case TK_STRING_LITERAL:
            // The `"key": value` form is accepted only in comma-separated bodies. In a class body
            // the string falls through to Expect(TK_IDENTIFIER), which rejects it.
            if (separator == ',') {
                SQObjectPtr name = Expect(TK_STRING_LITERAL);
                key = Mk(N_LITERAL, line);
                key->val = name;
                Expect(':');
                val = Expression();
                break;
            }
            // fall through
        default: {
            SQObjectPtr name = Expect(TK_IDENTIFIER);
            key = Mk(N_LITERAL, line);
            key->val = name;
            if (sq_type(key->val) == OT_NULL) key->val = Str("constructor");
            Expect('=');
            val = Expression();
        }
        }
        // The separator is optional between entries. The Lex after the loop consumes the
        // terminator.
        if (_token == separator) Lex();
        n->list.push_back(key);
        n->list2.push_back(val);
        n->list3.push_back(attrs);
        n->flags.push_back(isstatic);
    }
    Lex();
    return n;
}

Node *SQParser::ClassExp() {
    // a holds the `extends` expression and b the class attributes. Members are read into this same
    // node through the class-body mode of TableOrClassBody.
    Node *n = Mk(N_CLASS);
    if (_token == TK_EXTENDS) {
        Lex();
        n->a = Expression();
    }
    if (_token == TK_ATTR_OPEN) {
        int line = _tokline;
        Lex();
        n->b = TableOrClassBody(Mk(N_TABLE, line), ',', TK_ATTR_CLOSE, false);
    }
    Expect('{');
    return TableOrClassBody(n, ';', '}', true);
}

// Called with the '(' already consumed.
Node *SQParser::FunctionExp(const SQObjectPtr &name, bool lambda) {
    Node *n = Mk(N_FUNC);
    _funcs.emplace_back(new PFunc());
    PFunc *f = _funcs.back().get();
    f->parent = _fs;
    f->name = name;
    f->line = _tokline;
    n->func = f;
    PFunc *outer = _fs;
    // Parameters belong to the new function; defaults are parsed in the outer one.
    std::vector<SQObjectPtr> names;
    names.push_back(Str("this"));
    // Once a parameter has a default, every later one needs one: in `(a, b = 1, c)` the error
    // comes at c. `...` must come last and cannot follow defaults.
    while (_token != ')') {
        if (_token == TK_VARPARAMS) {
            if (!f->defaults.empty()) Error("function with default parameters cannot have variable number of parameters");
            names.push_back(Str("vargv"));
            f->varargs = true;
            Lex();
            if (_token != ')') Error("expected ')'");
            break;
        }
        names.push_back(Expect(TK_IDENTIFIER));
        if (_token == '=') {
            Lex();
            f->defaults.push_back(Expression());
        } else if (!f->defaults.empty()) {
            Error("expected '='");
        }
        if (_token == ',') Lex();
        else if (_token != ')') Error("expected ')' or ','");
    }
    Expect(')');
    // Loop counters are cleared for the body, so a `break` inside a function cannot refer to a
    // loop around the function. They are restored afterwards.
    int saveloops = _loops, savebreak = _breakables;
    _loops = _breakables = 0;
    _fs = f;
    // Parameters are declared only after switching _fs, so they land in the new function's scope
    // in the order `this`, the named parameters, then `vargv`.
    for (auto &nm : names) f->params.push_back(Declare(nm));
    // A lambda `@(x) x * 2` has a single expression as its body, wrapped in a return node.
    if (lambda) {
        Node *r = Mk(S_RETURN);
        r->a = Expression();
        f->body = r;
    } else {
        f->body = Statement();
    }
    // the line of the last token read, unless a newline followed it
    f->endline = (int)(_lex._prevtoken == '\n' ? _lex._lasttokenline : _lex._currentline);
    // Restoring the outer function lets parsing continue in the enclosing scope after the nested
    // function.
    _fs = outer;
    _loops = saveloops;
    _breakables = savebreak;
    return n;
}
