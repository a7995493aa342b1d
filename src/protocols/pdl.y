/* Grammar of the protocol definition language: an LALR(1) parse without error recovery. */
%code requires {
#include <cstdint>
struct PdlParse;
struct Symbol;
struct ProtocolNode;
typedef void* yyscan_t;
struct PdlPair {
    uint32_t first;
    uint32_t second;
};
}

%code {
#include "protocols/pdl_grammar.h"

// The state stack starts with room for 200 entries and doubles up to 10000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

int pdllex(PDLSTYPE* value, PDLLTYPE* location, yyscan_t scanner);

namespace {
// Syntax errors stop the parse and are not reported.
void pdlerror(PDLLTYPE*, yyscan_t, PdlParse*, const char*) {}
} // namespace
}

%define api.prefix {pdl}
%define api.pure full
%locations
%lex-param {yyscan_t scanner}
%parse-param {yyscan_t scanner} {PdlParse* parse}

%union {
    Symbol* symbol;
    const char* text;
    uint32_t number;
    PdlPair pair;
    ProtocolNode* node;
}

%token BYTE "byte" LWORD "lword" MASK "mask" PRIMITIVE "primitive" PROTOCOL "protocol" WORD "word"
%token <symbol> NAME
%token <text> STRING
%token <number> NUMBER
%token LEXERROR

%type <pair> pair
%type <symbol> name_definition
%type <number> width optional_mask

%%

file:
    primitives protocols
    ;

primitives:
    %empty
  | primitives primitive
    ;

protocols:
    %empty
  | protocols protocol
    ;

primitive:
    "primitive" name_definition STRING {
        if (!pdl_primitive(parse, $2, $3, @3.first_line)) { YYABORT; }
    }
    ;

name_definition:
    NAME ':' pair {
        if (!pdl_name_definition(parse, $1, $3.first, $3.second, @1.first_line)) { YYABORT; }
        $$ = $1;
    }
    ;

pair:
    NUMBER { $$ = PdlPair{$1, $1}; }
  | NUMBER ',' NUMBER { $$ = PdlPair{$1, $3}; }
    ;

protocol:
    protocol_head '{' field_tests '}' { if (!pdl_block_end(parse, @4.first_line)) { YYABORT; } }
    ;

protocol_head:
    "protocol" name_definition STRING NUMBER {
        if (!pdl_protocol_head(parse, $2, $3, $4, @3.first_line)) { YYABORT; }
    }
    ;

field_tests:
    field_test
  | field_tests field_test
    ;

field_test:
    optional_mask width ':' pair NAME {
        if (!pdl_field_test(parse, $5, $2 | $1, $4.first, $4.second, @5.first_line)) { YYABORT; }
    }
    ;

optional_mask:
    %empty { $$ = 0; }
  | "mask" { $$ = PD_MASK_TEST; }
    ;

width:
    "byte" { $$ = 1; }
  | "word" { $$ = 2; }
  | "lword" { $$ = 4; }
    ;

%%
