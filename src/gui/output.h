// The alarm output window "AlarmOutput": the running log of alarm firings, newest at the
// bottom, at most 200 rows.
#pragma once

#include <QWidget>

#include <cstdint>
#include <ctime>
#include <string>

class QTreeWidget;

enum : int32_t { OUTPUT_ROW_LIMIT = 200, OUTPUT_TIME_TEXT = 24 };

// The 24-character local time text of a firing, e.g. "Tue Mar 04 09:15:07 1997".
std::string output_time_text(time_t time);

class AlarmOutput : public QWidget {
    Q_OBJECT
public:
    explicit AlarmOutput(QWidget* parent);
    // Stores the column widths into "output 0" and "output 1".
    ~AlarmOutput() override;

    // Appends one firing's row (GUI thread), dropping the oldest row of a full list.
    void addRow(const QString& notify, const QString& time);
    QTreeWidget* list() const { return list_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitColumns();

    QTreeWidget* list_;
    // A column the user sized keeps its width and is stored at exit; the others are fitted
    // to the window and its texts, and the stored width stays as it was.
    bool user_sized_[2] = {false, false};
    bool fitting_ = false;
};

// Called by the alarm thread for every firing (after the engine's beep): has the GUI thread
// append the row, without waiting for it. Without a window nothing is shown.
void output_add(const char* notify, time_t time);
