// Adapter chooser dialog.
#include "gui/adapter.h"

#include "gui/dialog_units.h"

#include <algorithm>

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

AdapterDialog::AdapterDialog(QWidget* owner, const std::vector<Adapter>& adapters, int current)
    : QDialog(owner), index_(current) {
    setObjectName(QStringLiteral("adapter8253"));
    setWindowTitle(QStringLiteral("Network Adapters"));
    setModal(true);
    DialogUnits du(font());
    setFixedSize(du.size(343, 53));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("list1000"));
    list_->setGeometry(du.rect(5, 5, 260, 46));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Adapter"), QStringLiteral("Description")});
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const Adapter& a : adapters) {
        auto* item = new QTreeWidgetItem(QStringList{
            QString::fromLocal8Bit(a.name.c_str()), QString::fromLocal8Bit(a.description.c_str())});
        item->setToolTip(0, item->text(0));
        item->setToolTip(1, item->text(1));
        list_->addTopLevelItem(item);
    }
    fitColumns();

    use_ = new QPushButton(QStringLiteral("Use"), this);
    use_->setObjectName(QStringLiteral("button1"));
    use_->setGeometry(du.rect(283, 5, 50, 14));
    use_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("button2"));
    cancel_->setGeometry(du.rect(283, 37, 50, 14));
    connect(use_, &QPushButton::clicked, this, &AdapterDialog::use);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // An index past the rows falls back to the first adapter.
    if (index_ > list_->topLevelItemCount() || index_ < 0) {
        index_ = 0;
    }
    if (QTreeWidgetItem* item = list_->topLevelItem(index_)) {
        list_->setCurrentItem(item);
        item->setSelected(true);
    }
    list_->setFocus();
}

// The two columns share the list's width (less a vertical scroll bar), so no horizontal scroll
// bar shows: "Adapter" as wide as its longest name, at least 100 pixels and at most half;
// "Description" the rest. Longer texts are shortened, with the whole text as the row's tip.
void AdapterDialog::fitColumns() {
    const int room =
        list_->width() - 2 * list_->frameWidth() - list_->verticalScrollBar()->sizeHint().width();
    list_->resizeColumnToContents(0);
    const int name = std::clamp(list_->columnWidth(0), std::min(100, room / 2), room / 2);
    list_->setColumnWidth(0, name);
    list_->setColumnWidth(1, std::max(0, room - name));
}

void AdapterDialog::use() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    index_ = list_->indexOfTopLevelItem(selected.first());
    accept();
}

int adapter_choose(QWidget* owner, const std::vector<Adapter>& adapters, int current) {
    AdapterDialog dialog(owner, adapters, current);
    dialog.exec();
    return dialog.index();
}
