// CSV tables printed at the end of a headless run.
#pragma once

#include "model/net.h"

#include <cstdio>

// Every node of the network in node-list order.
void dump_hosts(std::FILE* out, Network* network);
// Every link: nodes in list order, each node's links in table order.
void dump_links(std::FILE* out, Network* network);
// The adapter's name, the frames counted (every frame once, for its sender) and the frames the
// kernel dropped before the program could read them.
void dump_capture(std::FILE* out, Network* network);
// Every node of the protocol tree below and including root, depth first.
void dump_protocols(std::FILE* out, const ProtocolNode* root);
