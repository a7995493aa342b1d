// The watch-node window "%s : %s": for one station, one row per destination and leaf protocol
// it has sent to, with byte and frame totals.
#pragma once

#include "gui/popup.h"

struct Node;

class WatchNodeWindow : public ListWindow {
    Q_OBJECT
public:
    explicit WatchNodeWindow(Node* node);
    ~WatchNodeWindow() override;
    Node* node() const { return node_; }

protected:
    void fill() override;
    void networkChanged() override;
    void menuCommand(int32_t id) override;

private:
    Node* node_;
};

// Opens a new watch-node window for node (one per request).
WatchNodeWindow* watch_node_open(Node* node);
