// Alarm output window and the alarm thread's way into it.
#include "alarms/output.h"

#include "shell/default.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTreeWidget>

#include <cstdio>

namespace {
// QPointer turns null when the window is destroyed, so a row still queued at that time is dropped
// instead of reaching a dead widget.
QPointer<AlarmOutput> g_output; // GUI thread only
}

std::string output_time_text(time_t time) {
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm t{};
    // localtime_r fills a local tm, so the alarm thread can call this alongside other threads. A
    // time it cannot convert gives an empty text.
    if (localtime_r(&time, &t) == nullptr) {
        return std::string();
    }
    char text[64];
    // Day and month names come from the tables above, so the text does not follow the locale.
    // Weekday 2, month 2 and year 97 give "Tue Mar 04 09:15:07 1997".
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kDays[t.tm_wday % 7],
                  kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900);
    return text;
}

AlarmOutput::AlarmOutput(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AlarmOutput"));
    setWindowTitle(QStringLiteral("Alarm Output Window"));
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Alarm Condition"), QStringLiteral("Time")});
    list_->header()->setStretchLastSection(false);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->setColumnWidth(0, g_settings.output[0]);
    list_->setColumnWidth(1, g_settings.output[1]);
    g_output = this;
}

AlarmOutput::~AlarmOutput() {
    // The tree is a child widget, deleted only later by the QWidget destructor, so its column
    // widths can still be read here.
    g_settings.output[0] = list_->columnWidth(0);
    g_settings.output[1] = list_->columnWidth(1);
}

void AlarmOutput::resizeEvent(QResizeEvent*) {
    // There is no layout; the list is fitted to the window by hand on each resize.
    list_->setGeometry(0, 0, width(), height());
    list_->viewport()->update();
}

void AlarmOutput::addRow(const QString& notify, const QString& time) {
    list_->setUpdatesEnabled(false);
    // Drops the oldest rows until OUTPUT_ROW_LIMIT - 1 remain, so the new row brings the list to
    // the limit at most. takeTopLevelItem hands over ownership, hence the delete.
    while (list_->topLevelItemCount() > OUTPUT_ROW_LIMIT - 1) {
        delete list_->takeTopLevelItem(0);
    }
    list_->addTopLevelItem(new QTreeWidgetItem(QStringList{notify, time}));
    list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->maximum());
    list_->scrollToBottom();
    list_->setUpdatesEnabled(true);
}

void output_add(const char* notify, time_t time) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // Both texts are converted before posting and captured by value, so the queued call does not
    // depend on notify staying valid.
    const QString n = QString::fromLocal8Bit(notify != nullptr ? notify : "");
    const QString t = QString::fromLatin1(output_time_text(time).c_str());
    // Queued, not blocking: the alarm thread never waits for a busy user interface, and the
    // rows keep their order because posted calls are carried out in order.
    QMetaObject::invokeMethod(
        app,
        [n, t] {
            // Runs in the GUI thread and sounds even when no output window exists.
            QApplication::beep();
            if (g_output != nullptr) {
                g_output->addRow(n, t);
            }
        },
        Qt::QueuedConnection);
}
