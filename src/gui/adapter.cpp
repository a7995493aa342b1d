// Adapter chooser dialog.
#include "gui/adapter.h"

#include "gui/dialog_units.h"

#include <QHeaderView>
#include <QPushButton>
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
    list_->setColumnWidth(0, 100);
    list_->setColumnWidth(1, 300);
    for (const Adapter& a : adapters) {
        list_->addTopLevelItem(
            new QTreeWidgetItem(QStringList{QString::fromLocal8Bit(a.name.c_str()),
                                            QString::fromLocal8Bit(a.description.c_str())}));
    }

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
