// Syntax tree built by the parser and consumed by the code generator.
// Names are resolved while parsing: a variable refers to its declaration.
#ifndef SQPARSER_H
#define SQPARSER_H

#include "sqobject.h"
#include "sqlexer.h"
#include "sqnativestack.h"
#include <memory>

struct SQVM;
struct PFunc;

struct Decl {
    SQObjectPtr name;
    PFunc *func = nullptr;
    int reg = -1;
};

enum NodeKind {
    // expressions
    N_LITERAL, N_VAR, N_NAME, N_BASE, N_ROOT, N_FIELD, N_INDEX, N_CALL, N_UNARY,
    N_DELETE, N_INCDEC, N_BINARY, N_AND, N_OR, N_TERNARY, N_ASSIGN, N_COMMA,
    N_ARRAY, N_TABLE, N_CLASS, N_FUNC,
    // statements
    S_BLOCK, S_EXPR, S_LOCAL, S_IF, S_WHILE, S_DO, S_FOR, S_FOREACH, S_SWITCH,
    S_BREAK, S_CONTINUE, S_RETURN, S_YIELD, S_TRY, S_THROW, S_EMPTY
};

// `op` of a statement node: a block written in braces, and a for loop's
// initialiser (part of the loop's header, not a statement of its own).
enum { ST_BRACED = 1, ST_FOR_INIT = 2 };

struct Node {
    int kind;
    int line;
    int op = 0;                 // operator token / opcode detail
    bool paren = false;         // written in parentheses: a plain value, neither
                                // an assignment target nor a method's object
    int lexline = 0, lexcol = 0;   // where the lexer stood when the node was made:
                                   // errors found while generating it are reported there
    Node *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    std::vector<Node *> list, list2, list3;
    std::vector<Decl *> decls;
    std::vector<int> flags;
    SQObjectPtr val;            // literal value or name
    Decl *decl = nullptr;
    PFunc *func = nullptr;
};

struct PFunc {
    PFunc *parent = nullptr;
    std::vector<Decl *> params;
    std::vector<Node *> defaults;   // evaluated in the parent when the closure is made
    std::vector<Decl *> scope;      // declarations visible now (parse time)
    bool varargs = false, generator = false, ismain = false;
    Node *body = nullptr;
    SQObjectPtr name;
    int line = 0;
    int endline = 0;    // where the implicit return stands: the closing brace's line
};

struct SQParser {
    SQVM *_vm;
    SQLexer _lex;
    SQInteger _token = 0;
    int _tokline = 1;
    SQObjectPtr _sourcename;
    PFunc *_fs = nullptr;
    SQNativeStackGuard _stack;
    int _loops = 0, _breakables = 0;     // per function, saved on function entry
    std::vector<std::unique_ptr<Node>> _nodes;
    std::vector<std::unique_ptr<Decl>> _decls;
    std::vector<std::unique_ptr<PFunc>> _funcs;

    SQParser(SQVM *v, SQLEXREADFUNC rg, SQUserPointer up, const SQObjectPtr &src) : _vm(v), _lex(rg, up), _sourcename(src) {}
    PFunc *ParseMain();

private:
    [[noreturn]] void Error(const std::string &m) { _lex.Error(m); }
    void Lex();
    SQObjectPtr Expect(SQInteger tok);
    bool IsEndOfStatement();
    void OptionalSemicolon();
    Node *Mk(int kind, int line = -1);
    Decl *Declare(const SQObjectPtr &name);
    Decl *Lookup(const SQObjectPtr &name, PFunc *f);
    SQObjectPtr Str(const std::string &s);
    SQObjectPtr Str(const char *s);
    void CheckStack() { if (_stack.Exhausted()) Error("too many nested expressions or statements"); }

    Node *Statement();
    void StatementList(std::vector<Node *> &out);
    Node *Block();
    Node *ScopedStatement();
    Node *IfStatement();
    Node *WhileStatement();
    Node *DoWhileStatement();
    Node *ForStatement();
    Node *ForeachStatement();
    Node *SwitchStatement();
    Node *LocalStatement();
    Node *FunctionStatement();
    Node *ClassStatement();
    Node *TryStatement();
    void ConstStatement();
    void EnumStatement();
    SQObjectPtr ExpectScalar();

    Node *CommaExpr();
    Node *Expression();
    Node *BinaryExp(int minprec);
    Node *PrefixedExpr();
    Node *Factor();
    Node *Postfix(Node *n);
    Node *IdentifierExpr(const SQObjectPtr &id);
    Node *TableOrClassBody(Node *n, SQInteger separator, SQInteger terminator, bool isclass);
    Node *ClassExp();
    Node *FunctionExp(const SQObjectPtr &name, bool lambda);
    Node *Binary(int op, Node *l, Node *r, int line);
    Node *Unary(int op);
};

// Kinds of expression for assignment checks.
bool sqi_node_is_base_deref(const Node *n);

#endif
