// The IPv4 address type, id 1: 4 bytes in network order, dotted-decimal text.
#pragma once

#include <cstdint>

void netaddr_ip_register();
int32_t ip_hash(const uint8_t* bytes);
void ip_format(const uint8_t* bytes, char* buffer);
// inet_pton rules; text that is not a dotted-decimal address clears the address.
void ip_parse(uint8_t* bytes, const char* text);
// True when text is a dotted-decimal IPv4 address.
bool ip_text_valid(const char* text);
