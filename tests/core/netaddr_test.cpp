/*
 * Checks network addresses: turning them into text and back, comparing, cloning and hashing them.
 * An address gets its behaviour from a type that is looked up by id, so the fixture registers the
 * built-in types before each test, and one test shows what an unknown id does. Most checks go
 * through the text form, which makes a wrong byte easy to read.
 */
#include "core/hutil.h"
#include "core/netaddr.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string text_of(const NetAddr& a) {
    char buf[NETADDR_TEXT_MAX];
    netaddr_format(&a, buf);
    return buf;
}
NetAddr parsed(int32_t type, const char* text) {
    // Starts as all zeros, so a text that can't be parsed shows up as a zero address.
    NetAddr a{};
    netaddr_init(&a, type);
    netaddr_parse(&a, text);
    return a;
}
class netaddr : public ::testing::Test {
protected:
    // Without the registration netaddr_init would find no type and leave the address without one.
    void SetUp() override { netaddr_register_builtin_types(); }
};
} // namespace

TEST_F(netaddr, ethernet_text_form_is_upper_case_hex_with_colons) {
    NetAddr a{};
    netaddr_init(&a, ADDRTYPE_ETHER);
    const uint8_t b[] = {0x08, 0x00, 0x2b, 0x1c, 0x0a, 0xff};
    std::copy(b, b + 6, a.bytes);
    EXPECT_EQ(text_of(a), "08:00:2B:1C:0A:FF");
    char* t = netaddr_to_text(&a);
    EXPECT_STREQ(t, "08:00:2B:1C:0A:FF");
    hutil_free(t);
}

TEST_F(netaddr, ethernet_parse_cases) {
    // Single digits are filled up, and several separators and a 0x prefix are accepted. Too few
    // groups give all zeros, while a seventh group is ignored. A group that is too large keeps its
    // low byte, so 108 becomes 08, and one that isn't hexadecimal counts as 00.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"8:0:2b:1c:a:ff", "08:00:2B:1C:0A:FF"},
        {"08-00-2B-1C-0A-FF", "08:00:2B:1C:0A:FF"},
        {"08.00.2b.1c.0a.ff", "08:00:2B:1C:0A:FF"},
        {"  0x08 00\t2b\n1c 0a ff", "08:00:2B:1C:0A:FF"},
        {"08:00:2b", "00:00:00:00:00:00"},
        {"08:00:2b:1c:0a:ff:77", "08:00:2B:1C:0A:FF"},
        {"108:00:2b:1c:0a:ff", "08:00:2B:1C:0A:FF"},
        {"zz:00:2b:1c:0a:ff", "00:00:2B:1C:0A:FF"},
        {"", "00:00:00:00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(parsed(ADDRTYPE_ETHER, c.text)), c.expected) << c.text;
    }
}

TEST_F(netaddr, ethernet_compare_orders_bytes_as_unsigned) {
    // Compared as signed bytes, 0xff would be -1 and order below 0x00.
    NetAddr low = parsed(ADDRTYPE_ETHER, "00:00:0c:00:00:01");
    NetAddr high = parsed(ADDRTYPE_ETHER, "ff:00:00:00:00:00");
    NetAddr high2 = parsed(ADDRTYPE_ETHER, "ff:00:00:00:00:00");
    // negative when the second orders below the first
    EXPECT_LT(netaddr_compare(&high, &low), 0);
    EXPECT_GT(netaddr_compare(&low, &high), 0);
    EXPECT_EQ(netaddr_compare(&high, &high2), 0);
    NetAddr untyped{};
    // An address without a type is reported as different.
    EXPECT_EQ(netaddr_compare(&untyped, &low), 1);
}

TEST_F(netaddr, unregistered_ids_yield_nothing) {
    EXPECT_EQ(netaddr_new(5), nullptr);
    NetAddr a{};
    // A marker byte, to see that a failed init leaves the bytes alone.
    a.bytes[0] = 7;
    netaddr_init(&a, 6);
    EXPECT_EQ(a.type, nullptr);
    EXPECT_EQ(a.bytes[0], 7);
    EXPECT_EQ(netaddr_clone(nullptr), nullptr);
}

TEST_F(netaddr, clone_copies_type_and_bytes) {
    NetAddr a = parsed(ADDRTYPE_ETHER, "01:02:03:04:05:06");
    auto* c = static_cast<NetAddr*>(netaddr_clone(&a));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(netaddr_compare(&a, c), 0);
    // Equal addresses must hash alike, or a clone used as a key would not be found.
    EXPECT_EQ(netaddr_hash(&a), netaddr_hash(c));
}

TEST_F(netaddr, ip_type_uses_dotted_decimal) {
    NetAddr a = parsed(ADDRTYPE_IP, "192.168.1.20");
    EXPECT_EQ(text_of(a), "192.168.1.20");
    EXPECT_EQ(text_of(parsed(ADDRTYPE_IP, "not an address")), "0.0.0.0");
    // Three parts are not filled up to four.
    EXPECT_EQ(text_of(parsed(ADDRTYPE_IP, "1.2.3")), "0.0.0.0");
}
