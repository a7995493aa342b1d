// Protocol key: focus name and rows on black, and its context menu.
#include "gui/protocol.h"

#include "gui/fonts.h"
#include "gui/seams.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace {

// Draws the side panel's legend: a focus name above a fixed set of coloured rows on black. A
// resize of the outer widget places the frame, the frame's own resize calls back into layoutInner,
// and that places the labels and shortens their texts again. Row texts arrive through setRow,
// which keeps the whole string so that a later resize can shorten it afresh. g_key holds the key
// constructed last, for protocol_show_current_focus.
ProtocolKey* g_key = nullptr; // the side panel's key

class KeyInner : public QFrame {
public:
    KeyInner(QWidget* parent, std::function<void()> relayout)
        : QFrame(parent), relayout_(std::move(relayout)) {
        setObjectName(QStringLiteral("protocol"));
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setAutoFillBackground(true);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QFrame::resizeEvent(e);
        relayout_();
    }

private:
    std::function<void()> relayout_;
};

void colour_label(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Window, Qt::black);
    l->setPalette(p);
    l->setAutoFillBackground(true);
}

} // namespace

ProtocolKey::ProtocolKey(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("protocol_int"));
    font_ = arial_cell(13);
    line_ = QFontMetrics(font_).height();
    box_ = new QGroupBox(QStringLiteral("Protocol Key"), this);
    // Made after box_, so it is stacked above the group box. The callback uses label_ and rows_,
    // so no resize may reach the frame before this constructor has filled them.
    inner_ = new KeyInner(this, [this] { layoutInner(); });
    label_ = new QLabel(QStringLiteral("No Focus"), inner_);
    // 20 lies past the row numbers 0 to 17, so this object name cannot clash with a row's.
    label_->setObjectName(QStringLiteral("key%1").arg(KEY_LABEL_ID));
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setFont(font_);
    colour_label(label_, Qt::white);
    for (int i = 0; i < KEY_ROWS; ++i) {
        auto* r = new QLabel(inner_);
        r->setObjectName(QStringLiteral("key%1").arg(i));
        r->setAlignment(Qt::AlignCenter);
        r->setFont(font_);
        colour_label(r, Qt::white);
        rows_[i] = r;
    }
    g_key = this;
}

ProtocolKey::~ProtocolKey() {
    // A key made later may have taken g_key over; its pointer must survive this one's end.
    if (g_key == this) {
        g_key = nullptr;
    }
}

void protocol_show_current_focus() {
    if (g_key != nullptr) {
        seam_show_current_focus(g_key);
    }
}

void ProtocolKey::resizeEvent(QResizeEvent*) {
    box_->setGeometry(5, 0, width() - 20, height());
    inner_->setGeometry(10, 15, width() - 30, height() - 20);
}

void ProtocolKey::layoutInner() {
    const int w = inner_->width() - 30;
    // Two lines from y 10 can reach below y 30, where row 0 starts: with a line of 16 the label
    // ends at 42. The rows were created later and so lie above it.
    label_->setGeometry(10, 10, w, 2 * line_);
    for (int i = 0; i < KEY_ROWS; ++i) {
        rows_[i]->setGeometry(10, 30 + i * line_, w, line_);
        elideRow(i);
    }
}

void ProtocolKey::setRow(int i, const QString& text, const QColor& colour, const QString& tip) {
    colour_label(rows_[i], colour);
    // Stored before elideRow, which reads it.
    texts_[i] = text;
    rows_[i]->setToolTip(tip);
    elideRow(i);
}

// A description wider than the row is shortened with an ellipsis; the tip holds the whole text.
void ProtocolKey::elideRow(int i) {
    const QString& text = texts_[i];
    const int room = std::max(0, rows_[i]->width());
    rows_[i]->setText(room > 0 ? QFontMetrics(font_).elidedText(text, Qt::ElideRight, room) : text);
}

void ProtocolKey::showFocus(const QString& name, const std::vector<KeyEntry>& entries,
                            const QColor& other_colour) {
    label_->setText(name);
    // One row is held back for "Other", so shown is at most 17 and still a valid row index.
    const int shown = std::min<int>(static_cast<int>(entries.size()), KEY_ROWS - 1);
    for (int i = 0; i < shown; ++i) {
        const KeyEntry& e = entries[i];
        QString tip = e.description;
        if (!e.name.isEmpty()) {
            tip += QStringLiteral("\nProtocol name: ") + e.name;
        }
        setRow(i, e.description, e.colour, tip);
    }
    setRow(shown, QStringLiteral("Other"), other_colour,
           QStringLiteral("Other: links whose traffic no protocol of this focus accounts for"));
    // Clears what a previous focus with more entries left behind, tips included.
    for (int i = shown + 1; i < KEY_ROWS; ++i) {
        setRow(i, QString(), Qt::white);
    }
}

void ProtocolKey::showNoFocus() {
    label_->setText(QStringLiteral("No Focus"));
    for (int i = 0; i < KEY_ROWS; ++i) {
        setRow(i, QString(), Qt::white);
    }
}

void ProtocolKey::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* editor = menu.addAction(QStringLiteral("Protocol Editor"));
    editor->setData(static_cast<int>(KEY_MENU_PROTOCOL_EDITOR));
    editor->setEnabled(seam_focus_builder_available());
    // A dismissed menu returns null, which never equals editor.
    if (menu.exec(e->globalPos()) == editor) {
        seam_open_focus_builder(window());
    }
}
