#include "server/startup/refusal.hpp"

#include <gtest/gtest.h>

#include <cstdio>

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

TEST(Refusal, WaitsForALineOnlyWhenAsked) {
  for (bool wait : {false, true}) {
    char outBuf[1024] = {};
    std::FILE* out = fmemopen(outBuf, sizeof outBuf, "w");
    char inText[] = "\nleft over\n";
    std::FILE* in = fmemopen(inText, sizeof inText - 1, "r");
    ShowRefusal(out, in, wait);
    std::fclose(out);
    EXPECT_NE(std::string(outBuf).find(std::string(kRefusalText)), std::string::npos);
    // Waiting consumes the line that dismisses the box, and no more.
    EXPECT_EQ(std::ftell(in), wait ? 1 : 0);
    std::fclose(in);
  }
}

}  // namespace
}  // namespace tessel::server
