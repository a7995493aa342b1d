/* Grammar of the alarm definition language. Each alarm is made when its object has been read
   and appended to the alarm list once its state has been read; the parse stops at the first
   token that no rule accepts. */
%define api.prefix {adl}
%define api.token.prefix {ADL_}
%define parse.error simple

%code requires {
#include "alarms/alarm.h"
}

%code {
#include "alarms/adl_parse.h"
#include "alarms/adl_parse_actions.h"

int adllex();
void adlerror(const char*) {}
}

%union {
    int32_t number;
    char* text;
    HostSpec* operand;
    Alarm* alarm;
}

%token OFF ON OCCURRENCE THRESHOLD URL BANDWIDTH HIGH HOST KBYTES LINK LOW NETWORK PKTS PROTOCOL
%token <text> PROTONAME STRING HWADDR
%token <number> NUMBER
%token WORD HEXBYTE OTHER

%type <alarm> threshold_object occurrence_object
%type <operand> address
%type <number> level unit state

%destructor { hutil_free($$); } <text>
%destructor { adl_operand_free($$); } <operand>
%destructor { alarm_release($$); } <alarm>

%%

file
    : %empty
    | file alarm
    ;

alarm
    : THRESHOLD threshold_object STRING state   { adl_complete($2, $3, $4); }
    | OCCURRENCE occurrence_object STRING state { adl_complete($2, $3, $4); }
    | OCCURRENCE URL STRING STRING state        { adl_keep_url($3, $4, $5); }
    ;

threshold_object
    : HOST address level NUMBER unit {
          $$ = adl_object(ALARM_THRESHOLD, ALARM_OBJECT_HOST, $2, nullptr);
          adl_set_threshold($$, $3, $4, $5);
      }
    | LINK address address level NUMBER unit {
          $$ = adl_object(ALARM_THRESHOLD, ALARM_OBJECT_LINK, $2, $3);
          adl_set_threshold($$, $4, $5, $6);
      }
    | NETWORK level NUMBER unit {
          $$ = adl_object(ALARM_THRESHOLD, ALARM_OBJECT_NETWORK, nullptr, nullptr);
          adl_set_threshold($$, $2, $3, $4);
      }
    | PROTOCOL PROTONAME {
          $$ = adl_object(ALARM_THRESHOLD, ALARM_OBJECT_PROTOCOL, nullptr, nullptr);
          adl_set_protocol($$, $2);
      }
    ;

occurrence_object
    : HOST address {
          $$ = adl_object(ALARM_OCCURRENCE, ALARM_OBJECT_HOST, $2, nullptr);
      }
    | LINK address address {
          $$ = adl_object(ALARM_OCCURRENCE, ALARM_OBJECT_LINK, $2, $3);
      }
    | NETWORK address {
          adl_operand_free($2);
          $$ = adl_object(ALARM_OCCURRENCE, ALARM_OBJECT_NETWORK, nullptr, nullptr);
      }
    | PROTOCOL PROTONAME {
          $$ = adl_object(ALARM_OCCURRENCE, ALARM_OBJECT_PROTOCOL, nullptr, nullptr);
          adl_set_protocol($$, $2);
      }
    ;

level
    : HIGH { $$ = ALARM_HIGH; }
    | LOW  { $$ = ALARM_LOW; }
    ;

unit
    : PKTS      { $$ = ALARM_PKTS; }
    | KBYTES    { $$ = ALARM_KBYTES; }
    | BANDWIDTH { $$ = ALARM_BANDWIDTH; }
    ;

state
    : ON  { $$ = 0; }
    | OFF { $$ = 1; }
    ;

address
    : HWADDR { $$ = adl_operand_ether($1); }
    | NUMBER '.' NUMBER '.' NUMBER '.' NUMBER { $$ = adl_operand_ip($1, $3, $5, $7); }
    | ':' ':' NUMBER '.' NUMBER '.' NUMBER '.' NUMBER { $$ = adl_operand_ip($3, $5, $7, $9); }
    | STRING { $$ = adl_operand_name($1); }
    ;

%%

int adl_run_parser() { return adlparse(); }
