#include "runtime/frame/errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "runtime/frame/flags.h"
#include "tests/support/runtime_fixture.h"

namespace {

class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestRuntime_ResetFrame(); }
  void TearDown() override { TestRuntime_ResetFrame(); }
};

TEST_F(ErrorsTest, FirstErrorOfAStatementWins) {
  Error_Raise(13);
  Error_Raise(6);
  EXPECT_EQ(PendingError.load(), 13u);
  EXPECT_EQ(EventPending.load(), 1);
}

TEST_F(ErrorsTest, ZeroAndNegativeNumbersBecomeIllegalFunctionCall) {
  for (int32_t number : {0, -1, -2147483647 - 1}) {
    TestRuntime_ResetFrame();
    Error_Raise(number);
    EXPECT_EQ(PendingError.load(), 5u) << number;
  }
}

struct ReportCase {
  uint32_t number;
  uint32_t line;
  const char* caption;
  const char* text;
  int32_t critical;
};

// Every form the dialog takes: listed messages, the unlisted fallback, the memory-block range.
constexpr ReportCase REPORT_CASES[] = {
    {5, 46, "Unhandled Error #5", "Line:46\nIllegal function call\nContinue?", 0},
    {1, 1, "Unhandled Error #1", "Line:1\nNEXT without FOR\nContinue?", 0},
    {76, 0, "Unhandled Error #76", "Line:0\nPath not found\nContinue?", 0},
    {258, 4294967295u, "Unhandled Error #258", "Line:4294967295\nInvalid handle\nContinue?", 0},
    {11, 3, "Unhandled Error #11", "Line:3\nUnprintable error\nContinue?", 0},
    {15, 3, "Unhandled Error #15", "Line:3\nUnprintable error\nContinue?", 0},
    {77, 9, "Unhandled Error #77", "Line:9\nUnprintable error\nContinue?", 0},
    {299, 9, "Unhandled Error #299", "Line:9\nUnprintable error\nContinue?", 0},
    {300, 12, "Critical Error #300", "Line:12\nMemory region out of range", 1},
    {307, 12, "Critical Error #307", "Line:12\nMemory already freed", 1},
    {313, 7, "Critical Error #313", "Line:7\nSource and destination memory have been freed", 1},
    {314, 7, "Unhandled Error #314", "Line:7\nUnprintable error\nContinue?", 0},
};

TEST_F(ErrorsTest, ReportCaptionAndTextForms) {
  for (const ReportCase& c : REPORT_CASES) {
    char caption[256];
    char text[256];
    EXPECT_EQ(Error_FormatReport(c.number, c.line, caption, text), c.critical) << c.number;
    EXPECT_STREQ(caption, c.caption) << c.number;
    EXPECT_STREQ(text, c.text) << c.number;
  }
}

struct CriticalCase {
  int32_t number;
  const char* caption;
  const char* text;
};

constexpr CriticalCase CRITICAL_CASES[] = {
    {11, "Critical Error", "Division by zero"},
    {256, "Critical Error", "Out of stack space"},
    {257, "Critical Error #1", "Out of memory"},
    {259, "Critical Error", "Cannot find dynamic library file"},
    {260, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {261, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {502, "Critical Error #2", "Out of memory"},
    {504, "Critical Error #4", "Out of memory"},
    {514, "Critical Error #14", "Out of memory"},
    {518, "Critical Error #18", "Out of memory"},
};

TEST_F(ErrorsTest, CriticalTexts) {
  for (const CriticalCase& c : CRITICAL_CASES) {
    const char* caption = nullptr;
    const char* text = nullptr;
    ASSERT_EQ(Error_CriticalTexts(c.number, &caption, &text), 1) << c.number;
    EXPECT_STREQ(caption, c.caption) << c.number;
    EXPECT_STREQ(text, c.text) << c.number;
  }
  for (int32_t number : {5, 258, 262, 300, 501, 519}) {
    const char* caption = nullptr;
    const char* text = nullptr;
    EXPECT_EQ(Error_CriticalTexts(number, &caption, &text), 0) << number;
  }
}

// In the death-test child the box is answered by a hook that prints what it was asked to show.
int32_t print_box(const char* caption, const char* text, int32_t buttons) {
  std::fprintf(stderr, "[%s|%s|%d]", caption, text, buttons);
  return MESSAGE_BOX_OK;
}

TEST_F(ErrorsTest, CriticalNumbersShowOkBoxAndExitWithCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const CriticalCase& c : CRITICAL_CASES) {
    const std::string expected = std::string("\\[") + c.caption + "\\|" + c.text + "\\|0\\]";
    EXPECT_EXIT(
        {
          PlatformMessageBoxHook = print_box;
          Error_Raise(c.number);
        },
        ::testing::ExitedWithCode(0), expected)
        << c.number;
  }
}

TEST_F(ErrorsTest, CriticalMemoryBlockErrorIsReportedWithOkAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PlatformMessageBoxHook = print_box;
        Error_Raise(305);
        ErrorLine = 20;
        Error_Report();
      },
      ::testing::ExitedWithCode(0), "\\[Critical Error #305\\|Line:20\nSource memory has been freed\\|0\\]");
}

TEST_F(ErrorsTest, YesGoesOnAndClearsTheError) {
  TestRuntime_AnswerMessageBoxes(MESSAGE_BOX_YES);
  Error_Raise(5);
  ErrorLine = 46;
  Error_Report();
  EXPECT_EQ(PendingError.load(), 0u);
  EXPECT_EQ(ProgramEnded.load(), 0);
  EXPECT_EQ(LastMessageBox.caption, "Unhandled Error #5");
  EXPECT_EQ(LastMessageBox.text, "Line:46\nIllegal function call\nContinue?");
  EXPECT_EQ(LastMessageBox.buttons, MESSAGE_BOX_BUTTONS_YES_NO);
}

TEST_F(ErrorsTest, FailedDialogLetsTheProgramGoOn) {
  TestRuntime_AnswerMessageBoxes(MESSAGE_BOX_FAILED);
  Error_Raise(52);
  Error_Report();
  EXPECT_EQ(PendingError.load(), 0u);
  EXPECT_EQ(ProgramEnded.load(), 0);
}

}  // namespace
