// Foci and colours edited in the Focus Builder and the Palette Editor are written by the exit
// sequence and read back the same by the next start.
#include "gui_support.h"

#include "app/startup.h"
#include "app/subsystems.h"
#include "core/list.h"
#include "gui/focus_builder.h"
#include "gui/gui.h"
#include "gui/palette_editor.h"
#include "gui/wnd.h"
#include "map/cfocus.h"
#include "map/palette.h"
#include "protocols/symbol.h"
#include "support/test_support.h"

#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each focus as name, then protocol/slot pairs.
std::vector<std::string> dictionary_text() {
    // Walks the global dictionary in list order and flattens it to text, so two states compare by
    // value although reloading builds new Focus objects. A focus holding TCP in slot 0 and ARP in
    // slot 7 becomes "New Focus TCP/0 ARP/7".
    std::vector<std::string> out;
    list_each(focus_dictionary, [&](void* d) {
        const auto* f = static_cast<const Focus*>(d);
        std::string line = f->name;
        list_each(f->entries, [&](void* e) {
            const auto* entry = static_cast<const FocusEntry*>(e);
            line += " " + std::string(entry->node->name) + "/" + std::to_string(entry->colour);
        });
        out.push_back(line);
    });
    return out;
}

// Imitates dragging a protocol onto the entry list by sending the enter and drop events straight
// to the viewport. sendEvent delivers synchronously, so the mime data on the stack outlives both
// events.
void drop(FocusBuilder* b, const char* protocol) {
    QMimeData mime;
    mime.setData(FOCUS_PROTOCOL_MIME, QByteArray(protocol));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b->focusEditor()->viewport(), &enter);
    QDropEvent e(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b->focusEditor()->viewport(), &e);
}

// Runs work on the modal dialog of type T once it is open.
template <class T> void when_open(std::function<void(T*)> work) {
    // The zero timer fires only when an event loop runs, which here is the dialog's own modal
    // loop. Call this before the action that opens the dialog. A failed assertion leaves just this
    // lambda, so callers set a flag to prove that work ran.
    QTimer::singleShot(0, [work] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        work(d);
    });
}

} // namespace

TEST(focus_roundtrip, edits_made_in_the_dialogs_survive_exit_and_the_next_start) {
    gui_testing::fresh();
    const std::string dir = testing_support::make_run_dir_copy();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string pcap = testing_support::write_capture(dir + "/c.pcap", 20, [](int i) {
        return testing_support::CaptureFrame{
            testing_support::ether_frame("02:00:00:00:00:01", "02:00:00:00:00:02", 100), 1, i};
    });
    Options options;
    options.settings_file = dir + "/settings.ini";
    options.read_file = pcap;

    subsystems_install();
    StartupState state;
    ASSERT_EQ(startup_engine(options, &state, gui_startup_steps), 0);
    ShellContext context;
    gui_fill_context(&state, &context);
    ASSERT_GT(focus_dictionary->count, 0) << "the shipped foci were not read";

    // Both are declared outside the window's block because they are compared after the window and
    // the subsystems are gone.
    std::vector<std::string> installed;
    Palette edited{};
    {
        MainWindow window(&context);
        window.show();
        bool builder_seen = false, editor_seen = false;
        when_open<FocusBuilder>([&](FocusBuilder* b) {
            builder_seen = b->windowTitle() == "Focus Builder";
            b->newFocus();
            QTreeWidget* list = b->dictionaryList();
            list->clearSelection();
            // The drops are expected to land in the selected focus, and the new one is the last
            // row.
            list->topLevelItem(list->topLevelItemCount() - 1)->setSelected(true);
            drop(b, "TCP");
            drop(b, "ARP");
            // Rows count from zero, so this is ARP; TCP keeps slot 0.
            b->focusEditor()->setCurrentRow(1);
            b->setEntryColour(7);
            // Queued before the palette button is clicked, so that it runs inside the nested
            // editor and OK is pressed after that editor closes.
            when_open<PaletteEditor>([&](PaletteEditor* e) {
                editor_seen = e->windowTitle() == "Palette Editor";
                e->selectSlot(7);
                QSlider* red = e->slider(COMPONENT_RED);
                // Press, move and release mimic a mouse drag. The slider runs opposite to the
                // component: position 243 gives red 12.
                red->setSliderDown(true);
                red->setSliderPosition(255 - 12);
                red->setSliderDown(false);
                e->cancelButton()->click(); // changes stay
            });
            b->button(FOCUS_BUTTON_PALETTE)->click();
            b->button(FOCUS_BUTTON_OK)->click();
        });
        window.action(CMD_PROTOCOL_FOCUS)->trigger();
        EXPECT_TRUE(builder_seen);
        EXPECT_TRUE(editor_seen);
        installed = dictionary_text();
        edited = palette;
        // Guards the back() call below, which is undefined on an empty vector.
        ASSERT_FALSE(installed.empty());
        EXPECT_EQ(installed.back(), "New Focus TCP/0 ARP/7");
        EXPECT_EQ(palette_red(palette.colours[7]), 12);
        window.action(CMD_QUIT)->trigger();
        EXPECT_TRUE(state.exited.load());
    }
    subsystems_stop();

    // The next start reads the file the settings name and selects the focus they name.
    QSettings saved(QString::fromStdString(options.settings_file), QSettings::IniFormat);
    EXPECT_EQ(saved.value("focus").toString(), "New Focus");
    const std::string cfdump = saved.value("cfdump").toString().toStdString();
    // Wipes the colours and foci held in memory, so the comparisons below can only succeed on what
    // the load brings back.
    palette = Palette{};
    cfocus_install(list_create(), nullptr);
    // The temporaries behind both character pointers live until the call returns.
    cfocus_load(cfdump.c_str(), saved.value("focus").toString().toLatin1().constData());
    EXPECT_EQ(dictionary_text(), installed);
    for (int k = 0; k < PALETTE_SLOTS; ++k) {
        EXPECT_EQ(palette.colours[k], edited.colours[k]) << k;
    }
    ASSERT_NE(current_focus, nullptr);
    EXPECT_STREQ(current_focus->name, "New Focus");
    // Compares pointers: the current focus must be the dictionary's own last element, not a copy
    // with an equal name.
    EXPECT_EQ(current_focus, focus_dictionary->tail->data);
}
