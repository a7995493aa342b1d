// Focus Builder, colour chooser and Palette Editor: the dialog's actions on its working copy,
// OK and Cancel, the protocol tree's order, the swatches and the palette sliders.
#include "gui_support.h"

#include "core/hutil.h"
#include "gui/color_box.h"
#include "gui/focus_builder.h"
#include "gui/palette_editor.h"
#include "gui/protocol.h"
#include "map/cfocus.h"
#include "map/display.h"
#include "map/logpal.h"
#include "map/palette.h"
#include "model/net.h"
#include "model/ring.h"
#include "protocols/pdl_fixture.h"
#include "support/test_support.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pdl_testing::node_of;

namespace {

// Exercises the dialogs that edit foci and colours, on a small protocol file, a test palette and a
// dictionary of two foci. Builder installs these, and its helpers select rows and deliver drops;
// view() flattens the linked lists to plain values so that a whole dictionary compares in one
// line. Focus Builder tests edit the dialog's working copy and then check what OK or Cancel did to
// focus_dictionary, whereas Palette Editor changes are expected in the global palette at once.
// Popups and modal dialogs block the call that opens them, so a zero timer set beforehand plays
// the user's part from inside their event loop.
struct Entry {
    std::string protocol;
    int32_t colour;
    bool operator==(const Entry&) const = default;
};
// A focus reduced to values. The entries keep their list order, so comparing two views also
// compares the order of protocols.
struct FocusView {
    std::string name;
    std::vector<Entry> entries;
    bool operator==(const FocusView&) const = default;
};
// GoogleTest finds this overload by argument type and prints a mismatch as IP/3 instead of raw
// bytes.
[[maybe_unused]] void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.protocol << "/" << e.colour;
}
// The first focus of kDictionary prints as "Ethernet { IP/3 ARP/1 }".
[[maybe_unused]] void PrintTo(const FocusView& f, std::ostream* os) {
    *os << f.name << " {";
    for (const Entry& e : f.entries) {
        *os << " " << e.protocol << "/" << e.colour;
    }
    *os << " }";
}

// Names and colours are copied out, so a view stays usable after the list it came from has changed
// or been replaced.
std::vector<FocusView> view(const List* foci) {
    std::vector<FocusView> out;
    list_each(foci, [&](void* d) {
        const auto* f = static_cast<const Focus*>(d);
        FocusView v{f->name, {}};
        list_each(f->entries, [&](void* e) {
            const auto* entry = static_cast<const FocusEntry*>(e);
            v.entries.push_back({entry->node->name, entry->colour});
        });
        // The count stored in a focus has to agree with the length of its list; checking it here
        // covers each test that takes a view.
        EXPECT_EQ(f->count, static_cast<int32_t>(v.entries.size())) << f->name;
        out.push_back(v);
    });
    return out;
}

// The protocol names are resolved to nodes of the parsed protocol file, so the file has to be
// parsed first.
Focus* make_focus(const char* name, const std::vector<Entry>& entries) {
    Focus* f = focus_create(name);
    for (const Entry& e : entries) {
        focus_add(f, node_of(e.protocol.c_str()), e.colour);
    }
    return f;
}

// Colour k of the test palette: distinct and never black.
uint32_t test_colour(int k) {
    // For k from 0 to 31 red falls from 200 to 45, green rises from 40 to 226 and blue from 100 to
    // 131, so no component leaves the range of a byte.
    return palette_colour(200 - 5 * k, 40 + 6 * k, 100 + k);
}

// Tests rely on the positions and slots here: row 0 is the focus that starts out current, and IP's
// slot 3 is the one some of them repaint.
const std::vector<FocusView> kDictionary = {
    {"Ethernet", {{"IP", 3}, {"ARP", 1}}},
    {"Internet", {{"TCP", 5}, {"UDP", 6}}},
};

// The key is a live widget next to the dialogs, so tests can read from it what a change of focus
// or palette did outside the dialog.
struct Builder : gui_testing::Fresh {
    ProtocolKey key{nullptr};
    // The order matters: the foci need the parsed protocols, the logical palette needs the filled
    // slots, and the key is refreshed last, once there is a current focus to show.
    Builder() {
        EXPECT_NE(pdl_testing::parse(pdl_testing::EXAMPLE), nullptr);
        draw::reset_colours();
        for (int k = 0; k < PALETTE_SLOTS; ++k) {
            palette.colours[k] = test_colour(k);
        }
        logpal_create();
        List* foci = list_create();
        for (const FocusView& f : kDictionary) {
            std::vector<Entry> e(f.entries.begin(), f.entries.end());
            list_append(foci, make_focus(f.name.c_str(), e));
        }
        // The current focus has to be an element of the list installed with it, here its first.
        cfocus_install(foci, static_cast<Focus*>(foci->head->data));
        key.resize(155, 305);
        protocol_show_current_focus();
    }
    // Leaves an empty dictionary and no current focus, so that nothing global still refers to this
    // test's foci.
    ~Builder() { cfocus_install(list_create(), nullptr); }

    static QTreeWidgetItem* row(FocusBuilder& b, int i) {
        return b.dictionaryList()->topLevelItem(i);
    }
    // Clearing first makes row i the only selected row, whatever was selected before.
    static void select(FocusBuilder& b, int i) {
        b.dictionaryList()->clearSelection();
        row(b, i)->setSelected(true);
    }
    // A protocol dropped on the focus editor as the tree's drag delivers it.
    static void drop(FocusBuilder& b, const char* protocol) {
        QMimeData mime;
        // The payload is the protocol's name, not a pointer, so a test can also drop a name that
        // the protocol file lacks.
        mime.setData(FOCUS_PROTOCOL_MIME, QByteArray(protocol));
        QDropEvent e(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Qt delivers a drop only to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(b.focusEditor()->viewport(), &enter);
        // The drag is accepted even where the drop will be refused, as with no focus selected or a
        // full one; the refusal comes at the drop.
        EXPECT_TRUE(enter.isAccepted());
        QCoreApplication::sendEvent(b.focusEditor()->viewport(), &e);
    }
    // The rows hold the protocols' descriptions, so IP appears here as "Internet Protocol".
    static std::vector<std::string> editor_rows(FocusBuilder& b) {
        std::vector<std::string> out;
        for (int i = 0; i < b.focusEditor()->count(); ++i) {
            out.push_back(b.focusEditor()->item(i)->text().toStdString());
        }
        return out;
    }
};

// Sends a press without a release, which is enough because the swatches react to the press. The
// default point lies inside even the chooser's 13-pixel swatches.
void click(QWidget* w, QPoint at = QPoint(3, 3)) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

} // namespace

TEST(focus_builder_tree, leaves_come_first_then_protocols_with_children_in_reverse_order) {
    gui_testing::fresh();
    ASSERT_NE(pdl_testing::parse("primitive A : 1 \"Leaf A\"\n"
                                 "primitive B : 2 \"Leaf B\"\n"
                                 "primitive C : 3 \"Leaf C\"\n"
                                 "primitive D : 4 \"Leaf D\"\n"
                                 "protocol ROOT : 0 \"All traffic\" 0 { byte : 0 ETHER }\n"
                                 "protocol ETHER : 0,255 \"Ethernet\" 14 { byte : 0 P1 byte : 0 A "
                                 "byte : 0 P2 byte : 0 B }\n"
                                 "protocol P1 : 5 \"Branch one\" 1 { byte : 0 C }\n"
                                 "protocol P2 : 6 \"Branch two\" 1 { byte : 0 D }\n"),
              nullptr);
    // The chain under ETHER, catch-all last.
    ASSERT_EQ(pdl_testing::children(node_of("ETHER")),
              (std::vector<std::string>{"B", "P2", "A", "P1", "OTHER_ETHER"}));
    // This test does without Builder, so it installs an empty dictionary itself for the dialog to
    // open on.
    cfocus_install(list_create(), nullptr);
    FocusBuilder b(nullptr);
    QTreeWidget* tree = b.protocolTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "All traffic");
    ASSERT_EQ(root->childCount(), 1); // the root's catch-all is not listed
    QTreeWidgetItem* ether = root->child(0);
    std::vector<std::string> under;
    for (int i = 0; i < ether->childCount(); ++i) {
        under.push_back(ether->child(i)->text(0).toStdString());
    }
    // The leaves keep the chain's order, B then A. The protocols with children follow in reverse,
    // so P2, P1 becomes "Branch one", "Branch two". OTHER_ETHER is left out.
    EXPECT_EQ(under, (std::vector<std::string>{"Leaf B", "Leaf A", "Branch one", "Branch two"}));
    ASSERT_EQ(ether->child(2)->childCount(), 1); // C, without P1's catch-all
    EXPECT_EQ(ether->child(2)->child(0)->text(0), "Leaf C");
    // Icons: one picture for protocols with children, another for leaves.
    const QImage branch = b.style()->standardIcon(QStyle::SP_DirIcon).pixmap(16).toImage();
    const QImage leaf = b.style()->standardIcon(QStyle::SP_FileIcon).pixmap(16).toImage();
    EXPECT_EQ(ether->icon(0).pixmap(16).toImage(), branch);
    EXPECT_EQ(ether->child(0)->icon(0).pixmap(16).toImage(), leaf);
    // If the style drew both icons alike, the two checks above would prove nothing.
    EXPECT_NE(branch, leaf);
}

TEST(focus_builder, opens_on_a_copy_with_the_first_focus_selected_and_its_entries_shown) {
    Builder t;
    FocusBuilder b(nullptr);
    EXPECT_EQ(b.windowTitle(), "Focus Builder");
    EXPECT_EQ(b.dictionaryList()->columnWidth(0), FOCUS_LIST_COLUMN_WIDTH);
    EXPECT_TRUE(b.dictionaryList()->isHeaderHidden());
    EXPECT_EQ(b.button(FOCUS_BUTTON_PALETTE)->text(), "Edit Palette");
    ASSERT_EQ(b.dictionaryList()->topLevelItemCount(), 2);
    EXPECT_EQ(Builder::row(b, 1)->text(0), "Internet");
    // A different list with equal contents: edits go to the copy and the dictionary stays as it
    // was until OK.
    EXPECT_NE(b.workingCopy(), focus_dictionary);
    EXPECT_EQ(view(b.workingCopy()), kDictionary);
    ASSERT_NE(b.selectedFocus(), nullptr);
    EXPECT_STREQ(b.selectedFocus()->name, "Ethernet");
    EXPECT_EQ(Builder::editor_rows(b),
              (std::vector<std::string>{"Internet Protocol", "Address resolution"}));
    EXPECT_EQ(b.focusEditor()->currentRow(), 0);
    Builder::select(b, 1);
    EXPECT_EQ(Builder::editor_rows(b), (std::vector<std::string>{"TCP", "UDP"}));
    EXPECT_EQ(b.focusEditor()->visualItemRect(b.focusEditor()->item(1)).height(),
              FOCUS_EDITOR_ROW_HEIGHT);
}

TEST(focus_builder, editor_rows_show_the_description_in_the_entrys_colour_on_black) {
    Builder t;
    palette.colours[3] = palette_colour(255, 0, 0); // IP's slot
    // Builder made the logical palette before slot 3 changed, so it is made again for the text to
    // be drawn in red.
    logpal_create();
    FocusBuilder b(nullptr);
    b.show();
    const QImage shot = b.focusEditor()->viewport()->grab().toImage();
    const QRect row = b.focusEditor()->visualItemRect(b.focusEditor()->item(0));
    EXPECT_EQ(QColor(shot.pixel(row.left() + 1, row.top() + 1)), QColor(Qt::black));
    // Red text on black: every pixel of the row is a shade of red, and some are bright.
    int brightest = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c(shot.pixel(x, y));
            // Row 0 is also the current row, so a selection highlight with any green or blue in it
            // would fail here.
            ASSERT_EQ(c.green(), 0) << x << "," << y;
            ASSERT_EQ(c.blue(), 0) << x << "," << y;
            brightest = std::max(brightest, c.red());
        }
    }
    // An all-black row would pass the loop above; a bright red pixel shows that text was drawn.
    // The threshold leaves room for the dimmer edges of smoothed letters.
    EXPECT_GT(brightest, 128) << "no text in IP's colour (slot 3)";
}

TEST(focus_builder, new_appends_a_focus_without_changing_the_selection) {
    Builder t;
    FocusBuilder b(nullptr);
    b.button(FOCUS_BUTTON_NEW)->click();
    ASSERT_EQ(b.dictionaryList()->topLevelItemCount(), 3);
    EXPECT_EQ(Builder::row(b, 2)->text(0), "New Focus");
    // The new focus is not selected, so a drop at this point would still go to "Ethernet".
    EXPECT_STREQ(b.selectedFocus()->name, "Ethernet");
    EXPECT_EQ(view(b.workingCopy()).back(), (FocusView{"New Focus", {}}));
    EXPECT_EQ(view(focus_dictionary), kDictionary) << "the dictionary changed before OK";
}

TEST(focus_builder, rename_edits_in_place_up_to_31_characters_and_an_empty_edit_keeps_the_name) {
    Builder t;
    FocusBuilder b(nullptr);
    b.show();
    // Runs one whole in-place edit: renameFocus() opens a line edit inside the list, the text
    // replaces its contents and Return commits it.
    auto rename = [&](const QString& text) {
        b.renameFocus();
        auto* line = b.dictionaryList()->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->maxLength(), 31);
        // setText() cuts the text to maxLength, so 40 characters arrive as 31.
        line->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(line, &enter);
        QCoreApplication::processEvents(); // the edit is committed by a queued call
        // The view disposes of its editor with a deferred delete, which processEvents() does not
        // carry out here. Without this line the old line edit could still be found by the check
        // below and by the next rename.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(b.dictionaryList()->findChild<QLineEdit*>(), nullptr) << "still editing";
    };
    rename(QString(40, QChar('x')));
    const std::string cut(31, 'x');
    EXPECT_EQ(b.selectedFocus()->name, cut);
    EXPECT_EQ(Builder::row(b, 0)->text(0).toStdString(), cut);
    // The column opened at FOCUS_LIST_COLUMN_WIDTH and has to be wide enough for the longer name.
    EXPECT_GE(b.dictionaryList()->columnWidth(0),
              b.dictionaryList()->fontMetrics().horizontalAdvance(QString::fromStdString(cut)));
    // Committing an empty text has to leave both the focus and its row with the previous name.
    rename(QString());
    EXPECT_EQ(b.selectedFocus()->name, cut);
    EXPECT_EQ(Builder::row(b, 0)->text(0).toStdString(), cut);
    rename("Mine");
    EXPECT_STREQ(b.selectedFocus()->name, "Mine");
}

TEST(focus_builder, delete_leaves_no_focus_selected_an_empty_editor_and_refuses_drops) {
    Builder t;
    FocusBuilder b(nullptr);
    b.button(FOCUS_BUTTON_DELETE)->click();
    ASSERT_EQ(b.dictionaryList()->topLevelItemCount(), 1);
    EXPECT_EQ(Builder::row(b, 0)->text(0), "Internet");
    // The selection does not move on to the neighbouring row, so a second press of Delete cannot
    // remove a focus the user never chose.
    EXPECT_TRUE(b.dictionaryList()->selectedItems().isEmpty());
    EXPECT_EQ(b.selectedFocus(), nullptr);
    EXPECT_EQ(b.focusEditor()->count(), 0);
    EXPECT_FALSE(b.button(FOCUS_BUTTON_DELETE)->isEnabled());
    // With no focus selected there is nothing to add to: the drop changes no focus and the status
    // line gives the reason.
    Builder::drop(b, "ARP");
    EXPECT_EQ(b.focusEditor()->count(), 0);
    EXPECT_EQ(b.statusLine()->text(), FOCUS_NO_FOCUS_TEXT);
    EXPECT_EQ(view(b.workingCopy()), (std::vector<FocusView>{kDictionary[1]}));
    // After the deletion row 0 is "Internet", which is also element 0 of the working copy below.
    Builder::select(b, 0); // another focus takes drops again
    Builder::drop(b, "ARP");
    EXPECT_EQ(view(b.workingCopy())[0].entries.back(), (Entry{"ARP", 0}));
}

TEST(focus_builder, a_drop_appends_an_entry_in_slot_0_up_to_17_entries) {
    Builder t;
    FocusBuilder b(nullptr);
    Builder::drop(b, "WEB");
    EXPECT_EQ(view(b.workingCopy())[0].entries,
              (std::vector<Entry>{{"IP", 3}, {"ARP", 1}, {"WEB", 0}}));
    EXPECT_EQ(Builder::editor_rows(b).back(), "Web");
    Builder::drop(b, "NOSUCH"); // a name the protocol file lacks adds nothing
    EXPECT_EQ(b.selectedFocus()->count, 3);
    // Starts from the three entries present and adds fourteen more to reach 17. The same protocol
    // may be entered repeatedly.
    for (int i = 3; i < FOCUS_ENTRIES_MAX; ++i) {
        Builder::drop(b, "DNS");
    }
    EXPECT_EQ(b.selectedFocus()->count, 17);
    // Filling the last place is not a refusal; the message appears with the drop after it.
    EXPECT_EQ(b.statusLine()->text(), "");
    Builder::drop(b, "UDP");
    EXPECT_EQ(b.selectedFocus()->count, 17);
    EXPECT_EQ(b.focusEditor()->count(), 17);
    EXPECT_EQ(b.statusLine()->text(), FOCUS_FULL_TEXT);
}

TEST(focus_builder, choose_colour_and_delete_act_on_the_selected_entry) {
    Builder t;
    FocusBuilder b(nullptr);
    b.show();
    // chooseColour() and deleteEntry() take no entry as argument; both act on the editor's current
    // row, here ARP.
    b.focusEditor()->setCurrentRow(1);
    // The chooser opens as a popup at the given position; pressing swatch 9 chooses slot 9.
    QPoint opened_at;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<ColourChooser*>(QApplication::activePopupWidget());
        ASSERT_NE(chooser, nullptr);
        // The position is read before the click, because pressing a swatch closes the chooser.
        opened_at = chooser->frameGeometry().topLeft();
        click(chooser->swatch(9));
    });
    // Returns once the popup has closed, so the timer above has to be set first.
    b.chooseColour(QPoint(40, 50));
    EXPECT_EQ(opened_at, QPoint(40, 50));
    EXPECT_EQ(view(b.workingCopy())[0].entries[1], (Entry{"ARP", 9}));
    b.deleteEntry();
    EXPECT_EQ(view(b.workingCopy())[0].entries, (std::vector<Entry>{{"IP", 3}}));
    EXPECT_EQ(Builder::editor_rows(b), (std::vector<std::string>{"Internet Protocol"}));
}

namespace {
// Opens a widget's context menu, lists its items as "text=command" and triggers item pick.
std::vector<std::string> context_menu(QWidget* w, int pick) {
    std::vector<std::string> items;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            items.push_back(a->text().toStdString() + "=" + a->data().toString().toStdString());
        }
        // The action runs while the menu is still open; close() then ends the menu's event loop
        // and lets the emit below return.
        menu->actions().at(pick)->trigger();
        menu->close();
    });
    // Emitting the signal stands in for a right click. The handler blocks while the menu is open,
    // so items is filled by the time it returns.
    emit w->customContextMenuRequested(QPoint(5, 5));
    return items;
}
} // namespace

TEST(focus_builder, context_menus_of_the_dictionary_and_the_editor_act_on_the_selection) {
    Builder t;
    FocusBuilder b(nullptr);
    b.show();
    EXPECT_EQ(context_menu(b.dictionaryList(), 0),
              (std::vector<std::string>{"New=16000", "Delete=16001", "Rename=16002"}));
    EXPECT_EQ(view(b.workingCopy()).back().name, "New Focus");
    b.focusEditor()->setCurrentRow(0);
    // Item 1 deletes the current entry, IP, and leaves ARP as the only one.
    EXPECT_EQ(context_menu(b.focusEditor(), 1),
              (std::vector<std::string>{"Choose colour=15001", "Delete=15002"}));
    EXPECT_EQ(view(b.workingCopy())[0].entries, (std::vector<Entry>{{"ARP", 1}}));
    context_menu(b.dictionaryList(), 1); // Delete
    EXPECT_EQ(b.selectedFocus(), nullptr);
    // The two original foci and "New Focus", less the deleted "Ethernet".
    EXPECT_EQ(view(b.workingCopy()).size(), 2u);
}

TEST(focus_builder, cancel_after_deleting_every_focus_leaves_the_dictionary_as_it_was) {
    Builder t;
    const List* before = focus_dictionary;
    const Focus* current = current_focus;
    {
        // The dialog lives in its own block so that it is destroyed before the checks; a working
        // copy that shared foci with the dictionary would then show up as damage there.
        FocusBuilder b(nullptr);
        b.button(FOCUS_BUTTON_DELETE)->click();
        // The first deletion left nothing selected, so the remaining focus has to be selected
        // before Delete can act on it.
        Builder::select(b, 0);
        b.button(FOCUS_BUTTON_DELETE)->click();
        EXPECT_EQ(b.workingCopy()->count, 0);
        b.button(FOCUS_BUTTON_CANCEL)->click();
        EXPECT_EQ(b.result(), QDialog::Rejected);
    }
    // Compares addresses as well as contents: Cancel must not even replace the dictionary by an
    // equal one.
    EXPECT_EQ(focus_dictionary, before);
    EXPECT_EQ(current_focus, current);
    EXPECT_EQ(view(focus_dictionary), kDictionary);
}

TEST(focus_builder, ok_with_none_selected_leaves_no_focus_and_keeps_the_setting) {
    Builder t;
    // Gives the setting a known value, so that the check after OK can tell "kept" from "never
    // set".
    hutil_copy_text(g_settings.focus, "Ethernet", sizeof g_settings.focus);
    FocusBuilder b(nullptr);
    b.dictionaryList()->clearSelection();
    EXPECT_EQ(b.selectedFocus(), nullptr);
    b.button(FOCUS_BUTTON_OK)->click();
    EXPECT_EQ(current_focus, nullptr);
    EXPECT_STREQ(g_settings.focus, "Ethernet");
    EXPECT_EQ(t.key.focusLabel()->text(), "No Focus");
    EXPECT_EQ(t.key.row(0)->text(), "");
    // The dictionary keeps both its foci: having none selected means that none is current, not
    // that any is deleted.
    EXPECT_EQ(view(focus_dictionary), kDictionary);
}

TEST(focus_builder, ok_installs_the_copy_selects_the_focus_and_recolours_every_link) {
    Builder t;
    testing_support::reset_model();
    Network* network = net_create("ok");
    net_set_current(network);
    // Links get their colour from the current focus through this hook. It is global, so it is
    // reset at the end of the test.
    model_hooks.link_colour = cfocus_link_colour;
    NetAddr a = testing_support::ether("00:00:00:00:00:01");
    NetAddr c = testing_support::ether("00:00:00:00:00:02");
    Link* link = link_create(node_create(network, &a), node_create(network, &c));
    // The path runs from the root down to the innermost protocol and ends with a null. The 100
    // bytes below count for each protocol on it.
    const ProtocolNode* path[] = {node_of("ROOT"), node_of("ETHER"), node_of("IP"), node_of("TCP"),
                                  nullptr};
    linkstat_add(link, path, 100);
    link->active = 0; // inactive links are coloured too
    // No palette slot is numbered -1, so the expected 3 can only come from the recolouring by OK.
    link->colour = -1;

    FocusBuilder b(nullptr);
    b.newFocus();
    // newFocus() appends without selecting, so the new focus, row 2 after the two given ones, is
    // selected here to receive the drops.
    Builder::select(b, 2);
    Builder::drop(b, "IP");
    // A dropped entry starts in slot 0, so each one is made the current row and given its colour
    // before the next drop.
    b.focusEditor()->setCurrentRow(0);
    b.setEntryColour(3);
    Builder::drop(b, "TCP");
    b.focusEditor()->setCurrentRow(1);
    b.setEntryColour(5);
    b.button(FOCUS_BUTTON_OK)->click();

    EXPECT_EQ(b.result(), QDialog::Accepted);
    ASSERT_NE(current_focus, nullptr);
    EXPECT_STREQ(current_focus->name, "New Focus");
    // The current focus has to be the object inside the installed dictionary, not an equal one
    // left over from elsewhere.
    EXPECT_EQ(current_focus, focus_dictionary->tail->data);
    EXPECT_STREQ(g_settings.focus, "New Focus");
    EXPECT_EQ(t.key.focusLabel()->text(), "New Focus");
    EXPECT_EQ(t.key.row(0)->text(), "Internet Protocol");
    // The two entries take rows 0 and 1, and the key's row for the remaining traffic follows
    // directly after them.
    EXPECT_EQ(t.key.row(2)->text(), "Other");
    EXPECT_EQ(view(focus_dictionary).back(), (FocusView{"New Focus", {{"IP", 3}, {"TCP", 5}}}));
    EXPECT_EQ(link->colour, 3); // IP counts every byte TCP does and comes first
    model_hooks = ModelHooks{};
}

TEST(colour_chooser, holds_32_swatches_four_to_a_row_and_closes_with_the_one_pressed) {
    Builder t;
    ColourChooser chooser(nullptr);
    EXPECT_TRUE(chooser.windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(chooser.size(), QSize(70, 130));
    EXPECT_EQ(chooser.findChildren<ColorBox*>().size(), 32);
    EXPECT_EQ(chooser.swatch(0)->geometry(), QRect(3, 3, 13, 13));
    // Swatches lie 15 pixels apart from an origin of 3. Swatch 6 is in column 2 of row 1, which
    // gives x = 3 + 2 * 15 = 33 and y = 3 + 15 = 18.
    EXPECT_EQ(chooser.swatch(6)->geometry(), QRect(33, 18, 13, 13));
    EXPECT_EQ(chooser.swatch(31)->geometry(), QRect(48, 108, 13, 13));
    EXPECT_EQ(chooser.swatch(6)->objectName(), "color_box");
    EXPECT_EQ(chooser.swatch(6)->colour(), logpal_rgb(6));
    chooser.show();
    click(chooser.swatch(6));
    // The choice stays readable after the popup has closed, which is when the Focus Builder needs
    // it.
    EXPECT_EQ(chooser.chosen(), 6);
    EXPECT_FALSE(chooser.isVisible());
}

TEST(palette_editor, lays_out_33_swatches_and_three_inverted_sliders) {
    Builder t;
    PaletteEditor e(nullptr);
    EXPECT_EQ(e.windowTitle(), "Palette Editor");
    EXPECT_EQ(e.okButton()->text(), "OK");
    EXPECT_EQ(e.cancelButton()->text(), "Cancel");
    EXPECT_EQ(e.findChildren<ColorBox*>().size(), 33);
    EXPECT_EQ(e.swatch(0)->geometry(), QRect(30, 10, 20, 20));
    // Also four to a row, but 23 pixels apart from (30, 10): swatch 7 is in column 3 of row 1, at
    // 30 + 69 = 99 and 10 + 23 = 33. Swatch 32 stands alone in the ninth row.
    EXPECT_EQ(e.swatch(7)->geometry(), QRect(99, 33, 20, 20));
    EXPECT_EQ(e.swatch(32)->geometry(), QRect(30, 194, 20, 20));
    // -1 means that no slot is selected; the sliders stay disabled until one is.
    EXPECT_EQ(e.selectedSlot(), -1);
    for (PaletteComponent c : {COMPONENT_RED, COMPONENT_GREEN, COMPONENT_BLUE}) {
        QSlider* s = e.slider(c);
        EXPECT_EQ(s->orientation(), Qt::Vertical);
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 255);
        EXPECT_EQ(s->tickInterval(), 16);
        EXPECT_TRUE(s->invertedAppearance()); // 0, full intensity, at the top
        EXPECT_FALSE(s->isEnabled()) << "a slider without a selected slot";
    }
    EXPECT_EQ(e.slider(COMPONENT_GREEN)->objectName(), "slider1054");
}

TEST(palette_editor, a_pressed_swatch_is_marked_and_the_sliders_show_its_colour) {
    Builder t;
    palette.colours[5] = palette_colour(200, 100, 10);
    PaletteEditor e(nullptr);
    e.show();
    click(e.swatch(5));
    EXPECT_EQ(e.selectedSlot(), 5);
    // A slider holds 255 minus the component, so red 200 shows as 55, green 100 as 155 and blue 10
    // as 245.
    EXPECT_EQ(e.slider(COMPONENT_RED)->value(), 55);
    EXPECT_EQ(e.slider(COMPONENT_GREEN)->value(), 155);
    EXPECT_EQ(e.slider(COMPONENT_BLUE)->value(), 245);
    EXPECT_TRUE(e.slider(COMPONENT_RED)->isEnabled());
    const QColor bg = e.palette().color(QPalette::Window);
    // The mark is drawn in the inverse of the window colour, so the expected colour is computed
    // from whatever palette the style uses.
    const QColor inverted(255 - bg.red(), 255 - bg.green(), 255 - bg.blue());
    // Takes a new picture on each call and looks at the top left pixel of the mark's rectangle, so
    // it reports what is drawn now rather than which slot is selected.
    auto marked = [&](int slot) {
        const QImage shot = e.grab().toImage();
        const QPoint corner = PaletteEditor::markRect(e.swatch(slot)->geometry()).topLeft();
        return QColor(shot.pixel(corner)) == inverted;
    };
    EXPECT_TRUE(marked(5));
    click(e.swatch(2));
    EXPECT_FALSE(marked(5)) << "the earlier mark stays";
    EXPECT_TRUE(marked(2));
}

TEST(palette_editor, slider_notifications_follow_the_table) {
    Builder t;
    palette.colours[4] = palette_colour(100, 100, 100); // sliders at 155
    PaletteEditor e(nullptr);
    e.show();
    e.selectSlot(4);
    QSlider* red = e.slider(COMPONENT_RED);
    auto red_of = [] { return palette_red(palette.colours[4]); };
    // The slider position before the action, then the position and the red component expected
    // after it.
    struct Case {
        QAbstractSlider::SliderAction action;
        int start, slider, red;
    };
    // A single step moves by 1 and a page by 16, held within 0 to 255. From 155 a page up gives
    // 171 and red 255 - 171 = 84; from 250 it stops at 255 and red 0. At the ends the slot is
    // still written although the slider cannot move: from 255 a step up turns red 100 into 0.
    const Case cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, 155, 156, 99},
        {QAbstractSlider::SliderSingleStepAdd, 255, 255, 0},
        {QAbstractSlider::SliderSingleStepSub, 155, 154, 101},
        {QAbstractSlider::SliderSingleStepSub, 0, 0, 255},
        {QAbstractSlider::SliderPageStepAdd, 155, 171, 84},
        {QAbstractSlider::SliderPageStepAdd, 250, 255, 0},
        {QAbstractSlider::SliderPageStepSub, 155, 139, 116},
        {QAbstractSlider::SliderPageStepSub, 10, 0, 255},
        {QAbstractSlider::SliderToMinimum, 155, 155, 100}, // any other: nothing happens
        {QAbstractSlider::SliderToMaximum, 155, 155, 100},
    };
    for (const Case& c : cases) {
        red->setValue(c.start);
        // Set after setValue(), so the red read below is the work of the action and not left over
        // from the positioning or the previous case.
        palette.colours[4] = palette_colour(100, 100, 100);
        red->triggerAction(c.action);
        EXPECT_EQ(red->value(), c.slider) << c.action << " from " << c.start;
        EXPECT_EQ(red_of(), c.red) << c.action << " from " << c.start;
        // Moving one slider must leave the slot's other components alone.
        EXPECT_EQ(palette_green(palette.colours[4]), 100);
    }
    // Dragging the thumb to the top: full red while dragging, and still when released.
    red->setValue(155);
    // With the slider down, a new position counts as a drag of the thumb.
    red->setSliderDown(true);
    red->setSliderPosition(0);
    EXPECT_EQ(red_of(), 255);
    red->setSliderDown(false);
    EXPECT_EQ(red_of(), 255);
    EXPECT_EQ(red->value(), 0);
    // The mouse wheel moves the thumb like a drag.
    red->setValue(100);
    // 120 is one notch of an ordinary mouse wheel.
    QWheelEvent wheel(QPointF(5, 5), red->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(red, &wheel);
    EXPECT_NE(red->value(), 100);
    // How far a notch moves the slider depends on system settings, so the test asks that the slot
    // follows the slider and not for a fixed value.
    EXPECT_EQ(red_of(), 255 - red->value());
    // The blue slider's arrow key towards the top adds blue.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(e.slider(COMPONENT_BLUE), &up);
    // The top is 0, so the key moves the slider from 155 to 154, and 255 - 154 = 101.
    EXPECT_EQ(palette_blue(palette.colours[4]), 101);
}

TEST(palette_editor, a_change_reaches_the_map_the_swatch_the_key_and_survives_cancel) {
    Builder t; // the current focus "Ethernet" shows IP in slot 3
    PaletteEditor e(nullptr);
    e.show();
    e.selectSlot(3);
    QSlider* green = e.slider(COMPONENT_GREEN);
    green->setSliderDown(true);
    // The position is the complement of the wanted green: 255 - 77 = 178.
    green->setSliderPosition(255 - 77);
    green->setSliderDown(false);
    const uint32_t now = palette.colours[3];
    EXPECT_EQ(palette_green(now), 77);
    // Assembled as 0xRRGGBB, the form in which the map, the logical palette and the swatches
    // report a colour. The components are read through the palette's accessors, so the test does
    // not depend on how a slot stores them.
    const uint32_t rgb = static_cast<uint32_t>(palette_red(now)) << 16 | 77u << 8 |
                         static_cast<uint32_t>(palette_blue(now));
    // The map's table holds the palette slots from PALETTE_FIRST_INDEX on, so slot 3 is looked up
    // at that offset.
    EXPECT_EQ(draw::colour_of(3 + PALETTE_FIRST_INDEX), rgb); // the map's colour table
    EXPECT_EQ(logpal_rgb(3), rgb);
    EXPECT_EQ(e.swatch(3)->colour(), rgb);
    // Row 0 of the key is IP, which uses slot 3, so its text has to be repainted in the new
    // colour.
    EXPECT_EQ(t.key.row(0)->palette().color(QPalette::WindowText), QColor::fromRgb(rgb));
    // Changes take effect as the sliders move; Cancel closes the editor and puts nothing back.
    e.cancelButton()->click();
    EXPECT_EQ(palette.colours[3], now) << "Cancel undid a change";
}

TEST(focus_builder, edit_palette_opens_the_palette_editor_over_the_builder) {
    Builder t;
    FocusBuilder b(nullptr);
    b.show();
    QString title;
    QTimer::singleShot(0, [&] {
        auto* e = qobject_cast<PaletteEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(e, nullptr);
        title = e->windowTitle();
        // Closing the editor ends its event loop, so the click on "Edit Palette" below can return.
        e->okButton()->click();
    });
    b.button(FOCUS_BUTTON_PALETTE)->click();
    EXPECT_EQ(title, "Palette Editor");
}

TEST(focus_builder, the_keys_protocol_editor_opens_the_focus_builder) {
    Builder t;
    t.key.show();
    bool enabled = false;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* editor = menu->actions().at(0);
        EXPECT_EQ(editor->text(), "Protocol Editor");
        EXPECT_EQ(editor->data().toInt(), 500);
        enabled = editor->isEnabled();
        // Set before the menu item is chosen: choosing it opens the modal builder, and it is the
        // builder's own event loop that runs this second timer.
        QTimer::singleShot(0, [&] {
            auto* b = qobject_cast<FocusBuilder*>(QApplication::activeModalWidget());
            ASSERT_NE(b, nullptr);
            title = b->windowTitle();
            // Ends the builder's loop, after which the calls unwind through the menu back to the
            // context menu event below.
            b->reject();
        });
        // Chooses the item from the keyboard as a user would, by highlighting it and pressing
        // Return, so the menu's own handling is tested too.
        menu->setActiveAction(editor);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &enter);
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20),
                        t.key.mapToGlobal(QPoint(20, 20)));
    // Does not return until the menu and the builder have both closed, so enabled and title are
    // set by then.
    QCoreApplication::sendEvent(&t.key, &e);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(title, "Focus Builder");
}
