#include "com/start_mode.hpp"

#include <gtest/gtest.h>

namespace tessel::com {
namespace {

struct Case {
  const wchar_t* line;
  StartMode mode;
};

class StartModeTest : public testing::TestWithParam<Case> {};

TEST_P(StartModeTest, ReadsTheFirstSwitchThatNamesAMode) {
  EXPECT_EQ(ReadStartMode(GetParam().line), GetParam().mode) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartModeTest,
    testing::Values(
        // What the platform adds when it starts the server for a client.
        Case{L"-Embedding", StartMode::kServe}, Case{L"/Embedding", StartMode::kServe},
        Case{L"-embedding", StartMode::kServe}, Case{L"/Automation", StartMode::kServe},
        Case{L"  -Embedding  ", StartMode::kServe},
        Case{L"/RegServer", StartMode::kRegister}, Case{L"-regserver", StartMode::kRegister},
        Case{L"/UnregServer", StartMode::kUnregister},
        Case{L"/UNREGSERVER", StartMode::kUnregister},
        Case{L"/ReportStartMessage", StartMode::kReportStartMessage},
        // Other words are ignored; the first switch naming a mode decides.
        Case{L"extra /RegServer", StartMode::kRegister},
        Case{L"/Quiet /UnregServer /RegServer", StartMode::kUnregister},
        // Anything else is a direct start, refused with the message.
        Case{L"", StartMode::kDirect}, Case{L"Embedding", StartMode::kDirect},
        Case{L"/Embeddings", StartMode::kDirect}, Case{L"/Reg", StartMode::kDirect},
        Case{L"/", StartMode::kDirect}, Case{L"C:\\data\\file.tdb", StartMode::kDirect},
        // Help is no mode here; letter case folds for ASCII letters only.
        Case{L"/Help", StartMode::kDirect}, Case{L"-EMBEDD\u0130NG", StartMode::kDirect}));

}  // namespace
}  // namespace tessel::com
