// The protocol key "protocol_int": the legend of the map's link colours for the current focus.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QGroupBox;
class QLabel;

enum : int32_t {
    KEY_ROWS = 18,
    KEY_LABEL_ID = 20,
    KEY_MENU_PROTOCOL_EDITOR = 500,
};

// One row of the key: a protocol's description in its palette colour, and the protocol's name
// for the row's tip.
struct KeyEntry {
    QString description;
    QColor colour;
    QString name;
};

class ProtocolKey : public QWidget {
    Q_OBJECT
public:
    explicit ProtocolKey(QWidget* parent);
    ~ProtocolKey() override;

    // The focus's name, one row per entry, then "Other" in other_colour; later rows empty.
    // A focus with more entries than fit shows the first 17 and "Other".
    void showFocus(const QString& name, const std::vector<KeyEntry>& entries,
                   const QColor& other_colour);
    // "No Focus" and no rows.
    void showNoFocus();

    QLabel* focusLabel() const { return label_; }
    QLabel* row(int i) const { return rows_[i]; }
    QWidget* inner() const { return inner_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void setRow(int i, const QString& text, const QColor& colour, const QString& tip = QString());
    void elideRow(int i);
    void layoutInner();

    QGroupBox* box_;
    QWidget* inner_;
    QFont font_;
    int line_ = 0;
    QLabel* label_;
    std::array<QLabel*, KEY_ROWS> rows_{};
    std::array<QString, KEY_ROWS> texts_; // whole texts of the rows
};

// Shows the current focus in the side panel's key (after the Focus Builder's OK); nothing when
// no key exists. User-interface thread.
void protocol_show_current_focus();
