/*
 * Checks the drawn box at full width and wrapped, and how ShowRefusal treats its input. The
 * wrapped case splits the box back into rows and rejoins the words, so it holds for any choice of
 * line breaks that keeps the text and the width.
 */
#include "server/startup/refusal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace tessel::server {
namespace {

TEST(Refusal, BoxHasTitleTextAndOneOkButton) {
  const std::string box = DrawMessageBox(kApplicationTitle, kRefusalText);
  EXPECT_EQ(box,
            "+- TSSL32 -----------------------------------------------------------------------+\n"
            "|                                                                                |\n"
            "|  This application must be started as an Ole Server. The program will now end.  |\n"
            "|                                                                                |\n"
            "|                                      [OK]                                      |\n"
            "+--------------------------------------------------------------------------------+\n");
}

TEST(Refusal, ANarrowTerminalGetsTheTextWrappedAtSpaces) {
  // The unwrapped box is 82 columns wide, so each of these widths forces a wrap. At 30 the text
  // gets 24 columns, which "This application must be" fills exactly.
  for (size_t width : {80u, 60u, 30u}) {
    const std::string box = DrawMessageBox(kApplicationTitle, kRefusalText, width);
    std::vector<std::string> rows;
    for (size_t at = 0; at < box.size();) {
      const size_t nl = box.find('\n', at);
      rows.push_back(box.substr(at, nl - at));
      at = nl + 1;
    }
    std::string words;
    for (const std::string& r : rows) {
      EXPECT_EQ(r.size(), rows[0].size()) << width;
      EXPECT_LE(r.size(), width);
      // Only text rows are collected: the edges start with '+', and the button is not part of the
      // message.
      if (r.front() != '|' || r.find("[OK]") != std::string::npos) continue;
      std::string inside = r.substr(1, r.size() - 2);
      inside.erase(0, inside.find_first_not_of(' '));
      inside.erase(inside.find_last_not_of(' ') + 1);
      if (inside.empty()) continue;
      if (!words.empty()) words += ' ';
      words += inside;
    }
    EXPECT_EQ(words, kRefusalText) << width;
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(rows[0].rfind("+- TSSL32 -", 0), 0u);
  }
}

TEST(Refusal, WaitsForALineOnlyWhenAsked) {
  for (bool wait : {false, true}) {
    char outBuf[1024] = {};
    // A memory stream is no terminal, so the box is drawn without a width limit and the message
    // stays on one line for the search below.
    std::FILE* out = fmemopen(outBuf, sizeof outBuf, "w");
    char inText[] = "\nleft over\n";
    std::FILE* in = fmemopen(inText, sizeof inText - 1, "r");
    ShowRefusal(out, in, wait);
    // Closing flushes the stream into outBuf, which must happen before the buffer is read.
    std::fclose(out);
    EXPECT_NE(std::string(outBuf).find(std::string(kRefusalText)), std::string::npos);
    // Waiting consumes the line that dismisses the box, and no more.
    EXPECT_EQ(std::ftell(in), wait ? 1 : 0);
    std::fclose(in);
  }
}

}  // namespace
}  // namespace tessel::server
