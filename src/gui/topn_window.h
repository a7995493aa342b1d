// The top-N windows "Top Hosts", "Top Links" and "Top Alarms": the rankings of the current
// network, refilled like the other list windows.
#pragma once

#include "gui/popup.h"

// Fills by position from a ranking of the current network.
class TopWindow : public ListWindow {
    Q_OBJECT
public:
    using ListWindow::ListWindow;

protected:
    void networkChanged() override;
};

class TopHostsWindow : public TopWindow {
    Q_OBJECT
public:
    TopHostsWindow();

protected:
    void fill() override;
    void menuCommand(int32_t id) override;
};

class TopLinksWindow : public TopWindow {
    Q_OBJECT
public:
    TopLinksWindow();

protected:
    void fill() override;
    void menuCommand(int32_t id) override;
};

class TopAlarmsWindow : public TopWindow {
    Q_OBJECT
public:
    TopAlarmsWindow();

protected:
    void fill() override;
};

// The menu commands 170, 172 and 171: raise the open window of that kind, else open it.
TopHostsWindow* host_popup_show();
TopLinksWindow* link_popup_show();
TopAlarmsWindow* alarm_popup_show();
