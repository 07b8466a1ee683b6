// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "tests/support/reference_tables.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Checks how a raised error number turns into a pending error, a dialog or the end of the process.
// The fixture resets the frame state before and after each test, because Error and Flags are
// globals that would carry over. Formatting is tested by direct calls into local buffers, compared
// with literal cases and with reference tables. The paths that exit run in death-test children,
// where a hook prints the box to stderr for the parent to match. The last tests raise, report and
// then read the globals.
class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestRuntime_ResetFrame(); }
  void TearDown() override { TestRuntime_ResetFrame(); }
};

TEST_F(ErrorsTest, FirstErrorOfAStatementWins) {
  // The second raise must not replace 13 with 6: the pending number stays until it is reported, so
  // the failure that came first is the one shown.
  Error_Raise(13);
  Error_Raise(6);
  EXPECT_EQ(Error.PendingError.load(), 13u);
  EXPECT_EQ(Flags.EventPending.load(), 1);
}

TEST_F(ErrorsTest, ZeroAndNegativeNumbersBecomeIllegalFunctionCall) {
  // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int; its
  // negation would have a wider type and the list would no longer have one element type.
  for (int32_t number : {0, -1, -2147483647 - 1}) {
    // Without this reset the 5 left by the first number would still be pending, and the later
    // numbers would pass untested.
    TestRuntime_ResetFrame();
    Error_Raise(number);
    EXPECT_EQ(Error.PendingError.load(), 5u) << number;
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

// The critical numbers raised directly, from the reference table and its allocation-site rule.
struct CriticalCase {
  int32_t number;
  // Owned strings, because the allocation captions are put together at run time and a pointer to
  // such a temporary would dangle.
  std::string caption;
  std::string text;
};

// Joins the listed numbers with one case for each number of the allocation range, so the text test
// and the exit test below cover the same set.
std::vector<CriticalCase> critical_cases() {
  std::vector<CriticalCase> cases;
  for (const ReferenceCriticalError& entry : REFERENCE_CRITICAL_ERRORS) {
    cases.push_back({entry.number, entry.caption, entry.text});
  }
  for (int32_t number = REFERENCE_ALLOCATION_FIRST; number <= REFERENCE_ALLOCATION_LAST; ++number) {
    // The caption shows the raised number less 500, while the text is the same for the whole
    // range: a raised 805, if in the range, would be captioned #305.
    cases.push_back({number, "Critical Error #" + std::to_string(number - 500), REFERENCE_ALLOCATION_TEXT});
  }
  return cases;
}

// Every number from well below to well above the critical ones: exactly the reference's numbers
// are critical, each with its caption and text.
TEST_F(ErrorsTest, CriticalTexts) {
  const std::vector<CriticalCase> cases = critical_cases();
  for (int32_t number = -5; number <= 1100; ++number) {
    const char* caption = nullptr;
    const char* text = nullptr;
    const int32_t critical = Error_CriticalTexts(number, &caption, &text);
    const auto found =
        std::find_if(cases.begin(), cases.end(), [&](const CriticalCase& c) { return c.number == number; });
    if (found == cases.end()) {
      EXPECT_EQ(critical, 0) << number;
      continue;
    }
    // An assertion that stops the test, since the two texts mean nothing once the number was not
    // recognised as critical.
    ASSERT_EQ(critical, 1) << number;
    EXPECT_STREQ(caption, found->caption.c_str()) << number;
    EXPECT_STREQ(text, found->text.c_str()) << number;
  }
}

// The dialog of every number the message table could hold, and some beyond: the reference's
// message, or the unlisted one; the memory-block range reported as critical.
TEST_F(ErrorsTest, EveryNumberIsReportedWithItsMessage) {
  for (uint32_t number = 1; number <= 1100; ++number) {
    // Starts as the fallback and is replaced only when the table lists the number.
    std::string message = REFERENCE_UNLISTED_MESSAGE;
    for (const ReferenceErrorMessage& entry : REFERENCE_ERROR_MESSAGES) {
      if (entry.number == number) message = entry.message;
    }
    // Both ends belong to the range. Inside it the caption changes to the critical form and the
    // question at the end is dropped.
    const bool critical = number >= REFERENCE_MEMORY_BLOCK_FIRST && number <= REFERENCE_MEMORY_BLOCK_LAST;
    char caption[256];
    char text[256];
    EXPECT_EQ(Error_FormatReport(number, 7, caption, text), critical ? 1 : 0) << number;
    EXPECT_EQ(std::string(caption), (critical ? "Critical Error #" : "Unhandled Error #") + std::to_string(number));
    EXPECT_EQ(std::string(text), "Line:7\n" + message + (critical ? "" : "\nContinue?")) << number;
  }
}

// In the death-test child the box is answered by a hook that prints what it was asked to show.
int32_t print_box(const char* caption, const char* text, int32_t buttons) {
  // A death test matches its pattern against the child's stderr, so the box has to be printed
  // there.
  std::fprintf(stderr, "[%s|%s|%d]", caption, text, buttons);
  return MESSAGE_BOX_OK;
}

TEST_F(ErrorsTest, CriticalNumbersShowOkBoxAndExitWithCodeZero) {
  // In this style the child starts the test binary afresh instead of going on from a bare fork,
  // which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const CriticalCase& c : critical_cases()) {
    // The expected output is a regular expression, so the brackets and bars that print_box adds
    // are escaped. The 0 at the end is the buttons value the box must be given.
    const std::string expected = std::string("\\[") + c.caption + "\\|" + c.text + "\\|0\\]";
    // The raise alone must show the box and exit; Error_Report is never called here. The hook is
    // set inside the statement, so it takes effect in the child and not in the parent.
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
        Error.ErrorLine = 20;
        Error_Report();
      },
      ::testing::ExitedWithCode(0), "\\[Critical Error #305\\|Line:20\nSource memory has been freed\\|0\\]");
}

TEST_F(ErrorsTest, YesGoesOnAndClearsTheError) {
  TestRuntime_AnswerMessageBoxes(MESSAGE_BOX_YES);
  Error_Raise(5);
  // The raise is not told a line, so the report takes it from this field, which must be set first.
  Error.ErrorLine = 46;
  Error_Report();
  EXPECT_EQ(Error.PendingError.load(), 0u);
  EXPECT_EQ(Flags.ProgramEnded.load(), 0);
  EXPECT_EQ(LastMessageBox.caption, "Unhandled Error #5");
  EXPECT_EQ(LastMessageBox.text, "Line:46\nIllegal function call\nContinue?");
  EXPECT_EQ(LastMessageBox.buttons, MESSAGE_BOX_BUTTONS_YES_NO);
}

TEST_F(ErrorsTest, FailedDialogLetsTheProgramGoOn) {
  // A box that could not be shown counts like a Yes: the error is cleared and the program is not
  // ended.
  TestRuntime_AnswerMessageBoxes(MESSAGE_BOX_FAILED);
  Error_Raise(52);
  Error_Report();
  EXPECT_EQ(Error.PendingError.load(), 0u);
  EXPECT_EQ(Flags.ProgramEnded.load(), 0);
}

}  // namespace
