/*
 * Exercises the variant format on real sd-bus messages that are never sent. Build makes a method
 * call, lets the test append to it, then seals and rewinds it so that the same message can be read
 * back. Raw uses Build to write a struct by hand, which lets tests pair tags and payloads that
 * AppendWireVariant would not produce. The round-trip test covers writing and reading together;
 * the other tests look closely at one side, either what is written or what the reader accepts and
 * refuses.
 */
#include "automation/bus/wire_variant.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "automation/bus/bus.hpp"

namespace tessel::bus {
namespace {

// A peer-to-peer bus on a socket pair: enough to build and seal messages
// without a daemon.
class WireVariantTest : public ::testing::Test {
 protected:
  // sd-bus makes messages only for a bus that has been set up; one end of the socket pair provides
  // the connection, and no test reads the other.
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_new(&raw), 0);
    bus_ = Bus(raw);
    ASSERT_GE(sd_bus_set_fd(raw, fds_[0], fds_[0]), 0);
    ASSERT_GE(sd_bus_start(raw), 0);
  }
  // Only the far end is closed here: the bus took over fds_[0] and closes it when freed.
  void TearDown() override { close(fds_[1]); }

  // A sealed message, rewound for reading, holding what `fill` appended.
  MessagePtr Build(const std::function<void(sd_bus_message*)>& fill) {
    sd_bus_message* m = nullptr;
    Check(sd_bus_message_new_method_call(bus_.get(), &m, "a.b", "/a", "a.b", "M"), "new");
    MessagePtr msg(m);
    fill(m);
    // sd-bus reads only sealed messages. D-Bus does not allow a serial of zero, hence the
    // increment before use.
    Check(sd_bus_message_seal(m, ++cookie_, 0), "seal");
    // The 1 asks for the start of the whole message, not just of the current container.
    Check(sd_bus_message_rewind(m, 1), "rewind");
    return msg;
  }

  // A raw (qv) with the given tag and a payload appended by `payload`.
  MessagePtr Raw(uint16_t tag, const char* sig, const std::function<void(sd_bus_message*)>& payload) {
    return Build([&](sd_bus_message* m) {
      Check(sd_bus_message_open_container(m, 'r', "qv"), "open");
      Check(sd_bus_message_append_basic(m, 'q', &tag), "tag");
      Check(sd_bus_message_open_container(m, 'v', sig), "open v");
      payload(m);
      Check(sd_bus_message_close_container(m), "close v");
      Check(sd_bus_message_close_container(m), "close");
    });
  }

  int fds_[2] = {-1, -1};
  Bus bus_;
  uint64_t cookie_ = 0;
};

TEST_F(WireVariantTest, EverySubtypeRoundTrips) {
  // The date 36526.75 is 18:00 on 1 January 2000, and the currency stands for
  // -92,233,720,368,547.7580, held times 10,000. In the text, 0xE9 and 0x80 both lie outside
  // ASCII, so they change on the wire and must change back.
  const Variant values[] = {
      Variant::Empty(),
      Variant::Null(),
      Variant(int16_t{-32768}),
      Variant(int16_t{32767}),
      Variant(int32_t{-2147483647 - 1}),
      Variant(1.5f),
      Variant(0.1f),  // not a short binary fraction: must stay the same single
      Variant(3.141592653589793),
      Variant::Currency(-922337203685477580),
      Variant::Date(36526.75),
      Variant(std::string("Caf\xE9 \x80")),
      Variant(std::string()),
      Variant::Bool(true),
      Variant::Bool(false),
  };
  for (const Variant& v : values) {
    MessagePtr m = Build([&](sd_bus_message* msg) { AppendWireVariant(msg, v); });
    const Variant back = ReadWireVariant(m.get());
    EXPECT_TRUE(back == v) << "subtype " << static_cast<int>(v.type());
  }
}

TEST_F(WireVariantTest, WritesTheTableOfTagsAndPayloadTypes) {
  struct Case {
    Variant value;
    uint16_t tag;
    const char* payload;
  };
  const Case cases[] = {
      {Variant::Empty(), 0, "y"},      {Variant::Null(), 1, "y"},
      {Variant(int16_t{7}), 2, "n"},   {Variant(int32_t{7}), 3, "i"},
      {Variant(2.5f), 4, "d"},         {Variant(2.5), 5, "d"},
      {Variant::Currency(1), 6, "x"},  {Variant::Date(1.0), 7, "d"},
      {Variant("x"), 8, "s"},          {Variant::Bool(true), 11, "b"},
  };
  for (const Case& c : cases) {
    MessagePtr m = Build([&](sd_bus_message* msg) { AppendWireVariant(msg, c.value); });
    ASSERT_GE(sd_bus_message_enter_container(m.get(), 'r', "qv"), 0);
    uint16_t tag = 0;
    ASSERT_GE(sd_bus_message_read_basic(m.get(), 'q', &tag), 0);
    EXPECT_EQ(tag, c.tag);
    char type = 0;
    const char* contents = nullptr;
    // Peeking instead of reading lets one loop serve payloads of every type; contents is the
    // signature inside the variant.
    ASSERT_GE(sd_bus_message_peek_type(m.get(), &type, &contents), 0);
    EXPECT_STREQ(contents, c.payload) << "tag " << c.tag;
  }
}

TEST_F(WireVariantTest, TextCrossesAsUtf8) {
  // In code page 1252, 0xE9 is U+00E9, two bytes in UTF-8, and 0x80 is the euro sign, U+20AC,
  // three bytes.
  MessagePtr m = Build([](sd_bus_message* msg) { AppendWireVariant(msg, Variant("\xE9\x80")); });
  const char* utf8 = nullptr;
  ASSERT_GE(sd_bus_message_read(m.get(), "(qv)", nullptr, "s", &utf8), 0);
  EXPECT_STREQ(utf8, "\xC3\xA9\xE2\x82\xAC");

}

// A received text the code page cannot hold is refused, never replaced, and
// only once the whole value is read: the value after it still reads.
TEST_F(WireVariantTest, TextOutsideTheCodePageIsRefusedWhole) {
  // One message holds three values: a variant whose text has U+65E5 after one letter, a plain
  // string starting with U+0141, and an ordinary variant. The first two are appended directly, as
  // AppendWireText takes code page 1252, which has neither character.
  MessagePtr in = Build([](sd_bus_message* msg) {
    Check(sd_bus_message_open_container(msg, 'r', "qv"), "open");
    const uint16_t tag = 8;
    Check(sd_bus_message_append_basic(msg, 'q', &tag), "tag");
    Check(sd_bus_message_open_container(msg, 'v', "s"), "open v");
    Check(sd_bus_message_append_basic(msg, 's', "a\xE6\x97\xA5z"), "s");
    Check(sd_bus_message_close_container(msg), "close v");
    Check(sd_bus_message_close_container(msg), "close");
    Check(sd_bus_message_append_basic(msg, 's', "\xC5\x81ukasz"), "s");
    AppendWireVariant(msg, Variant("after"));
  });
  try {
    ReadWireVariant(in.get());
    ADD_FAILURE() << "a CJK character was taken";
  } catch (const WireTextRefused& e) {
    EXPECT_EQ(e.why().codePoint, 0x65E5u);
    EXPECT_EQ(e.why().offset, 1u);
  }
  // Reading on works only because each refusal comes after its value was consumed.
  EXPECT_THROW(ReadWireText(in.get()), WireTextRefused);
  EXPECT_EQ(ReadWireVariant(in.get()).text(), "after");
}

// A D-Bus string ends at a zero byte: a text holding one is refused, not cut.
TEST_F(WireVariantTest, TextHoldingAZeroByteIsRefusedNotCut) {
  const std::string zero("a\0b", 3);
  // Build seals the message after both throws. Sealing fails while a container is open, so this
  // also shows that AppendWireVariant refuses before opening one.
  Build([&](sd_bus_message* msg) {
    EXPECT_THROW(AppendWireVariant(msg, Variant(zero)), WireTypeMismatch);
    EXPECT_THROW(AppendWireText(msg, zero), WireTypeMismatch);
  });
}

TEST_F(WireVariantTest, EmptyAndNullAcceptAnyPayload) {
  MessagePtr e = Raw(0, "s", [](sd_bus_message* msg) {
    Check(sd_bus_message_append_basic(msg, 's', "ignored"), "s");
  });
  EXPECT_TRUE(ReadWireVariant(e.get()).isEmpty());
  MessagePtr n = Raw(1, "i", [](sd_bus_message* msg) {
    const int32_t x = 5;
    Check(sd_bus_message_append_basic(msg, 'i', &x), "i");
  });
  EXPECT_TRUE(ReadWireVariant(n.get()).isNull());
}

TEST_F(WireVariantTest, RefusesUnknownTagsAndWrongPayloads) {
  // The value 5 would fit 16 bits, so tag 2 is refused for the payload's type and not for its
  // value.
  auto i4 = [](sd_bus_message* msg) {
    const int32_t x = 5;
    Check(sd_bus_message_append_basic(msg, 'i', &x), "i");
  };
  auto d = [](double x) {
    return [x](sd_bus_message* msg) { Check(sd_bus_message_append_basic(msg, 'd', &x), "d"); };
  };
  struct Case {
    const char* what;
    MessagePtr message;
  };
  Case cases[] = {
      {"tag 9", Raw(9, "i", i4)},
      {"tag 12", Raw(12, "i", i4)},
      {"16-bit integer sent as i", Raw(2, "i", i4)},
      {"text sent as i", Raw(8, "i", i4)},
      {"truth value sent as i", Raw(11, "i", i4)},
      {"currency sent as d", Raw(6, "d", d(1.0))},
      {"single beyond its range", Raw(4, "d", d(1e300))},
  };
  for (Case& c : cases) EXPECT_THROW(ReadWireVariant(c.message.get()), WireTypeMismatch) << c.what;
}

TEST_F(WireVariantTest, SingleTakesTheNearestSingleAndKeepsInfinity) {
  MessagePtr m = Raw(4, "d", [](sd_bus_message* msg) {
    // A single can hold infinity, unlike 1e300 above, which is finite and would only become
    // infinite through the cast.
    const double x = std::numeric_limits<double>::infinity();
    Check(sd_bus_message_append_basic(msg, 'd', &x), "d");
  });
  const Variant v = ReadWireVariant(m.get());
  ASSERT_EQ(v.type(), VarType::kR4);
  EXPECT_TRUE(std::isinf(v.r4()));
}

}  // namespace
}  // namespace tessel::bus
