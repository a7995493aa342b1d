// The meaning of the grammar's constructs, applied as each is recognised. Each returns false
// when the file breaks a limit of the format (reported through pdl_reject), which ends the
// parse.
#pragma once

#include "protocols/pdl_context.h"

bool pdl_name_definition(PdlParse* parse, Symbol* symbol, uint32_t low, uint32_t high,
                         int32_t line);
bool pdl_primitive(PdlParse* parse, Symbol* symbol, const char* description, int32_t line);
bool pdl_protocol_head(PdlParse* parse, Symbol* symbol, const char* description,
                       uint32_t header_length, int32_t line);
bool pdl_field_test(PdlParse* parse, Symbol* target, uint32_t flags, uint32_t offset,
                    uint32_t second_offset, int32_t line);
bool pdl_block_end(PdlParse* parse, int32_t line);
// Checks of the whole file, made once the parse has accepted it.
bool pdl_file_end(PdlParse* parse);
