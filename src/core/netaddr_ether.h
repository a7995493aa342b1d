// The 6-byte Ethernet station address type, id 0, written like 08:00:2B:1C:0A:FF.
#pragma once

#include <cstdint>

enum : int32_t { ETHER_ADDR_LEN = 6, ETHER_TEXT_LEN = 17 };

void netaddr_ether_register();
int32_t ether_hash(const uint8_t* bytes);
void ether_copy(const uint8_t* source, uint8_t* destination);
void ether_clear(uint8_t* bytes);
int32_t ether_compare(const uint8_t* a, const uint8_t* b);
char* ether_to_text(const uint8_t* bytes);
void ether_format(const uint8_t* bytes, char* buffer);
// Up to six hexadecimal tokens split by runs of ".-: \t\n"; fewer than six clears the address.
void ether_parse(uint8_t* bytes, const char* text);
