/*
 * Checks how log messages are formatted and handed to the sinks registered for a channel. The
 * sinks here append what they receive to one global list, which the tests compare with the
 * expected calls in order. The registered sinks are global as well, so the fixture clears both
 * lists before a test and the sinks again after it.
 */
#include "production/BurnLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Received {
  char sink;
  int level;
  // A copy of the text, so the record does not depend on the buffer passed to the sink.
  std::string text;
  bool operator==(const Received&) const = default;
};
std::vector<Received> g_received;

// The letter tells which callback was called, as the two are otherwise alike.
void SinkA(int level, char* text) { g_received.push_back({'A', level, text}); }
void SinkB(int level, char* text) { g_received.push_back({'B', level, text}); }

class BurnLog : public ::testing::Test {
 protected:
  void SetUp() override {
    BurnLogClearSinks();
    g_received.clear();
  }
  void TearDown() override { BurnLogClearSinks(); }
};

// Callback and channel together identify a sink: the second SinkA on channel 1 is dropped, while
// SinkA on channel 0 and SinkB on channel 1 are new entries.
TEST_F(BurnLog, AddingKeepsOneSinkPerCallbackAndChannel) {
  BurnLogAddSink(SinkA, 1);
  BurnLogAddSink(SinkA, 1);
  EXPECT_EQ(g_LogSinks.size(), 1u);
  BurnLogAddSink(SinkA, 0);
  BurnLogAddSink(SinkB, 1);
  ASSERT_EQ(g_LogSinks.size(), 3u);
  EXPECT_TRUE(SameLogSink(g_LogSinks[0], TLogImp{SinkA, 1}));
  EXPECT_FALSE(SameLogSink(g_LogSinks[0], TLogImp{SinkA, 0}));
  EXPECT_FALSE(SameLogSink(g_LogSinks[0], TLogImp{SinkB, 1}));
}

TEST_F(BurnLog, MessagesReachTheSinksOfTheirChannelInRegistrationOrder) {
  BurnLogAddSink(SinkB, 1);
  BurnLogAddSink(SinkA, 1);
  BurnLogAddSink(SinkA, 0);
  BurnLogPrint(1, 3, "Unit is not ready!");
  BurnLogPrint(0, 2, "trace %d\n", 7);
  // A channel without sinks swallows the message.
  BurnLogPrint(5, 0, "nobody listens");
  EXPECT_EQ(g_received, (std::vector<Received>{{'B', 3, "Unit is not ready!"},
                                               {'A', 3, "Unit is not ready!"},
                                               {'A', 2, "trace 7\n"}}));
}

TEST_F(BurnLog, NothingIsDeliveredAfterClearingOrOnAChannelWithoutSinks) {
  BurnLogAddSink(SinkA, 1);
  BurnLogPrint(0, 0, "trace only");
  EXPECT_TRUE(g_received.empty());
  BurnLogClearSinks();
  BurnLogPrint(1, 0, "user");
  BurnLogPrint(0, 0, "trace");
  EXPECT_TRUE(g_received.empty());
}

TEST_F(BurnLog, FormatsWithPrintfRulesAndTheWindows64BitLength) {
  BurnLogAddSink(SinkA, 0);
  struct Case {
    std::string expected;
    // The cases differ in their variadic argument types, so each wraps its own call instead of
    // storing arguments.
    void (*print)();
  };
  // -5000000000 does not fit 32 bits, and the 9 after it comes out right only if the whole 64-bit
  // argument was consumed. A width still works before I64: 12 in %6I64d is padded to six places.
  const Case cases[] = {
      {"42% ", [] { BurnLogPrint(0, 0, "%I64d%% ", (long long)42); }},
      {"-5000000000 of 9", [] { BurnLogPrint(0, 0, "%I64d of %d", -5000000000LL, 9); }},
      {"Setting speed 4.0x (5540 KBps)... ",
       [] { BurnLogPrint(0, 0, "Setting speed %s (%ld KBps)... ", "4.0x", 5540L); }},
      {"[    12]", [] { BurnLogPrint(0, 0, "[%6I64d]", (long long)12); }},
      {"\nDisc Eraser\n", [] { BurnLogPrint(0, 0, "\nDisc Eraser\n"); }},
  };
  for (const Case& c : cases) {
    g_received.clear();
    c.print();
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].text, c.expected);
  }
}

TEST_F(BurnLog, ALongMessageIsCutToTheBuffer) {
  BurnLogAddSink(SinkA, 1);
  // Of 5000 characters 4095 arrive, which leaves one byte of a 4096-byte buffer for the
  // terminator.
  std::string longText(5000, 'x');
  BurnLogPrint(1, 0, "%s", longText.c_str());
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].text, std::string(4095, 'x'));
}

// A sink may re-register the sinks while it is being called (a device arriving during a burn).
void Reregistering(int level, char* text) {
  BurnLogClearSinks();
  BurnLogAddSink(SinkA, 1);
  g_received.push_back({'R', level, text});
}

// A message goes to the sinks registered when its dispatch began: SinkB still gets "first"
// although the list was cleared under it. "second" meets the new list and reaches SinkA alone.
TEST_F(BurnLog, ASinkMayChangeTheListWhileMessagesAreDispatched) {
  BurnLogAddSink(Reregistering, 1);
  BurnLogAddSink(SinkB, 1);
  BurnLogPrint(1, 0, "first");
  BurnLogPrint(1, 0, "second");
  EXPECT_EQ(g_received, (std::vector<Received>{{'R', 0, "first"}, {'B', 0, "first"},
                                               {'A', 0, "second"}}));
}

}  // namespace
