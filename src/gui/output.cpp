// Alarm output window and the alarm thread's way into it.
#include "gui/output.h"

#include "core/settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

QPointer<AlarmOutput> g_output; // GUI thread only

const QEvent::Type kRowEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Firings waiting for the GUI thread, oldest first. One event is posted when the queue stops
// being empty; the GUI thread then takes every waiting row at once.
struct PendingRow {
    std::string notify;
    std::string time;
};
std::mutex g_pending_lock;
std::deque<PendingRow> g_pending;

// Lives as long as the application, so a firing never targets a window being destroyed.
class RowRelay : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() != kRowEvent) {
            return QObject::event(e);
        }
        std::deque<PendingRow> rows;
        {
            std::lock_guard<std::mutex> g(g_pending_lock);
            rows.swap(g_pending);
        }
        for (const PendingRow& row : rows) {
            if (g_output != nullptr) {
                g_output->addRow(QString::fromLocal8Bit(row.notify.c_str()),
                                 QString::fromLatin1(row.time.c_str()));
            }
        }
        return true;
    }
};

RowRelay* relay() {
    static RowRelay* r = [] {
        auto* created = new RowRelay;
        created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return r;
}

} // namespace

std::string output_time_text(time_t time) {
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm t{};
    if (localtime_r(&time, &t) == nullptr) {
        return std::string();
    }
    char text[64];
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
    // A stored width other than the default is one the user chose.
    Settings defaults;
    settings_set_defaults(&defaults);
    for (int c = 0; c < 2; ++c) {
        user_sized_[c] = g_settings.output[c] != defaults.output[c];
        list_->setColumnWidth(c, g_settings.output[c]);
    }
    connect(list_->header(), &QHeaderView::sectionResized, this, [this](int c, int, int) {
        if (!fitting_ && c >= 0 && c < 2) {
            user_sized_[c] = true;
        }
    });
    fitColumns();
    g_output = this;
    relay();
}

AlarmOutput::~AlarmOutput() {
    for (int c = 0; c < 2; ++c) {
        if (user_sized_[c]) {
            g_settings.output[c] = list_->columnWidth(c);
        }
    }
}

void AlarmOutput::resizeEvent(QResizeEvent*) {
    list_->setGeometry(0, 0, width(), height());
    fitColumns();
    list_->viewport()->update();
}

// "Time" gets room for its 24 characters and "Alarm Condition" the rest of the list's width
// (with room for the vertical scroll bar), so no horizontal scroll bar shows.
void AlarmOutput::fitColumns() {
    fitting_ = true;
    const QFontMetrics fm(list_->font());
    // A cell's text has the focus frame's margin and a pixel on each side; a little more
    // keeps the last character clear of the divider.
    const int margin =
        2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1) + 4;
    if (!user_sized_[1]) {
        const int time = fm.horizontalAdvance(QStringLiteral("Wed May 28 00:00:00 2000")) + margin;
        list_->setColumnWidth(1, std::max(time, static_cast<int>(g_settings.output[1])));
    }
    if (!user_sized_[0] && list_->width() > 0) {
        const int room = list_->width() - 2 * list_->frameWidth() -
                         list_->verticalScrollBar()->sizeHint().width() - list_->columnWidth(1);
        const int least = fm.horizontalAdvance(QStringLiteral("Alarm Condition")) + margin;
        list_->setColumnWidth(0, std::max(room, least));
    }
    fitting_ = false;
}

void AlarmOutput::addRow(const QString& notify, const QString& time) {
    list_->setUpdatesEnabled(false);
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
    // Posted, not blocking: the alarm thread never waits for a busy user interface; the rows
    // keep their order in the queue.
    bool first = false;
    {
        std::lock_guard<std::mutex> g(g_pending_lock);
        first = g_pending.empty();
        g_pending.push_back({notify != nullptr ? notify : "", output_time_text(time)});
    }
    if (first) {
        QCoreApplication::postEvent(relay(), new QEvent(kRowEvent));
    }
}
