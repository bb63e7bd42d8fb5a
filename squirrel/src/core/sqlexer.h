// Lexer: turns the characters of a read callback into tokens.
#ifndef SQLEXER_H
#define SQLEXER_H

#include "sqobject.h"
#include <string>

// Token codes returned by Lex. TK_EOF is 0 and the named tokens start at 258, above every byte
// value; each later enumerator counts up by one from TK_IDENTIFIER.
enum SQToken {
    TK_EOF = 0,
    TK_IDENTIFIER = 258, TK_STRING_LITERAL, TK_INTEGER, TK_FLOAT,
    TK_BASE, TK_DELETE, TK_EQ, TK_NE, TK_LE, TK_GE, TK_SWITCH, TK_ARROW,
    TK_AND, TK_OR, TK_IF, TK_ELSE, TK_WHILE, TK_BREAK, TK_FOR, TK_DO, TK_NULL,
    TK_FOREACH, TK_IN, TK_NEWSLOT, TK_MODULO, TK_LOCAL, TK_CLONE, TK_FUNCTION,
    TK_RETURN, TK_TYPEOF, TK_UMINUS, TK_PLUSEQ, TK_MINUSEQ, TK_CONTINUE, TK_YIELD,
    TK_TRY, TK_CATCH, TK_THROW, TK_SHIFTL, TK_SHIFTR, TK_RESUME, TK_DOUBLE_COLON,
    TK_CASE, TK_DEFAULT, TK_THIS, TK_PLUSPLUS, TK_MINUSMINUS, TK_3WAYSCMP, TK_USHIFTR,
    TK_CLASS, TK_EXTENDS, TK_CONSTRUCTOR, TK_INSTANCEOF, TK_VARPARAMS, TK___LINE__,
    TK___FILE__, TK_TRUE, TK_FALSE, TK_MULEQ, TK_DIVEQ, TK_MODEQ, TK_ATTR_OPEN,
    TK_ATTR_CLOSE, TK_STATIC, TK_ENUM, TK_CONST
};

// Compile errors travel as this exception; the message is the raised text.
struct SQCompileError { std::string msg; };

// Pulls characters through _readf and keeps the position and value of the token most recently
// lexed.
struct SQLexer {
    SQLEXREADFUNC _readf;
    SQUserPointer _up;
    SQInteger _currdata = 0;
    SQInteger _currentline = 1, _currentcolumn = 0;
    SQInteger _lasttokenline = 1;
    // Both start at -1, which matches no token code, so nothing counts as already seen before the
    // first Lex.
    SQInteger _prevtoken = -1, _curtoken = -1;
    std::string _longstr;
    SQInteger _nvalue = 0;
    SQFloat _fvalue = 0;

    SQLexer(SQLEXREADFUNC rg, SQUserPointer up);
    void Start();
    SQInteger Lex();
    static const char *Tok2Str(SQInteger tok);
    // Never returns: it throws SQCompileError with msg, so callers need no return or cleanup after
    // the call.
    [[noreturn]] void Error(const std::string &msg) { throw SQCompileError{msg}; }
private:
    void Next();
    SQInteger LexToken();
    SQInteger ReadString(SQInteger ndelim, bool verbatim);
    SQInteger ReadNumber();
    SQInteger ReadID();
    void LexBlockComment();
    void LexLineComment();
    void AddUtf8(SQUnsignedInteger ch);
};

#endif
