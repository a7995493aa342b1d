// The host list "Host List": one row per station of the current network with its address, name,
// totals and rates.
#pragma once

#include "gui/popup.h"

struct Network;

class HostListWindow : public ListWindow {
    Q_OBJECT
public:
    explicit HostListWindow(Network* network);
    ~HostListWindow() override;
    Network* network() const { return network_; }

protected:
    void fill() override;
    void networkChanged() override;
    void menuCommand(int32_t id) override;

private:
    Network* network_;
};

// "Host List": raises the open host list, else opens one on the current network.
HostListWindow* host_list_open();
// The open host list, or null.
HostListWindow* host_list_window();
