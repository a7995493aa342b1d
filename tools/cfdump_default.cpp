// Writes the default custom focus file: a palette of 33 colours that read well on black and
// the foci "Ethernet", "Internet" and "Services" over the shipped protocol definitions.
// Usage: cfdump_default PROTOCOL.PDL OUTPUT
#include "map/cfocus.h"
#include "map/palette.h"
#include "protocols/pdl.h"
#include "protocols/symbol.h"

#include <cstdio>
#include <initializer_list>

namespace {

// Slots 0-31 for focus entries, 32 (grey) for links no entry accounts for.
constexpr int DEFAULT_PALETTE[PALETTE_SLOTS][3] = {
    {255, 64, 64},   {64, 224, 64},   {80, 140, 255},  {255, 230, 0},   {0, 220, 220},
    {230, 80, 230},  {255, 150, 0},   {0, 255, 150},   {160, 110, 255}, {255, 130, 180},
    {180, 255, 0},   {0, 180, 255},   {220, 180, 60},  {255, 150, 120}, {120, 255, 210},
    {210, 140, 255}, {255, 99, 71},   {140, 200, 60},  {120, 170, 220}, {240, 230, 140},
    {64, 224, 208},  {255, 105, 180}, {210, 180, 140}, {144, 238, 144}, {100, 149, 237},
    {255, 127, 80},  {221, 160, 221}, {60, 179, 113},  {255, 160, 122}, {135, 206, 250},
    {245, 222, 179}, {230, 230, 230}, {128, 128, 128},
};

// A focus of the named protocols, slot i for the i-th; names the file lacks are left out.
Focus* make_focus(const char* name, std::initializer_list<const char*> protocols) {
    Focus* focus = focus_create(name);
    int32_t slot = 0;
    for (const char* p : protocols) {
        Symbol* s = symbol_lookup(p);
        if (s == nullptr || s->node == nullptr) {
            std::fprintf(stderr, "cfdump_default: Warning - %s not defined, left out of %s\n", p,
                         name);
            continue;
        }
        if (focus->count < FOCUS_ENTRIES_MAX) {
            focus_add(focus, s->node, slot++);
        }
    }
    return focus;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cfdump_default PROTOCOL.PDL OUTPUT\n");
        return 2;
    }
    if (pdl_parse(argv[1]) == nullptr) {
        std::fprintf(stderr, "cfdump_default: cannot parse %s\n", argv[1]);
        return 1;
    }
    for (int32_t k = 0; k < PALETTE_SLOTS; ++k) {
        palette.colours[k] =
            palette_colour(DEFAULT_PALETTE[k][0], DEFAULT_PALETTE[k][1], DEFAULT_PALETTE[k][2]);
    }
    List* foci = list_create();
    list_append(foci, make_focus("Ethernet", {"IP", "ARP", "IPV6", "LLC", "VLAN", "RARP", "LLDP",
                                              "PPPOES", "PPPOED", "EAPOL", "MPLS", "IPX_II"}));
    list_append(foci, make_focus("Internet", {"TCP", "UDP", "ICMP", "IGMP", "TCP6", "UDP6", "ICMP6",
                                              "GRE", "ESP", "OSPF", "ARP", "IPV6"}));
    list_append(foci,
                make_focus("Services", {"WEB", "TLS", "QUIC", "DNS", "SSH", "SMB", "NETBIOS_SSN",
                                        "NETBIOS_NS", "NETBIOS_DGM", "DHCP", "NTP", "MDNS", "SSDP",
                                        "LLMNR", "RDP", "SMTP", "IMAP"}));
    cfocus_install(foci, nullptr);
    return cfocus_dump(argv[2]) == 0 ? 0 : 1;
}
