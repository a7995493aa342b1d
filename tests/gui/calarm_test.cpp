// The Alarm Builder driven through its controls: opening, showing, clicks, focus-leave commits,
// the list's rows and the buttons.
#include "gui_support.h"

#include "alarms/alarm_fixture.h"
#include "calarm_driver.h"
#include "gui/dialog_units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace alarm_testing;

namespace {

// The stations used throughout. Some tests register them in the name table as alpha and beta;
// without that an address has no name to show and the builder prints "(unresolved)".
const char* const A = "08:00:2B:00:00:0A";
const char* const B = "08:00:2B:00:00:0B";

// The alarm in the form the alarm file uses, with its closing space and newline. Comparing these
// lines checks the object, kind, limit, unit, label and ON/OFF state in one go.
std::string line_of(const Alarm* a) {
    std::string s;
    alarm_line(a, &s);
    return s;
}

std::vector<std::string> lines_of(const List* list) {
    std::vector<std::string> out;
    list_each(list, [&](void* d) { out.push_back(line_of(static_cast<Alarm*>(d))); });
    return out;
}

} // namespace
// Fixture that drives one AlarmBuilder over the alarms set up by AlarmTest. A test usually parses
// alarms, calls open(), works the controls through the short helpers, and then looks at the
// dialog's working copy or, after OK or Cancel, at the real alarm list. The helpers pass on the
// dialog pointer, so open() must come first. The file chooser is static and outlives a test, so
// SetUp clears it each time.
class alarm_builder : public AlarmTest {
protected:
    void SetUp() override {
        // Widgets need a running application object, so it comes before everything else.
        gui_testing::app();
        AlarmTest::SetUp();
        AlarmBuilder::setFileChooser(nullptr);
    }
    void TearDown() override {
        // The dialog goes first, while the alarms it was opened on still exist; its copies share
        // their activations with them.
        dialog.reset();
        AlarmTest::TearDown();
    }

    // Opens the builder, shown and active so that the focus moves as for a user.
    AlarmBuilder& open() {
        dialog = std::make_unique<AlarmBuilder>(nullptr);
        dialog->show();
        dialog->activateWindow();
        // Focus moves only in an active window. Without this wait type() would fail its focus
        // checks, and the commits made on leaving a box would not happen.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }

    template <class W = QWidget> W* ctl(int32_t id) {
        return calarm_testing::ctl<W>(dialog.get(), id);
    }
    QTreeWidget* rows() { return calarm_testing::rows(dialog.get()); }
    void click(int32_t id) { calarm_testing::click(dialog.get(), id); }
    bool checked(int32_t id) { return ctl<QAbstractButton>(id)->isChecked(); }
    QString text(int32_t id) { return calarm_testing::text(dialog.get(), id); }
    void type(int32_t id, const QString& value) { calarm_testing::type(dialog.get(), id, value); }
    void double_click_row(int i) { calarm_testing::double_click_row(dialog.get(), i); }
    // Index of the ON/OFF image of row i.
    int image(int i) { return rows()->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt(); }

    std::unique_ptr<AlarmBuilder> dialog;
};

TEST_F(alarm_builder, cancel_after_edits_leaves_the_alarms_their_lists_and_activations) {
    parse("Threshold network low 1000000 pkts \"always\" ON\n"
          "Occurrence protocol ARP \"ARP seen\" OFF\n");
    alarm_arm_all();
    // Only the first alarm fires: with no traffic the network is below 1000000 packets, and the
    // ARP alarm is OFF.
    EXPECT_EQ(fired_in_cycle(), 1);
    // Kept as a pointer, so the check after Cancel can tell the untouched alarm from an equal one
    // put in its place.
    Alarm* first = nth(0);
    const std::vector<std::string> before = lines_of(alarm_list());
    const int32_t pending = alarm_pending_count();
    const int32_t active = alarm_active_count();

    open();
    ASSERT_EQ(rows()->topLevelItemCount(), 2);
    click(CALARM_NEW);
    // The press also makes row 0 current, so the value typed next goes to the first alarm and not
    // to the new one.
    double_click_row(0);
    type(CALARM_VALUE, "7");
    rows()->setCurrentItem(rows()->topLevelItem(1));
    click(CALARM_DELETE);
    EXPECT_EQ(dialog->current()->activations, nth(1)->activations); // the copy shares it
    click(CALARM_CANCEL);
    EXPECT_FALSE(dialog->isVisible());

    EXPECT_EQ(nth(0), first);
    EXPECT_EQ(lines_of(alarm_list()), before);
    EXPECT_EQ(alarm_pending_count(), pending);
    EXPECT_EQ(alarm_active_count(), active);
    EXPECT_EQ(alarm_activation_count(first), 1);
}

TEST_F(alarm_builder, ok_without_changes_keeps_the_alarms_with_their_activations_pending_again) {
    // The entry and its name are both allocated on the heap and handed to the name table; the test
    // does not free them.
    hostc_add_ether(new HostEntry{nullptr, hutil_strdup("alpha"), testing_support::ether(A)});
    parse("Threshold network low 1000000 pkts \"always\" ON\n"
          "Threshold host 08:00:2B:00:00:0A high 1 pkts \"A sends\" ON\n");
    alarm_arm_all();
    // One packet from A is enough for the limit of 1, so the second alarm fires along with the one
    // that fires on low traffic.
    frame(A, B, 100, 100);
    EXPECT_EQ(fired_in_cycle(), 2);
    const std::vector<std::string> before = lines_of(alarm_list());
    EXPECT_EQ(alarm_active_count(), 2);

    open();
    click(CALARM_OK);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    EXPECT_EQ(lines_of(alarm_list()), before);
    // OK moves both alarms from active back to pending but keeps their histories: each still has
    // its one activation. The next cycle then fires both again and raises the count to 2.
    EXPECT_EQ(alarm_pending_count(), 2);
    EXPECT_EQ(alarm_active_count(), 0);
    EXPECT_EQ(alarm_activation_count(nth(0)), 1);
    EXPECT_EQ(alarm_activation_count(nth(1)), 1);
    EXPECT_EQ(fired_in_cycle(), 2); // bound anew
    EXPECT_EQ(alarm_activation_count(nth(1)), 2);
}

TEST_F(alarm_builder, opens_with_the_first_alarm_shown_and_every_control_in_place) {
    parse("Threshold host 08:00:2B:00:00:0A high 100 kbytes \"Server busy\" ON\n"
          "Occurrence protocol ARP \"ARP seen\" OFF\n");
    open();
    EXPECT_EQ(dialog->windowTitle(), "Alarm Builder");
    EXPECT_EQ(dialog->objectName(), "calarm10024");
    EXPECT_EQ(rows()->topLevelItem(0)->text(0), "Server busy");
    EXPECT_EQ(rows()->topLevelItem(1)->text(0), "ARP seen");
    // The image index is the reverse of what one might expect: 0 stands for ON and 1 for OFF.
    EXPECT_EQ(image(0), 0);
    EXPECT_EQ(image(1), 1);
    EXPECT_TRUE(rows()->topLevelItem(0)->isSelected());
    EXPECT_TRUE(rows()->hasFocus());
    EXPECT_TRUE(checked(CALARM_HOST));
    EXPECT_TRUE(checked(CALARM_THRESHOLD_HI));
    EXPECT_TRUE(checked(CALARM_KBYTES));
    EXPECT_EQ(text(CALARM_VALUE), "100");
    EXPECT_EQ(text(CALARM_LABEL_A), "Name/Address");
    EXPECT_EQ(text(CALARM_OPERAND_A), "(unresolved)"); // not in the resolver's tables
    // A host alarm has a single operand, so the second box shows N/A and cannot be used; only a
    // link needs both.
    EXPECT_EQ(text(CALARM_OPERAND_B), "N/A");
    EXPECT_FALSE(ctl(CALARM_OPERAND_B)->isEnabled());

    // Places and sizes in dialog units, and the tab order of the table.
    const DialogUnits du(dialog->font());
    // The expected places are worked out from the dialog's own font, because dialog units scale
    // with it; fixed pixels would hold for one font only.
    EXPECT_EQ(dialog->size(), du.size(370, 249));
    EXPECT_EQ(ctl(CALARM_LIST)->geometry(), du.rect(15, 18, 130, 112));
    EXPECT_EQ(ctl(CALARM_VALUE)->geometry(), du.rect(170, 138, 180, 12));
    EXPECT_EQ(ctl(CALARM_OK)->geometry(), du.rect(305, 230, 50, 14));
    // A radio whose text needs more room grows into the space beside it, never over the next.
    const QRect protocol = ctl(CALARM_PROTOCOL)->geometry();
    EXPECT_EQ(protocol.topLeft(), du.rect(287, 16, 47, 8).topLeft());
    EXPECT_GE(protocol.width(), du.x(47));
    EXPECT_GE(protocol.height(), du.y(8));
    const QRect occurrence = ctl(CALARM_OCCURRENCE)->geometry();
    // The radio may have grown to fit its text, so two things are checked: it ends before the next
    // radio starts, and it is at least as wide as its text asks for.
    EXPECT_LT(occurrence.right(), ctl(CALARM_THRESHOLD_HI)->x());
    EXPECT_LE(ctl(CALARM_OCCURRENCE)->sizeHint().width(), occurrence.width());
    const int32_t order[] = {CALARM_LIST,
                             CALARM_NEW,
                             CALARM_DELETE,
                             CALARM_HOST,
                             CALARM_LINK,
                             CALARM_NETWORK,
                             CALARM_PROTOCOL,
                             CALARM_OPERAND_A,
                             CALARM_OCCURRENCE,
                             CALARM_THRESHOLD_HI,
                             CALARM_THRESHOLD_LO,
                             CALARM_KBYTES,
                             CALARM_PKTS,
                             CALARM_BANDWIDTH,
                             CALARM_VALUE,
                             CALARM_PLAY_WAVE,
                             CALARM_WAVE_FILE,
                             CALARM_BROWSE_WAVE,
                             CALARM_RUN_COMMAND,
                             CALARM_COMMAND,
                             CALARM_BROWSE_COMMAND,
                             CALARM_CANCEL,
                             CALARM_OK}; // combo 10025 is disabled here
    QWidget* w = ctl(CALARM_LIST);
    for (size_t i = 1; i < std::size(order); ++i) {
        w = w->nextInFocusChain();
        // Skips what the Tab key would skip as well: widgets without tab focus, disabled ones, and
        // those that pass their focus to another widget. The chain also holds labels and inner
        // parts of the controls, so a plain step would not match the table.
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || w->focusProxy()) {
            w = w->nextInFocusChain();
        }
        EXPECT_EQ(w, ctl(order[i])) << "after " << order[i - 1];
    }
}

TEST_F(alarm_builder, new_shows_a_network_threshold_lo_in_kbytes_of_value_0_switched_off) {
    open();
    EXPECT_EQ(dialog->current(), nullptr); // no alarm: nothing shown, clicks change nothing
    // With no current alarm there is nothing to change, so a clicked radio must not stay checked.
    click(CALARM_HOST);
    click(CALARM_BANDWIDTH);
    EXPECT_FALSE(checked(CALARM_HOST));
    EXPECT_FALSE(checked(CALARM_BANDWIDTH));
    click(CALARM_NEW);
    ASSERT_EQ(rows()->topLevelItemCount(), 1);
    EXPECT_EQ(rows()->topLevelItem(0)->text(0), "New Alarm");
    EXPECT_TRUE(rows()->topLevelItem(0)->isSelected());
    EXPECT_EQ(image(0), 1);
    EXPECT_TRUE(checked(CALARM_NETWORK));
    EXPECT_TRUE(checked(CALARM_THRESHOLD_LO));
    EXPECT_FALSE(checked(CALARM_THRESHOLD_HI));
    EXPECT_FALSE(checked(CALARM_OCCURRENCE));
    EXPECT_TRUE(checked(CALARM_KBYTES));
    EXPECT_EQ(text(CALARM_VALUE), "0");
    for (int32_t id : {CALARM_OPERAND_A, CALARM_OPERAND_B}) {
        EXPECT_EQ(text(id), "N/A");
        EXPECT_FALSE(ctl(id)->isEnabled());
    }
    click(CALARM_OK);
    ASSERT_EQ(alarm_list()->count, 1);
    // The alarm reaches the real list only through OK, and it is written as OFF because a new
    // alarm starts switched off.
    EXPECT_EQ(line_of(nth(0)), "Threshold network low 0 kbytes \"New Alarm\" OFF \n");
}

TEST_F(alarm_builder, a_value_is_read_clamped_and_limited_to_100_under_bandwidth) {
    // A value out of range under bandwidth becomes 0 instead of the nearest limit: 150 gives 0,
    // while 100 is kept. The other units accept negative numbers. Leading blanks and trailing
    // letters are ignored, so "  -12abc" gives -12, text without a number gives 0, and numbers too
    // large for 32 bits stop at the ends of the range.
    struct Case {
        int32_t unit;
        const char* typed;
        const char* shown;
        int32_t value;
    } const cases[] = {
        {CALARM_BANDWIDTH, "150", "0", 0},
        {CALARM_PKTS, "150", "150", 150},
        {CALARM_BANDWIDTH, "100", "100", 100},
        {CALARM_BANDWIDTH, "-1", "0", 0},
        {CALARM_KBYTES, "  -12abc", "-12", -12},
        {CALARM_KBYTES, "+7", "7", 7},
        {CALARM_PKTS, "abc", "0", 0},
        {CALARM_PKTS, "99999999999", "2147483647", INT32_MAX},
        {CALARM_PKTS, "-99999999999999999999", "-2147483648", INT32_MIN},
    };
    open();
    click(CALARM_NEW);
    for (const Case& c : cases) {
        // The unit is chosen before typing because the limit of 100 is applied when the box is
        // left, according to the unit set at that moment.
        click(c.unit);
        type(CALARM_VALUE, QString::fromLatin1(c.typed));
        EXPECT_EQ(text(CALARM_VALUE), c.shown) << c.typed;
        EXPECT_EQ(dialog->current()->value, c.value) << c.typed;
    }
}

TEST_F(alarm_builder, tabbing_through_the_value_box_of_an_occurrence_commits_0) {
    parse("Occurrence host 08:00:2B:00:00:0A \"seen\" ON\n"
          "Threshold network high 5 pkts \"five\" ON\n");
    open();
    EXPECT_TRUE(checked(CALARM_OCCURRENCE));
    EXPECT_EQ(text(CALARM_VALUE), "N/A");
    EXPECT_TRUE(ctl<QLineEdit>(CALARM_VALUE)->isReadOnly());
    ctl(CALARM_VALUE)->setFocus(Qt::TabFocusReason);
    // The box is read-only, but leaving it still commits its text. "N/A" holds no number, so it is
    // read as 0.
    QTest::keyClick(ctl(CALARM_VALUE), Qt::Key_Tab);
    EXPECT_EQ(text(CALARM_VALUE), "0");
    EXPECT_EQ(dialog->current()->value, 0);

    // "Occurrence" clears the unit radios; a unit click then changes the unit unchecked.
    rows()->setCurrentItem(rows()->topLevelItem(1));
    click(CALARM_OCCURRENCE);
    EXPECT_EQ(dialog->current()->kind, ALARM_OCCURRENCE);
    EXPECT_EQ(text(CALARM_VALUE), "N/A");
    for (int32_t id : {CALARM_KBYTES, CALARM_PKTS, CALARM_BANDWIDTH}) {
        EXPECT_FALSE(checked(id)) << id;
    }
    click(CALARM_BANDWIDTH);
    EXPECT_EQ(dialog->current()->unit, ALARM_BANDWIDTH);
    EXPECT_FALSE(checked(CALARM_BANDWIDTH));
    // Going back to a threshold shows what the alarm still holds: the unit set while its radio
    // stayed unchecked, and the value 5 from the parsed line, which the N/A on screen had not
    // replaced.
    click(CALARM_THRESHOLD_HI);
    EXPECT_TRUE(checked(CALARM_BANDWIDTH));
    EXPECT_EQ(text(CALARM_VALUE), "5");
}

TEST_F(alarm_builder, protocol_disables_the_threshold_controls_and_lists_the_tree) {
    open();
    click(CALARM_NEW);
    // A new alarm is a threshold, but a protocol can only be watched for occurrence, so this click
    // changes the kind as well as the object.
    click(CALARM_PROTOCOL);
    EXPECT_TRUE(checked(CALARM_PROTOCOL));
    EXPECT_TRUE(checked(CALARM_OCCURRENCE));
    EXPECT_EQ(dialog->current()->kind, ALARM_OCCURRENCE);
    EXPECT_EQ(dialog->current()->object_type, ALARM_OBJECT_PROTOCOL);
    for (int32_t id : {CALARM_THRESHOLD_HI, CALARM_THRESHOLD_LO, CALARM_KBYTES, CALARM_PKTS,
                       CALARM_BANDWIDTH, CALARM_VALUE, CALARM_OPERAND_B}) {
        EXPECT_FALSE(ctl(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(ctl(CALARM_OCCURRENCE)->isEnabled());
    EXPECT_TRUE(ctl(CALARM_OPERAND_A)->isEnabled());
    EXPECT_EQ(text(CALARM_LABEL_A), "Protocol");
    EXPECT_EQ(text(CALARM_OPERAND_A), "");

    // The fixture's tree: ROOT > ETHER > (IP, ARP, catch-all).
    auto* combo = ctl<QComboBox>(CALARM_OPERAND_A);
    // Reads the items with their indent of two spaces for each level of the tree, so both the
    // order and the depth are compared.
    auto items = [combo] {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) {
            out << combo->itemText(i);
        }
        return out;
    };
    EXPECT_EQ(items(), QStringList({"All traffic", "  Ethernet", "    Internet Protocol",
                                    "    Address resolution"}));
    // R > (A > (A1, last), B, last): a node with children comes after its next siblings'
    // run, before its own children; a last leaf is left out.
    ProtocolNode r{}, a{}, a1{}, a_last{}, b{}, last{};
    // A small tree on the stack that the shipped one does not cover: A has children and also a
    // later sibling. B is therefore listed before A, and A1 follows its parent. Both "A other" and
    // "other" are last leaves and drop out, which leaves R, B, A, A1.
    const std::pair<ProtocolNode*, const char*> described[] = {
        {&r, "R"}, {&a, "A"}, {&a1, "A1"}, {&a_last, "A other"}, {&b, "B"}, {&last, "other"}};
    for (auto [node, text] : described) {
        std::strcpy(node->description, text);
    }
    r.child = &a;
    a.child = &a1;
    a1.next = &a_last;
    a.next = &b;
    b.next = &last;
    // The global root is swapped only for the one click that fills the list and is put back before
    // anything else can use it.
    ProtocolNode* const shipped = protocol_root;
    protocol_root = &r;
    click(CALARM_PROTOCOL);
    protocol_root = shipped;
    EXPECT_EQ(items(), QStringList({"R", "  B", "  A", "    A1"}));
    // Fills the list from the shipped tree again, so that the steps below do not choose among
    // entries made from the local nodes.
    click(CALARM_PROTOCOL);

    // A typed beginning of a description (any case, without the indent) picks the protocol.
    type(CALARM_OPERAND_A, QStringLiteral("address"));
    EXPECT_EQ(dialog->current()->protocol, symbol_lookup("ARP")->node);
    EXPECT_EQ(text(CALARM_OPERAND_A), "Address resolution");
    // Choosing an item takes it at once.
    const int ip = combo->findText(QStringLiteral("    Internet Protocol"));
    ASSERT_GE(ip, 0);
    combo->setCurrentIndex(ip);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit combo->activated(ip);
    EXPECT_EQ(dialog->current()->protocol, symbol_lookup("IP")->node);
    // Text that matches no description clears the protocol instead of keeping the earlier one. The
    // next line picks ARP again, so that the alarm is complete when OK is clicked.
    type(CALARM_OPERAND_A, QStringLiteral("nothing like it"));
    EXPECT_EQ(dialog->current()->protocol, nullptr);
    type(CALARM_OPERAND_A, QStringLiteral("Addr"));
    // The new alarm starts OFF, so one double click turns it ON, as the written line shows.
    double_click_row(0);
    EXPECT_EQ(image(0), 0);
    click(CALARM_OK);
    EXPECT_EQ(line_of(nth(0)), "Occurrence protocol ARP \"New Alarm\" ON \n");
}

TEST_F(alarm_builder, host_and_link_on_an_occurrence_follow_the_threshold_hi_they_show) {
    hostc_add_ether(new HostEntry{nullptr, hutil_strdup("alpha"), testing_support::ether(A)});
    hostc_add_ether(new HostEntry{nullptr, hutil_strdup("beta"), testing_support::ether(B)});
    parse("Occurrence protocol ARP \"ARP seen\" ON\n");
    open();
    // Host has no protocol to watch, so the alarm turns into a high threshold. The stored kind and
    // level must change together with the radios, or the dialog would show one alarm and save
    // another.
    click(CALARM_HOST);
    EXPECT_TRUE(checked(CALARM_HOST));
    EXPECT_TRUE(checked(CALARM_THRESHOLD_HI));
    EXPECT_EQ(dialog->current()->kind, ALARM_THRESHOLD);
    EXPECT_EQ(dialog->current()->level, ALARM_HIGH);
    EXPECT_EQ(text(CALARM_OPERAND_A), ""); // no station yet: empty, not "(unresolved)"
    EXPECT_EQ(text(CALARM_VALUE), "0");
    EXPECT_TRUE(ctl(CALARM_VALUE)->isEnabled());
    EXPECT_FALSE(ctl<QLineEdit>(CALARM_VALUE)->isReadOnly());
    // The station names, in the reverse of the name table's visiting order.
    auto* combo = ctl<QComboBox>(CALARM_OPERAND_A);
    QStringList names;
    for (HostEntry* e : hostc_ether_names()) {
        // Prepending reverses the order in which the name table is visited, which is the order the
        // combo is expected to have.
        names.prepend(QString::fromLatin1(e->name));
    }
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(QStringList({combo->itemText(0), combo->itemText(1)}), names);

    click(CALARM_LINK);
    EXPECT_EQ(text(CALARM_LABEL_A), "Source");
    EXPECT_EQ(text(CALARM_LABEL_B), "Destination");
    EXPECT_TRUE(ctl(CALARM_OPERAND_B)->isEnabled());
    type(CALARM_OPERAND_A, QStringLiteral("alpha"));
    // An address typed in lower case must find the same station as the registered one, so the
    // operand ends up as the entry named beta.
    type(CALARM_OPERAND_B, QString::fromLatin1(B).toLower());
    EXPECT_EQ(dialog->current()->host_a.load()->name, std::string("alpha"));
    EXPECT_EQ(dialog->current()->host_b.load()->name, std::string("beta"));
    click(CALARM_OK);
    // Stations are written by address even when they were typed by name. The label and the ON
    // state come through both changes of object.
    EXPECT_EQ(line_of(nth(0)), "Threshold link 08:00:2B:00:00:0A 08:00:2B:00:00:0B high 0 kbytes "
                               "\"ARP seen\" ON \n");
}

TEST_F(alarm_builder, double_click_switches_the_icon_and_an_off_alarm_stops_firing) {
    parse("Threshold network low 1000000 pkts \"always\" ON\n");
    alarm_arm_all();
    EXPECT_EQ(fired_in_cycle(), 1);
    open();
    EXPECT_EQ(image(0), 0);
    // Three double clicks in this test take the alarm from ON to OFF, back to ON and to OFF again,
    // so it is the last state that OK has to apply.
    double_click_row(0);
    EXPECT_EQ(image(0), 1);
    EXPECT_EQ(dialog->current()->disabled, 1);
    double_click_row(0);
    EXPECT_EQ(image(0), 0);
    double_click_row(0);
    EXPECT_EQ(nth(0)->disabled, 0); // the copy only, until OK
    // The real alarm is still ON while the dialog is open, so it fires a second time. That makes
    // the activation count 2 at the end, carried over by OK.
    EXPECT_EQ(fired_in_cycle(), 1);
    click(CALARM_OK);
    EXPECT_EQ(fired_in_cycle(), 0);
    EXPECT_EQ(line_of(nth(0)), "Threshold network low 1000000 pkts \"always\" OFF \n");
    EXPECT_EQ(alarm_activation_count(nth(0)), 2);
}

TEST_F(alarm_builder, enter_moves_the_focus_on_and_escape_and_close_do_nothing) {
    open();
    click(CALARM_NEW);
    click(CALARM_PKTS);
    ctl(CALARM_VALUE)->setFocus(Qt::TabFocusReason);
    ctl<QLineEdit>(CALARM_VALUE)->setText(QStringLiteral("042"));
    // Enter does what Tab does: it commits the text, with 042 rewritten as 42, and moves on to the
    // next control in the tab order.
    QTest::keyClick(ctl(CALARM_VALUE), Qt::Key_Return);
    EXPECT_TRUE(ctl(CALARM_PLAY_WAVE)->hasFocus());
    EXPECT_EQ(text(CALARM_VALUE), "42");
    EXPECT_EQ(dialog->current()->value, 42);
    ctl(CALARM_OK)->setFocus(Qt::TabFocusReason);
    // Key_Enter with the keypad modifier is the Enter key of the number pad. On the OK button it
    // must only move the focus; pressing the button would close the dialog and store the new
    // alarm.
    QTest::keyClick(ctl(CALARM_OK), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(ctl(CALARM_CANCEL)->hasFocus() || ctl(CALARM_LIST)->hasFocus());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // close() returns false when the dialog ignores the close event, so it stays open and the new
    // alarm stays in the working copy only.
    EXPECT_TRUE(dialog->close() == false);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(alarm_list()->count, 0);
}

TEST_F(alarm_builder, labels_are_edited_up_to_80_characters_and_an_empty_edit_changes_nothing) {
    open();
    click(CALARM_NEW);
    QTreeWidgetItem* row = rows()->topLevelItem(0);
    auto edit = [&](const QString& typed) {
        return calarm_testing::edit_label(dialog.get(), 0, typed);
    };
    // The helper returns the editor's length limit. Of the 100 characters typed, the last 20 are
    // dropped, and the alarm and its row both keep 80.
    EXPECT_EQ(edit(QString(100, QLatin1Char('x'))), 80);
    EXPECT_EQ(std::string(dialog->current()->notify), std::string(80, 'x'));
    EXPECT_EQ(row->text(0), QString(80, QLatin1Char('x')));
    edit(QStringLiteral("Server busy"));
    EXPECT_EQ(std::string(dialog->current()->notify), "Server busy");
    // An empty edit is thrown away: the earlier label must remain in the alarm and must also come
    // back in the row.
    edit(QString());
    EXPECT_EQ(std::string(dialog->current()->notify), "Server busy");
    EXPECT_EQ(row->text(0), "Server busy");
}

TEST_F(alarm_builder, delete_keeps_the_copy_current_until_another_row_and_ok_drops_it) {
    parse("Threshold network high 1 pkts \"one\" ON\n"
          "Threshold network high 2 pkts \"two\" ON\n");
    open();
    rows()->setCurrentItem(rows()->topLevelItem(1));
    // The pointer stays usable after the delete because the dialog keeps the removed copy for as
    // long as it is current; once another row is selected it must not be used.
    Alarm* two = dialog->current();
    click(CALARM_DELETE);
    EXPECT_EQ(rows()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->current(), two);
    // The working list has already lost the alarm, although the controls still show it. That is
    // why a later edit of this copy cannot reach the saved alarms.
    EXPECT_EQ(dialog->working()->count, 1);
    click(CALARM_DELETE); // no current row: nothing more goes
    EXPECT_EQ(rows()->topLevelItemCount(), 1);
    type(CALARM_VALUE, QStringLiteral("9")); // edits the deleted copy, which goes nowhere
    EXPECT_EQ(two->value, 9);
    rows()->setCurrentItem(rows()->topLevelItem(0));
    EXPECT_EQ(text(CALARM_VALUE), "1");
    click(CALARM_OK);
    EXPECT_EQ(lines_of(alarm_list()),
              std::vector<std::string>{"Threshold network high 1 pkts \"one\" ON \n"});
}

TEST_F(alarm_builder, browse_asks_for_sounds_and_programs_and_a_cancelled_choice_changes_nothing) {
    std::vector<CalarmFileRequest> asked;
    QString answer;
    // The lambda holds references to this test's local variables while the chooser is static, so
    // it must not be called after the test; the next SetUp removes it.
    AlarmBuilder::setFileChooser([&](QWidget* owner, const CalarmFileRequest& r) {
        EXPECT_EQ(owner, dialog.get());
        asked.push_back(r);
        return answer;
    });
    open();
    click(CALARM_NEW);
    // 11 + 120 + 9 = 140 characters, well over the 80 allowed for a label, to show that this limit
    // does not apply to the wave file.
    const QString long_path = QStringLiteral("/home/user/") + QString(120, QLatin1Char('s')) +
                              QStringLiteral("/bell.wav");
    answer = long_path;
    click(CALARM_BROWSE_WAVE);
    // The space and the quotes are deliberate. Unquoted, the path would split into several words;
    // the stored command has to split back into exactly this one.
    answer = QStringLiteral("/opt/my tools/alert \"now\"");
    click(CALARM_BROWSE_COMMAND);
    // An empty answer stands for a cancelled choice, so the third request must leave the long path
    // in place.
    answer.clear();
    click(CALARM_BROWSE_WAVE);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].filters,
              QStringList({QStringLiteral("WAV files (*.wav)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(asked[0].default_suffix, "wav");
    EXPECT_EQ(asked[1].filters, QStringList({QStringLiteral("Programs (*)")}));
    EXPECT_EQ(text(CALARM_WAVE_FILE), long_path); // whole, not cut at 80 characters
    EXPECT_EQ(dialog->current()->wave_file, long_path.toStdString());
    // Quoted so that the command line names the one program.
    EXPECT_EQ(alarm_split_command(dialog->current()->command),
              std::vector<std::string>{"/opt/my tools/alert \"now\""});
    // Typed texts go in when their box is left; the boxes follow the check boxes.
    type(CALARM_COMMAND, QStringLiteral("logger alarm"));
    EXPECT_EQ(std::string(dialog->current()->command), "logger alarm");
    // One click sets each flag to 1, so neither choosing a file nor typing a command had ticked
    // its box before.
    click(CALARM_PLAY_WAVE);
    click(CALARM_RUN_COMMAND);
    EXPECT_EQ(dialog->current()->play_wave, 1);
    EXPECT_EQ(dialog->current()->run_command, 1);
    click(CALARM_PLAY_WAVE);
    EXPECT_EQ(dialog->current()->play_wave, 0);
    EXPECT_FALSE(checked(CALARM_PLAY_WAVE));
}
