// The statistics panel "estat": run time, average and peak load, packets and bytes per second
// and dropped frames, redrawn once per capture pass from the capture thread's update event.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QGroupBox;
class QPainter;
struct Network;

enum : int32_t { STATS_UPDATE_EVENT = 1030 };

// The text area "Stats": keeps the running average and peak and writes them into the network.
class StatsText : public QWidget {
    Q_OBJECT
public:
    explicit StatsText(QWidget* parent);
    ~StatsText() override;

    // One statistics update for network; passes counts the capture passes it stands for
    // (updates that arrived while one was still waiting are taken together).
    void updateFrom(Network* network, uint32_t passes = 1);
    float average() const { return average_; }
    float peak() const { return peak_; }
    uint32_t updates() const { return n_; }
    // The six value texts as last drawn.
    const QStringList& values() const { return values_; }
    int lineHeight() const { return line_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void draw();
    static void drawValue(QPainter* p, const QFontMetrics& fm, int x, int baseline, int right,
                          const QString& value);

    QFont font_;
    int line_ = 0;
    uint32_t n_ = 0;
    float average_ = 0;
    float peak_ = 0;
    QPixmap surface_;
    QStringList values_;
};

class StatsPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatsPanel(QWidget* parent);
    StatsText* text() const { return text_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QGroupBox* box_;
    StatsText* text_;
};

// Installs the capture thread's statistics hook: each pass posts event 1030 to the text area
// (at most one waiting at a time; the count of passes travels with it).
void estat_install_hook();
