// The adapter chooser "Network Adapters": a list of the capture library's adapters.
#pragma once

#include "gui/shell_context.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;

class AdapterDialog : public QDialog {
    Q_OBJECT
public:
    AdapterDialog(QWidget* owner, const std::vector<Adapter>& adapters, int current);
    // The chosen index, or the current one when nothing was chosen.
    int index() const { return index_; }
    QTreeWidget* list() const { return list_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void use();
    void fitColumns();

    QTreeWidget* list_;
    QPushButton* use_;
    QPushButton* cancel_;
    int index_;
};

// Runs the chooser modally; the chosen index, or current after "Cancel".
int adapter_choose(QWidget* owner, const std::vector<Adapter>& adapters, int current);
