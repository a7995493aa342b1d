// The custom focus file, focus selection, link colours, the palette section and the logical
// palette.
#include "core/ui_hooks.h"
#include "map/cfocus.h"
#include "map/display.h"
#include "map/logpal.h"
#include "map/palette.h"
#include "model/net.h"
#include "model/ring.h"
#include "protocols/pdl_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using pdl_testing::node_of;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order, so the expected bytes are fixed: 33
// becomes 21 00 00 00 in hexadecimal.
void put_u32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}
// Adds no newline or terminator; callers append the "\n" that ends a name in the file.
void put_text(Bytes* b, const std::string& s) {
    b->insert(b->end(), s.begin(), s.end());
}

// A palette section of n colours, colour k being (k, 2k, 3k).
Bytes palette_section(uint32_t count, uint32_t colours) {
    Bytes b;
    // The announced count and the number of colours written are separate arguments, so a test can
    // build a section that is shorter than it claims.
    put_u32(&b, count);
    for (uint32_t k = 0; k < colours; ++k) {
        b.insert(b.end(), {uint8_t(k), uint8_t(2 * k), uint8_t(3 * k), 0});
    }
    return b;
}

// Holds the texts as strings because the pointers passed to the callback need not stay valid after
// it returns.
struct Message {
    std::string title, text;
    MessageIcon icon;
};
// Global because the message box hook is a plain function without a context argument. The fixture
// empties it before each test.
std::vector<Message> messages;
void record_message(const char* title, const char* text, MessageIcon icon) {
    messages.push_back(Message{title, text, icon});
}

// One entry as the test compares it.
struct Entry {
    std::string protocol;
    int32_t colour;
    bool operator==(const Entry&) const = default;
};
// A copy by value of one focus. Protocols are held by name and not by node pointer, so views taken
// before and after a reload can be compared with ==.
struct FocusView {
    std::string name;
    std::vector<Entry> entries;
    bool operator==(const FocusView&) const = default;
};

// Flattens the global dictionary in list order, duplicates included. A dictionary that was never
// installed reads as empty.
std::vector<FocusView> dictionary() {
    std::vector<FocusView> out;
    if (focus_dictionary == nullptr) {
        return out;
    }
    list_each(focus_dictionary, [&](void* d) {
        const auto* f = static_cast<const Focus*>(d);
        FocusView v{f->name, {}};
        list_each(f->entries, [&](void* e) {
            const auto* entry = static_cast<const FocusEntry*>(e);
            v.entries.push_back(Entry{entry->node->name, entry->colour});
        });
        // Every snapshot also checks that the stored count matches the length of the entry list,
        // so all tests that compare dictionaries guard this rule too.
        EXPECT_EQ(f->count, static_cast<int32_t>(v.entries.size())) << f->name;
        out.push_back(v);
    });
    return out;
}

// Prepares the protocol tree, a black palette, an empty dictionary and a recording message box.
// All four are process-wide, which is why each test sets them again and the end of the test puts
// the message box back.
class cfocus : public ::testing::Test {
protected:
    void SetUp() override {
        // The protocols must be parsed first: node_of finds nodes by name in the parsed tree, and
        // focus entries point at those nodes.
        ASSERT_NE(pdl_testing::parse(pdl_testing::EXAMPLE), nullptr);
        dir = testing_support::make_temp_dir();
        path = dir + "/cfdump.bin";
        palette = Palette{};
        draw::reset_colours();
        cfocus_install(list_create(), nullptr);
        messages.clear();
        // From here on messages are recorded and not shown; the previous handler is kept for
        // TearDown.
        previous_box = ui_set_message_box(record_message);
    }
    void TearDown() override {
        ui_set_message_box(previous_box);
        // Leaves no focus of this test in the global dictionary and no current focus.
        cfocus_install(list_create(), nullptr);
    }
    void write(const Bytes& b) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes read_back() {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Builds the focus completely and then hands it to the list. The protocol names must exist in
    // the parsed example, because the entry stores the node that node_of returns.
    static void add_focus(List* foci, const char* name, std::vector<Entry> entries) {
        Focus* f = focus_create(name);
        for (const Entry& e : entries) {
            focus_add(f, node_of(e.protocol.c_str()), e.colour);
        }
        list_append(foci, f);
    }

    std::string dir, path;
    MessageBoxFn previous_box = nullptr;
};

TEST_F(cfocus, dump_writes_the_palette_then_each_focus_byte_for_byte) {
    // Only the first and last of the 33 slots get a colour, so a shift by one slot or a missing
    // last slot shows in the bytes.
    palette.colours[0] = palette_colour(1, 2, 3);
    palette.colours[32] = palette_colour(255, 128, 64);
    List* foci = list_create();
    add_focus(foci, "Ethernet", {{"IP", 3}, {"ARP", 31}});
    add_focus(foci, "None", {});
    cfocus_install(foci, nullptr);
    ASSERT_EQ(cfocus_dump(path.c_str()), 0);

    Bytes expected;
    // The palette section takes 136 bytes: a four-byte count and 33 colours of four bytes, each
    // red, green, blue and a zero.
    put_u32(&expected, 33);
    expected.insert(expected.end(), {1, 2, 3, 0});
    for (int k = 1; k < 32; ++k) {
        put_u32(&expected, 0);
    }
    expected.insert(expected.end(), {255, 128, 64, 0});
    // A focus is a name line and an entry count, then a protocol line and a colour for each entry.
    // No number of foci is written, so a reader can only stop at the end of the file.
    put_text(&expected, "Ethernet\n");
    put_u32(&expected, 2);
    put_text(&expected, "IP\n");
    put_u32(&expected, 3);
    put_text(&expected, "ARP\n");
    put_u32(&expected, 31);
    // A focus without entries still writes its zero count; without it the next name would be read
    // as a number.
    put_text(&expected, "None\n");
    put_u32(&expected, 0);
    EXPECT_EQ(read_back(), expected);
}

TEST_F(cfocus, a_file_written_and_read_back_gives_the_same_dictionary_and_palette) {
    for (int k = 0; k < PALETTE_SLOTS; ++k) {
        // All components fit in a byte, since 7 * 32 is 224. Slot 5 becomes (5, 250, 35), the
        // 0x05FA23 looked up in the drawing layer below.
        palette.colours[k] = palette_colour(k, 255 - k, 7 * k);
    }
    const Palette written = palette;
    List* foci = list_create();
    // The set holds a protocol listed twice in one focus, two foci of the same name and a focus
    // with an empty name. None of these may be merged or dropped on the way through the file.
    add_focus(foci, "Ethernet", {{"IP", 3}, {"TCP", 5}, {"IP", 9}});
    add_focus(foci, "Web", {{"WEB", 0}, {"DNS", 31}, {"OTHER_TCP", 12}});
    add_focus(foci, "Ethernet", {{"ARP", 1}});
    add_focus(foci, "", {});
    cfocus_install(foci, nullptr);
    const std::vector<FocusView> before = dictionary();
    ASSERT_EQ(cfocus_dump(path.c_str()), 0);

    // Palette and dictionary are cleared so that what is compared below can only come from the
    // file.
    palette = Palette{};
    cfocus_install(list_create(), nullptr);
    // The result is the number of foci read, counting the nameless one and both of equal name.
    EXPECT_EQ(cfocus_read(path.c_str()), 4);
    EXPECT_EQ(dictionary(), before);
    for (int k = 0; k < PALETTE_SLOTS; ++k) {
        EXPECT_EQ(palette.colours[k], written.colours[k]) << k;
    }
    // Reading registered the palette with the drawing layer: slot k is index k + 8.
    EXPECT_EQ(draw::colour_of(8 + 5), 0x05FA23u);
    // Reading fills the dictionary but selects nothing.
    EXPECT_EQ(current_focus, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(cfocus, a_missing_file_shows_a_warning_and_leaves_the_dictionary_empty) {
    const std::string missing = dir + "/nothing.bin";
    // A missing file gives -1, which keeps it apart from a file that holds no foci.
    EXPECT_EQ(cfocus_read(missing.c_str()), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Orvath Software");
    EXPECT_EQ(messages[0].text, "Custom Focus: Could not open file " + missing + " for parsing");
    EXPECT_EQ(messages[0].icon, MESSAGE_WARNING);
    EXPECT_TRUE(dictionary().empty());
    EXPECT_EQ(palette.colours[0], 0u); // all black
}

struct ReadCase {
    const char* what;
    Bytes file;
    std::vector<FocusView> expected;
};

// Writes a full palette and then the foci in the layout of cfocus_dump, with true counts. Tests
// spoil the result afterwards, by cutting it or by naming a protocol that does not exist.
Bytes foci_bytes(std::initializer_list<std::pair<std::string, std::vector<Entry>>> foci) {
    Bytes b = palette_section(33, 33);
    for (const auto& [name, entries] : foci) {
        put_text(&b, name + "\n");
        put_u32(&b, static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            put_text(&b, e.protocol + "\n");
            put_u32(&b, static_cast<uint32_t>(e.colour));
        }
    }
    return b;
}

Bytes cut(Bytes b, size_t drop) {
    // The caller must not drop more than the size, as the unsigned subtraction would wrap to a
    // huge length.
    b.resize(b.size() - drop);
    return b;
}

TEST_F(cfocus, reading_skips_unknown_protocols_and_keeps_what_a_short_file_holds) {
    // The file ends with "UDP\n" and a four-byte colour. Cutting 2 bytes splits the colour, 4
    // removes it and 8 removes the whole entry, though the count of B still says two. An entry is
    // kept only when its colour is complete.
    const Bytes two = foci_bytes({{"A", {{"IP", 1}}}, {"B", {{"TCP", 2}, {"UDP", 3}}}});
    // For an unknown protocol the colour must still be consumed, or the bytes of NOPE's colour
    // would be taken for the next name. A focus whose own count is cut short stays, without
    // entries.
    const ReadCase cases[] = {
        {"unknown protocol skipped, count follows the entries",
         foci_bytes({{"A", {{"IP", 1}, {"NOPE", 2}, {"TCP", 3}}}}),
         {{"A", {{"IP", 1}, {"TCP", 3}}}}},
        {"whole file", two, {{"A", {{"IP", 1}}}, {"B", {{"TCP", 2}, {"UDP", 3}}}}},
        {"ends inside the last entry's colour",
         cut(two, 2),
         {{"A", {{"IP", 1}}}, {"B", {{"TCP", 2}}}}},
        {"ends after a protocol name", cut(two, 4), {{"A", {{"IP", 1}}}, {"B", {{"TCP", 2}}}}},
        {"ends inside the entry list", cut(two, 8), {{"A", {{"IP", 1}}}, {"B", {{"TCP", 2}}}}},
        {"ends inside a count",
         cut(foci_bytes({{"A", {{"IP", 1}}}, {"B", {}}}), 2),
         {{"A", {{"IP", 1}}}, {"B", {}}}},
        {"palette only", palette_section(33, 33), {}},
        {"empty file", {}, {}},
    };
    for (const ReadCase& c : cases) {
        write(c.file);
        // Nothing is cleared between the cases, so each read must replace the dictionary left by
        // the one before.
        cfocus_read(path.c_str());
        EXPECT_EQ(dictionary(), c.expected) << c.what;
    }
    // A short file raises no message while it is read; the warning comes only with a dump that
    // would overwrite it.
    EXPECT_TRUE(messages.empty());
}

TEST_F(cfocus, a_file_not_read_to_its_end_is_kept_as_a_backup_before_the_dump) {
    const Bytes two = foci_bytes({{"A", {{"IP", 1}}}, {"B", {{"TCP", 2}, {"UDP", 3}}}});
    Bytes random;
    for (uint32_t i = 0; i < 300; ++i) {
        // A fixed multiplication scrambles the index, so the bytes look irregular but are the same
        // in every run; index 1, for example, gives 187.
        random.push_back(static_cast<uint8_t>((i * 2654435761u) >> 13));
    }
    // A backup is due whenever the file holds something the next dump would not write back: a cut
    // entry, an unknown protocol, colours beyond slot 33 or the end of a long name. The last case
    // loses nothing and must leave no backup.
    const struct {
        const char* what;
        Bytes file;
        bool kept;
    } cases[] = {
        {"truncated", cut(two, 3), true},
        {"random bytes", random, true},
        {"a protocol the protocol file lacks", foci_bytes({{"A", {{"IP", 1}, {"NOPE", 2}}}}), true},
        {"a palette count beyond the palette", palette_section(40, 40), true},
        {"a focus name longer than 31 characters", foci_bytes({{std::string(40, 'x'), {}}}), true},
        {"read to its end", two, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory for each case keeps a backup made by an earlier case from being mistaken for
        // this one's.
        const std::string case_dir = testing_support::make_temp_dir();
        path = case_dir + "/cfdump.bin";
        write(c.file);
        messages.clear();
        // The read has to come before the dump on the same path, since it is the read that finds
        // out whether the end was reached.
        cfocus_read(path.c_str());
        testing::internal::CaptureStdout();
        EXPECT_EQ(cfocus_dump(path.c_str()), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string backup = path + ".bak";
        if (!c.kept) {
            EXPECT_NE(access(backup.c_str(), F_OK), 0);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        const std::string original(c.file.begin(), c.file.end());
        // The backup must equal the original byte for byte, including the parts the reader could
        // not use.
        EXPECT_EQ(testing_support::read_file(backup), original);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find(path), std::string::npos) << messages[0].text;
        EXPECT_NE(messages[0].text.find(backup), std::string::npos) << messages[0].text;
        EXPECT_EQ(out, "cfocus_dump: Warning - " + path +
                           " was not read to its end, original kept as " + backup + "\n");
        // The dump that follows replaces the file; a second one keeps no further copy.
        EXPECT_EQ(cfocus_dump(path.c_str()), 0);
        EXPECT_NE(access((backup + ".1").c_str(), F_OK), 0);
    }
}

TEST_F(cfocus, long_lines_are_read_in_pieces_like_the_line_limits_say) {
    // A name line of 100 bytes: 78 characters form the name (cut to 31), the rest of the line
    // is read as the count and what follows.
    Bytes b = palette_section(0, 0);
    // The name takes 78 of the 100 characters, which leaves 22. The next four, "nnnn", are read as
    // the count 0x6E6E6E6E, so the reader must stop at the end of the file and not rely on the
    // count.
    put_text(&b, std::string(100, 'n') + "\n");
    write(b);
    cfocus_read(path.c_str());
    const std::vector<FocusView> d = dictionary();
    // Stops the test here if nothing was read, because d[0] on an empty vector is undefined.
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0].name, std::string(31, 'n'));
}

TEST_F(cfocus, protocol_names_of_19_characters_survive_a_round_trip) {
    std::string text = "primitive NINETEEN_CHARACTERS : 99 \"Long\"\n";
    text += pdl_testing::EXAMPLE;
    // The 14 characters replaced are exactly "word : 0,2 WEB". The new text repeats them and adds
    // a second branch, so the long name becomes part of the protocol tree, where node_of can find
    // it.
    text.replace(text.find("word : 0,2 WEB"), 14, "word : 0,2 WEB word : 0,2 NINETEEN_CHARACTERS");
    // Replaces the tree parsed in SetUp, so the focus entries have to be created after this call.
    ASSERT_NE(pdl_testing::parse(text), nullptr);
    ASSERT_NE(node_of("NINETEEN_CHARACTERS"), nullptr);
    List* foci = list_create();
    add_focus(foci, "Long", {{"NINETEEN_CHARACTERS", 4}, {"IP", 5}});
    cfocus_install(foci, nullptr);
    ASSERT_EQ(cfocus_dump(path.c_str()), 0);
    cfocus_read(path.c_str());
    // The IP entry after the long name shows that reading 19 characters leaves the file at the
    // right place for what follows.
    EXPECT_EQ(dictionary(),
              (std::vector<FocusView>{{"Long", {{"NINETEEN_CHARACTERS", 4}, {"IP", 5}}}}));
}

TEST_F(cfocus, dump_to_a_path_that_cannot_be_created_warns_and_fails) {
    // The parent directories do not exist, so the file cannot be created. This failure is reported
    // on standard output and by the result of -1.
    const std::string bad = dir + "/no/such/dir/cfdump.bin";
    testing::internal::CaptureStdout();
    EXPECT_EQ(cfocus_dump(bad.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "cfocus_dump: Warning - cannot overwrite " + bad + "\n");
}

TEST_F(cfocus, dump_through_a_symbolic_link_replaces_its_target_and_keeps_the_mode) {
    const std::string target = dir + "/real.bin";
    write(palette_section(0, 0));
    // The file is moved aside so that its old path is free for the link.
    ASSERT_EQ(std::rename(path.c_str(), target.c_str()), 0);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    // The link text is relative and is resolved from the directory of the link, not from the
    // working directory.
    ASSERT_EQ(symlink("real.bin", path.c_str()), 0);
    List* foci = list_create();
    add_focus(foci, "A", {{"IP", 1}});
    cfocus_install(foci, nullptr);
    ASSERT_EQ(cfocus_dump(path.c_str()), 0);
    struct stat st {};
    // lstat looks at the link itself and stat follows it. A dump that replaced the path with a new
    // file would fail the link check, and one that created the target anew with default rights
    // would fail the check for 0600.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    cfocus_read(path.c_str());
    EXPECT_EQ(dictionary(), (std::vector<FocusView>{{"A", {{"IP", 1}}}}));
}

TEST_F(cfocus, select_takes_the_last_focus_of_that_exact_name) {
    List* foci = list_create();
    // Two foci share a name, with another between them, so taking the first match gives a
    // different pointer from taking the last.
    add_focus(foci, "Ethernet", {{"IP", 1}});
    add_focus(foci, "Web", {});
    add_focus(foci, "Ethernet", {{"ARP", 2}});
    cfocus_install(foci, nullptr);
    cfocus_select("Ethernet");
    ASSERT_NE(current_focus, nullptr);
    EXPECT_EQ(current_focus, static_cast<Focus*>(foci->tail->data));
    // The comparison is case-sensitive, and a name that is not found clears the selection; the
    // earlier focus does not stay current.
    cfocus_select("ethernet");
    EXPECT_EQ(current_focus, nullptr);
    cfocus_select("Web");
    EXPECT_STREQ(current_focus->name, "Web");
    cfocus_select(nullptr);
    EXPECT_EQ(current_focus, nullptr);
}

TEST_F(cfocus, removing_an_entry_keeps_the_count_and_refuses_one_of_another_focus) {
    Focus* a = focus_create("A");
    Focus* b = focus_create("B");
    FocusEntry* ip = focus_add(a, node_of("IP"), 1);
    focus_add(a, node_of("TCP"), 2);
    FocusEntry* udp = focus_add(b, node_of("UDP"), 3);
    // The entry belongs to b, so a must refuse it and keep its count of 2. Lowering the count
    // without unlinking an entry would break the rule that count equals list length.
    EXPECT_FALSE(focus_remove(a, udp));
    EXPECT_EQ(a->count, 2);
    EXPECT_TRUE(focus_remove(a, ip));
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(static_cast<FocusEntry*>(a->entries->head->data)->colour, 2);
    // These two foci were never put into a dictionary, so the test has to free them itself.
    focus_free(a);
    focus_free(b);
}

TEST_F(cfocus, copies_are_deep_and_install_replaces_the_dictionary) {
    List* foci = list_create();
    add_focus(foci, "A", {{"IP", 1}});
    cfocus_install(foci, nullptr);
    List* copy = cfocus_copy(focus_dictionary);
    // Changes a colour two levels down in the copy. If the copy shared its entries with the
    // installed dictionary, the 1 checked next would have become 9.
    static_cast<FocusEntry*>(static_cast<Focus*>(copy->head->data)->entries->head->data)->colour =
        9;
    EXPECT_EQ(dictionary()[0].entries[0].colour, 1);
    // The new current focus is taken from the list being installed, not from the dictionary it
    // replaces.
    cfocus_install(copy, static_cast<Focus*>(copy->head->data));
    EXPECT_EQ(dictionary()[0].entries[0].colour, 9);
    EXPECT_STREQ(current_focus->name, "A");
}

// Adds a network with one link between two stations, on which tests count traffic by protocol. The
// base setup runs first, because it parses the tree that the protocol paths are built from.
class link_colour : public cfocus {
protected:
    void SetUp() override {
        cfocus::SetUp();
        testing_support::reset_model();
        network = net_create("colours");
        NetAddr a = testing_support::ether("00:00:00:00:00:01");
        NetAddr b = testing_support::ether("00:00:00:00:00:02");
        link = link_create(node_create(network, &a), node_create(network, &b));
    }
    // Counts a frame of length bytes along the named protocols, root first.
    void carry(std::initializer_list<const char*> names, uint32_t length) {
        std::vector<const ProtocolNode*> path;
        for (const char* n : names) {
            path.push_back(node_of(n));
        }
        // linkstat_add gets no length for the path, so the null pointer marks its end.
        path.push_back(nullptr);
        linkstat_add(link, path.data(), length);
    }
    // Installs a dictionary with a single focus and makes it current, which is what
    // cfocus_link_colour goes by. The traffic already counted on the link is left alone, so
    // several foci can be tried on the same bytes.
    void use(std::vector<Entry> entries) {
        List* foci = list_create();
        add_focus(foci, "F", entries);
        cfocus_install(foci, static_cast<Focus*>(foci->head->data));
    }

    Network* network = nullptr;
    Link* link = nullptr;
};

TEST_F(link_colour, follows_the_focus_protocol_with_the_most_bytes) {
    EXPECT_EQ(cfocus_link_colour(link), -1); // no current focus
    // The length counts for every protocol on the path, so IP, TCP and WEB each have 100 bytes
    // after this line and ARP has 60 after the next.
    carry({"ROOT", "ETHER", "IP", "TCP", "WEB"}, 100);
    carry({"ROOT", "ETHER", "ARP"}, 60);

    use({{"IP", 3}, {"TCP", 5}});
    EXPECT_EQ(cfocus_link_colour(link), 3); // IP counts every byte TCP does; IP first
    // With 100 bytes each, TCP and IP tie. Only their order in the focus changes, and the colour
    // changes with it.
    use({{"TCP", 5}, {"IP", 3}});
    EXPECT_EQ(cfocus_link_colour(link), 5);
    use({{"ARP", 1}, {"WEB", 2}});
    EXPECT_EQ(cfocus_link_colour(link), 2); // 100 bytes against 60
    // A protocol with zero bytes must not win by coming first; -1 says that no colour applies.
    use({{"UDP", 4}, {"DNS", 6}});
    EXPECT_EQ(cfocus_link_colour(link), -1); // none of them carried a byte
    use({});
    EXPECT_EQ(cfocus_link_colour(link), -1);
    carry({"ROOT", "ETHER", "ARP"}, 40); // ARP 100 bytes, WEB 100 bytes: the earlier wins
    use({{"ARP", 1}, {"WEB", 2}});
    EXPECT_EQ(cfocus_link_colour(link), 1);
    // The same protocol listed twice ties with itself, so the first colour, 7, is used.
    use({{"WEB", 7}, {"WEB", 8}});
    EXPECT_EQ(cfocus_link_colour(link), 7);
}

TEST_F(link_colour, recolouring_sets_every_link_active_or_not) {
    // The model reaches the focus code only through this hook, so it must be set before links are
    // recoloured.
    model_hooks.link_colour = cfocus_link_colour;
    carry({"ROOT", "ETHER", "IP", "UDP", "DNS"}, 80);
    // An inactive link is recoloured as well. Colour 0 is a valid slot, so the link starts with a
    // plausible but outdated value that has to change to 12.
    link->active = 0;
    link->colour = 0;
    use({{"DNS", 12}});
    net_recolour_links(network);
    EXPECT_EQ(link->colour, 12);
    // Without a current focus the next pass has to reset the link to -1 and not leave the 12 in
    // place.
    cfocus_install(list_create(), nullptr);
    net_recolour_links(network);
    EXPECT_EQ(link->colour, -1);
    // The hooks are global and are not reset by the fixture's TearDown.
    model_hooks = ModelHooks{};
}

TEST(palette, section_rules_for_counts_and_short_files) {
    // mkstemp writes the final name into this array, so it has to be writable and cannot be a
    // string literal.
    char name[] = "/tmp/trivalon_palette_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the lambda opens the file again by name for every case.
    close(fd);
    // Writes the bytes, closes the file so that they are flushed, and reads it again from the
    // start. It returns the number of colours palette_read reports.
    auto read_file = [&](const Bytes& b, Palette* p) {
        FILE* f = std::fopen(name, "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        f = std::fopen(name, "rb");
        const int32_t n = palette_read(f, p);
        std::fclose(f);
        return n;
    };
    Palette p{};
    // Fills every slot with a known colour, so that slots the reader leaves alone can be told from
    // slots set to black.
    for (auto& c : p.colours) {
        c = palette_colour(9, 9, 9);
    }
    draw::reset_colours();
    EXPECT_EQ(read_file(palette_section(5, 5), &p), 5);
    EXPECT_EQ(p.colours[4], palette_colour(4, 8, 12));
    EXPECT_EQ(p.colours[5], palette_colour(9, 9, 9)); // untouched
    EXPECT_EQ(draw::colour_of(8 + 4), 0x04080Cu);

    // Announces 33 colours but holds two. The result counts those actually read, and slot 4 keeps
    // its value from the section before.
    EXPECT_EQ(read_file(palette_section(33, 2), &p), 2); // shorter than announced
    EXPECT_EQ(p.colours[1], palette_colour(1, 2, 3));
    EXPECT_EQ(p.colours[4], palette_colour(4, 8, 12));

    testing::internal::CaptureStdout();
    // A count of 34 is one too many, so the whole section is refused: the result is 0 and no slot
    // changes, not even the 33 that would fit.
    EXPECT_EQ(read_file(palette_section(34, 34), &p), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "palette_read: Header greater than 33\n");
    EXPECT_EQ(p.colours[1], palette_colour(1, 2, 3));

    // Two bytes are too few for the four-byte count, which gives 0 like a section without colours;
    // only a null file gives -1.
    EXPECT_EQ(read_file(Bytes{1, 0}, &p), 0); // no count
    EXPECT_EQ(read_file(palette_section(0, 0), &p), 0);
    EXPECT_EQ(palette_read(nullptr, &p), -1);
    std::remove(name);
}

TEST(palette, the_logical_palette_holds_the_slots_then_white_then_black) {
    for (int k = 0; k < PALETTE_SLOTS; ++k) {
        // Red is the slot number plus one, so each slot has its own value: slot 0 gives 0x0100FF
        // and slot 32 gives 0x2100FF, as 33 is 0x21.
        palette.colours[k] = palette_colour(k + 1, 0, 255);
    }
    // Until logpal_create has run every index reads as black, even though the palette is already
    // filled.
    EXPECT_EQ(logpal_rgb(0), 0u); // before it is made
    logpal_create();
    EXPECT_EQ(logpal_rgb(0), 0x0100FFu);
    EXPECT_EQ(logpal_rgb(32), 0x2100FFu);
    EXPECT_EQ(logpal_rgb(33), 0xFFFFFFu);
    EXPECT_EQ(logpal_rgb(34), 0u);
    EXPECT_EQ(logpal_rgb(255), 0u);
    // 256 lies just past the last index and must give black, not read beyond the table.
    EXPECT_EQ(logpal_rgb(256), 0u);
    // The logical palette is built from the slots when it is created, so a changed colour is
    // followed by another logpal_create.
    palette.colours[0] = palette_colour(7, 7, 7);
    logpal_create(); // rebuilt after a change
    EXPECT_EQ(logpal_rgb(0), 0x070707u);
    logpal_free();
    EXPECT_EQ(logpal_rgb(0), 0u);
    // The palette is global and no fixture is used here, so it is put back to black for the tests
    // that follow.
    palette = Palette{};
}

} // namespace
