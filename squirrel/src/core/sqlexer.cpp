// Lexer of the Squirrel language (8-bit characters).
#include "sqlexer.h"
#include "sqctext.h"

// Value _currdata holds at end of input. Next turns a negative reader result into it, and a NUL
// byte read from the source compares equal to it as well.
#define CUR_EOB 0

// Keyword spellings with their tokens. ReadID matches an identifier against this table case by
// case, and Tok2Str searches it in reverse to print a keyword token.
static const struct { const char *name; SQInteger tok; } k_keywords[] = {
    {"while", TK_WHILE}, {"do", TK_DO}, {"if", TK_IF}, {"else", TK_ELSE}, {"break", TK_BREAK},
    {"continue", TK_CONTINUE}, {"return", TK_RETURN}, {"null", TK_NULL}, {"function", TK_FUNCTION},
    {"local", TK_LOCAL}, {"for", TK_FOR}, {"foreach", TK_FOREACH}, {"in", TK_IN}, {"typeof", TK_TYPEOF},
    {"base", TK_BASE}, {"delete", TK_DELETE}, {"try", TK_TRY}, {"catch", TK_CATCH}, {"throw", TK_THROW},
    {"clone", TK_CLONE}, {"yield", TK_YIELD}, {"resume", TK_RESUME}, {"switch", TK_SWITCH},
    {"case", TK_CASE}, {"default", TK_DEFAULT}, {"this", TK_THIS}, {"class", TK_CLASS},
    {"extends", TK_EXTENDS}, {"constructor", TK_CONSTRUCTOR}, {"instanceof", TK_INSTANCEOF},
    {"true", TK_TRUE}, {"false", TK_FALSE}, {"static", TK_STATIC}, {"enum", TK_ENUM},
    {"const", TK_CONST}, {"__LINE__", TK___LINE__}, {"__FILE__", TK___FILE__},
};

// Start must run before the first Lex so that _currdata holds the first character.
SQLexer::SQLexer(SQLEXREADFUNC rg, SQUserPointer up) : _readf(rg), _up(up) {}

// The first look-ahead read does not count: on line 1 the column is the
// position of the current token's last character, on later lines (where a
// newline resets it to 1) the position after it.
void SQLexer::Start() { Next(); _currentcolumn = 0; }

// Every call advances the column, newlines included; LexToken resets the column to 1 after
// consuming a newline.
void SQLexer::Next() {
    SQInteger t = _readf(_up);
    if (t > MAX_CHAR) Error("Invalid character");
    if (t < 0) t = 0;   // a reader reporting failure ends the input
    _currdata = t;
    _currentcolumn++;
}

// Looks up keywords first, then the four value-carrying token classes; operators and
// single-character tokens, e.g. TK_EQ or ';', give nullptr.
const char *SQLexer::Tok2Str(SQInteger tok) {
    for (auto &k : k_keywords) if (k.tok == tok) return k.name;
    switch (tok) {
    case TK_IDENTIFIER: return "IDENTIFIER";
    case TK_STRING_LITERAL: return "STRING_LITERAL";
    case TK_INTEGER: return "INTEGER";
    case TK_FLOAT: return "FLOAT";
    }
    return nullptr;
}

void SQLexer::LexBlockComment() {
    for (;;) {
        switch (_currdata) {
        case '*': Next(); if (_currdata == '/') { Next(); return; } continue;
        case '\n': _currentline++; Next(); continue;
        case CUR_EOB: Error("missing \"*/\" in comment");
        default: Next();
        }
    }
}

// Stops on the newline without consuming it, so LexToken's newline case still counts the line and
// records '\n' as the previous token.
void SQLexer::LexLineComment() {
    do { Next(); } while (_currdata != '\n' && _currdata != CUR_EOB);
}

// _lasttokenline is read before whitespace is skipped, so it is the line on which the previous
// token ended. Because LexToken sets _curtoken to '\n' at each line break, input "a<newline>b"
// leaves _prevtoken as '\n' when b is returned, letting the parser see that a line break came
// before b.
SQInteger SQLexer::Lex() {
    _lasttokenline = _currentline;
    SQInteger t = LexToken();
    _prevtoken = _curtoken;
    _curtoken = t;
    return t;
}

SQInteger SQLexer::LexToken() {
    for (;;) {
        switch (_currdata) {
        case '\t': case '\r': case ' ': Next(); continue;
        // Records the newline as a pseudo-token in _prevtoken/_curtoken without returning it.
        case '\n':
            _currentline++;
            _prevtoken = _curtoken;
            _curtoken = '\n';
            Next();
            _currentcolumn = 1;
            continue;
        case '#': LexLineComment(); continue;
        // After '/', a following '*' or '/' starts a comment and scanning resumes; "/=" and "/>"
        // are operators.
        case '/':
            Next();
            switch (_currdata) {
            case '*': Next(); LexBlockComment(); continue;
            case '/': LexLineComment(); continue;
            case '=': Next(); return TK_DIVEQ;
            case '>': Next(); return TK_ATTR_CLOSE;
            default: return '/';
            }
        case '=':
            Next();
            if (_currdata != '=') return '=';
            Next(); return TK_EQ;
        // "<=>" is tried only after "<=" has matched, so "<=" followed by any other character
        // stays TK_LE.
        case '<':
            Next();
            switch (_currdata) {
            case '=': Next(); if (_currdata == '>') { Next(); return TK_3WAYSCMP; } return TK_LE;
            case '-': Next(); return TK_NEWSLOT;
            case '<': Next(); return TK_SHIFTL;
            case '/': Next(); return TK_ATTR_OPEN;
            }
            return '<';
        // ">>>" is checked after ">>", and neither has an assignment form here.
        case '>':
            Next();
            if (_currdata == '=') { Next(); return TK_GE; }
            if (_currdata == '>') {
                Next();
                if (_currdata == '>') { Next(); return TK_USHIFTR; }
                return TK_SHIFTR;
            }
            return '>';
        case '!':
            Next();
            if (_currdata != '=') return '!';
            Next(); return TK_NE;
        // '@' starts a verbatim string only when directly followed by '"'; otherwise it is
        // returned as a lone '@'.
        case '@': {
            Next();
            if (_currdata != '"') return '@';
            return ReadString('"', true);
        }
        // The opening quote character becomes the delimiter, so single and double quotes each end
        // only their own kind of literal.
        case '"': case '\'':
            return ReadString(_currdata, false);
        // Single-character tokens are returned as their own character code.
        case '{': case '}': case '(': case ')': case '[': case ']':
        case ';': case ',': case '?': case '^': case '~': {
            SQInteger r = _currdata;
            Next();
            return r;
        }
        // One or three dots form a token; exactly two is an error.
        case '.':
            Next();
            if (_currdata != '.') return '.';
            Next();
            if (_currdata != '.') Error("invalid token '..'");
            Next();
            return TK_VARPARAMS;
        case '&':
            Next();
            if (_currdata != '&') return '&';
            Next(); return TK_AND;
        case '|':
            Next();
            if (_currdata != '|') return '|';
            Next(); return TK_OR;
        case ':':
            Next();
            if (_currdata != ':') return ':';
            Next(); return TK_DOUBLE_COLON;
        case '*':
            Next();
            if (_currdata == '=') { Next(); return TK_MULEQ; }
            return '*';
        case '%':
            Next();
            if (_currdata == '=') { Next(); return TK_MODEQ; }
            return '%';
        case '-':
            Next();
            if (_currdata == '=') { Next(); return TK_MINUSEQ; }
            if (_currdata == '-') { Next(); return TK_MINUSMINUS; }
            return '-';
        case '+':
            Next();
            if (_currdata == '=') { Next(); return TK_PLUSEQ; }
            if (_currdata == '+') { Next(); return TK_PLUSPLUS; }
            return '+';
        // End of input yields token 0.
        case CUR_EOB:
            return 0;
        // A leading '.' has already been taken above, so ".5" lexes as '.' then 5. Other printable
        // bytes, e.g. '$', come back as single-character tokens.
        default: {
            unsigned char c = (unsigned char)_currdata;
            if (sqi_c_isdigit(c)) return ReadNumber();
            if (sqi_c_isalpha(c) || c == '_') return ReadID();
            if (sqi_c_iscntrl(c)) Error("unexpected character(control)");
            Next();
            return c;
        }
        }
    }
}

// Collects the whole identifier before comparing it, so "whilex" stays an identifier and "While"
// is not a keyword; the text stays in _longstr.
SQInteger SQLexer::ReadID() {
    _longstr.clear();
    do {
        _longstr.push_back((char)_currdata);
        Next();
    } while (sqi_c_isalnum((unsigned char)_currdata) || _currdata == '_');
    for (auto &k : k_keywords)
        if (_longstr == k.name) return k.tok;
    return TK_IDENTIFIER;
}

// Encodes one code point as UTF-8 into _longstr, e.g. 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 =
// 0xA9. Values of 0x110000 and above append nothing.
void SQLexer::AddUtf8(SQUnsignedInteger ch) {
    if (ch < 0x80) { _longstr.push_back((char)ch); }
    else if (ch < 0x800) {
        _longstr.push_back((char)(0xC0 | (ch >> 6)));
        _longstr.push_back((char)(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        _longstr.push_back((char)(0xE0 | (ch >> 12)));
        _longstr.push_back((char)(0x80 | ((ch >> 6) & 0x3F)));
        _longstr.push_back((char)(0x80 | (ch & 0x3F)));
    } else if (ch < 0x110000) {
        _longstr.push_back((char)(0xF0 | (ch >> 18)));
        _longstr.push_back((char)(0x80 | ((ch >> 12) & 0x3F)));
        _longstr.push_back((char)(0x80 | ((ch >> 6) & 0x3F)));
        _longstr.push_back((char)(0x80 | (ch & 0x3F)));
    }
}

// Called with _currdata on the opening delimiter. "" yields an empty string, because the inner
// loop ends at once on the closing quote.
SQInteger SQLexer::ReadString(SQInteger ndelim, bool verbatim) {
    _longstr.clear();
    Next();
    if (_currdata == CUR_EOB) Error("error parsing the string");
    for (;;) {
        while (_currdata != ndelim) {
            switch (_currdata) {
            case CUR_EOB: Error("unfinished string");
            // Only verbatim strings may span lines; the line counter still advances for them.
            case '\n':
                if (!verbatim) Error("newline in a constant");
                _longstr.push_back('\n');
                Next();
                _currentline++;
                break;
            case '\\':
                // In verbatim strings the backslash is an ordinary character.
                if (verbatim) { _longstr.push_back('\\'); Next(); break; }
                Next();
                switch (_currdata) {
                case 'x': case 'u': case 'U': {
                    int maxdigits = _currdata == 'x' ? 2 : _currdata == 'u' ? 4 : 8;
                    bool isx = _currdata == 'x';
                    Next();
                    if (!sqi_c_isxdigit((unsigned char)_currdata)) Error("hexadecimal number expected");
                    SQUnsignedInteger v = 0;
                    for (int n = 0; n < maxdigits && sqi_c_isxdigit((unsigned char)_currdata); n++) {
                        v = v * 16 + (SQUnsignedInteger)sqi_c_xdigit_value((int)_currdata);
                        Next();
                    }
                    if (isx) _longstr.push_back((char)v); else AddUtf8(v);
                    break;
                }
                case 't': _longstr.push_back('\t'); Next(); break;
                case 'a': _longstr.push_back('\a'); Next(); break;
                case 'b': _longstr.push_back('\b'); Next(); break;
                case 'n': _longstr.push_back('\n'); Next(); break;
                case 'r': _longstr.push_back('\r'); Next(); break;
                case 'v': _longstr.push_back('\v'); Next(); break;
                case 'f': _longstr.push_back('\f'); Next(); break;
                case '0': _longstr.push_back('\0'); Next(); break;
                case '\\': _longstr.push_back('\\'); Next(); break;
                case '"': _longstr.push_back('"'); Next(); break;
                case '\'': _longstr.push_back('\''); Next(); break;
                default: Error("unrecognised escaper char");
                }
                break;
            default:
                _longstr.push_back((char)_currdata);
                Next();
            }
        }
        // Steps past the closing delimiter; in a verbatim string a doubled quote is an embedded
        // quote and scanning resumes, so @"a""b" yields a"b.
        Next();
        if (verbatim && _currdata == '"') { _longstr.push_back('"'); Next(); continue; }
        break;
    }
    // A single-quoted literal is a character constant of exactly one byte, returned as an integer
    // through signed char: 'A' gives 65 and '\xFF' gives -1.
    if (ndelim == '\'') {
        if (_longstr.empty()) Error("empty constant");
        if (_longstr.size() > 1) Error("constant too long");
        _nvalue = (signed char)_longstr[0];
        return TK_INTEGER;
    }
    return TK_STRING_LITERAL;
}

// Reads three forms: hex after "0x"/"0X", octal after a leading 0 followed by 0 to 7, and decimal
// or float otherwise.
SQInteger SQLexer::ReadNumber() {
    _longstr.clear();
    SQInteger firstchar = _currdata;
    Next();
    // Digits are accumulated in an unsigned value; more than 16 digits is an error.
    if (firstchar == '0' && sqi_c_toupper((int)_currdata) == 'X') {
        Next();
        SQUnsignedInteger v = 0;
        int n = 0;
        while (sqi_c_isxdigit((unsigned char)_currdata)) {
            v = v * 16 + (SQUnsignedInteger)sqi_c_xdigit_value((int)_currdata);
            n++;
            Next();
        }
        // counted once all digits are read: the error stands after the last
        if (n > 16) Error("too many digits for an Hex number");
        _nvalue = (SQInteger)v;
        return TK_INTEGER;
    }
    // "017" gives 1*8+7 = 15. "018" stops at '8' and fails as an invalid octal. "09" skips this
    // branch, because '9' is not 0 to 7, and lexes as decimal 9.
    if (firstchar == '0' && _currdata >= '0' && _currdata <= '7') {
        SQUnsignedInteger v = 0;
        while (_currdata >= '0' && _currdata <= '7') { v = v * 8 + (SQUnsignedInteger)(_currdata - '0'); Next(); }
        if (sqi_c_isdigit((unsigned char)_currdata)) Error("invalid octal number");
        _nvalue = (SQInteger)v;
        return TK_INTEGER;
    }
    // Digits, dots and exponents are gathered into _longstr, and any '.' or 'e'/'E' makes the
    // literal a float. After 'e' an optional sign must be followed by a digit, which the push
    // below then appends.
    bool isfloat = false;
    _longstr.push_back((char)firstchar);
    while (_currdata == '.' || sqi_c_isdigit((unsigned char)_currdata) || _currdata == 'e' || _currdata == 'E') {
        if (_currdata == '.') isfloat = true;
        if (_currdata == 'e' || _currdata == 'E') {
            isfloat = true;
            _longstr.push_back((char)_currdata);
            Next();
            if (_currdata == '+' || _currdata == '-') { _longstr.push_back((char)_currdata); Next(); }
            if (!sqi_c_isdigit((unsigned char)_currdata)) Error("exponent expected");
        }
        _longstr.push_back((char)_currdata);
        Next();
    }
    if (isfloat) {
        const char *end = nullptr;
        // The collected text is converted with sqi_c_strtod.
        _fvalue = (SQFloat)sqi_c_strtod(_longstr.c_str(), &end);
        return TK_FLOAT;
    }
    // Decimal integers are built digit by digit in unsigned arithmetic: "123" goes 1, then 12,
    // then 123.
    SQUnsignedInteger v = 0;
    for (char c : _longstr) v = v * 10 + (SQUnsignedInteger)(c - '0');
    _nvalue = (SQInteger)v;
    return TK_INTEGER;
}
