// SPDX-License-Identifier: GPL-2.0-or-later
// LOCATE, VIEW PRINT, CSRLIN and POS, checked on where the next character lands on the page.
#include "runtime/text/cursor.h"

#include <string>
#include <vector>

#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/text/print.h"
#include "tests/support/text_fixture.h"

namespace {

// Text_Locate's last argument marks which of the others were given; an unmarked argument is passed
// as 0 and has no effect on the field it stands for.
constexpr int32_t ROW_COLUMN = LOCATE_ROW | LOCATE_COLUMN;

struct LocateCase {
  int32_t row;
  int32_t column;
  bool accepted;
};

// Runs on a graphics page, where a character exists only as pixels, so a position is proved by
// comparing a cell with the reference glyph rather than by reading a character back.
class CursorTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ScreenNine();
    Image.WriteImage.record->foreColor = 7;
    // The colour above is written straight into the record, so the stamp is bumped by hand before
    // anything is drawn.
    TextStamp_Bump();
  }
  // Where the next character goes: prints one and checks its cell.
  static void ExpectNextCharAt(int32_t row, int32_t column, const std::string& label) {
    // This moves the cursor and leaves ink on the page, so checks of the cursor fields or of an
    // empty page have to come before it. At column 80 it also leaves a line advance owed, which
    // the next LOCATE with a position drops.
    Print("X", 0);
    EXPECT_EQ(CellMismatches(row, column, 'X', 7, 0), 0) << label << ": X not at " << row << "," << column;
  }
  // Each case from a cursor parked at (parkRow, 7): accepted ones move the next character there,
  // rejected ones raise error 5 and leave it at the parked cell.
  static void RunLocateCases(const std::vector<LocateCase>& cases, int32_t parkRow, const char* setting) {
    // The cases share one page and one window: a VIEW PRINT made by the caller stays in force, and
    // parkRow must be a row that this window accepts.
    for (const LocateCase& c : cases) {
      const std::string label =
          std::string(setting) + "LOCATE " + std::to_string(c.row) + "," + std::to_string(c.column);
      // Wipes the X of the case before, so that an old glyph cannot satisfy the check of this one.
      FillPage(0);
      // No case may name the parked cell itself, or a rejected LOCATE could not be told from an
      // accepted one.
      Text_Locate(parkRow, 7, 0, 0, 0, ROW_COLUMN);
      ASSERT_FALSE(Error_IsPending()) << label;
      Text_Locate(c.row, c.column, 0, 0, 0, ROW_COLUMN);
      if (c.accepted) {
        EXPECT_FALSE(Error_IsPending()) << label;
        ExpectNextCharAt(c.row, c.column, label);
      } else {
        EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL)) << label;
        // The error has to go before the next round, because Text_Locate does nothing while one is
        // pending and the cursor would not be parked again.
        Error_Reset();
        ExpectNextCharAt(parkRow, 7, label);
      }
    }
  }
};

TEST_F(CursorTest, LocateRowAndColumnOnScreenNine) {
  // Rows and columns count from 1, and the 640 x 350 page holds 350 / 14 = 25 rows of 640 / 8 = 80
  // columns. The rejected cases lie just outside these limits.
  RunLocateCases({{1, 1, true},
                  {1, 5, true},
                  {25, 1, true},  // the last row, below the window 1 to 24
                  {24, 80, true},
                  {12, 40, true},
                  {26, 1, false},
                  {0, 1, false},
                  {-1, 1, false},
                  {1, 81, false},
                  {1, 0, false},
                  {25, 81, false}},
                 3, "");
}

TEST_F(CursorTest, LocateAfterViewPrintFiveToTen) {
  Text_ViewPrint(5, 10, 1);
  ASSERT_FALSE(Error_IsPending());
  // With a window set, LOCATE takes the window's rows and also the last row of the page: 4, 11 and
  // 24 fail, while 25 passes although it lies outside 5 to 10.
  RunLocateCases(
      {{4, 1, false}, {11, 1, false}, {24, 1, false}, {7, 1, true}, {5, 80, true}, {10, 1, true}, {25, 1, true}}, 6,
      "VIEW PRINT 5 TO 10: ");
}

TEST_F(CursorTest, LocateChecksTheOtherArgumentsAndChangesNothingOnFailure) {
  struct Case {
    int32_t cursor;
    int32_t start;
    int32_t stop;
    int32_t present;
    bool accepted;
  };
  // Visibility takes 0 or 1, and the start and stop lines take 0 to 31, with cases on both sides
  // of the upper limits. The last case gives both lines in one call.
  const Case cases[] = {
      {1, 0, 0, LOCATE_CURSOR, true},  {0, 0, 0, LOCATE_CURSOR, true},
      {2, 0, 0, LOCATE_CURSOR, false}, {-1, 0, 0, LOCATE_CURSOR, false},
      {0, 31, 0, LOCATE_START, true},  {0, 32, 0, LOCATE_START, false},
      {0, -1, 0, LOCATE_START, false}, {0, 0, 31, LOCATE_STOP, true},
      {0, 0, 32, LOCATE_STOP, false},  {0, 0, 5, LOCATE_START | LOCATE_STOP, true},
  };
  for (const Case& c : cases) {
    ImageRecord* image = Image.WriteImage.record;
    // Known values for each round. The 4 differs from the 0 passed for an unmarked line, so a
    // LOCATE that stored unmarked arguments would show up as 0.
    image->cursorVisible = 0;
    image->cursorStart = 4;
    image->cursorStop = 4;
    FillPage(0);
    Text_Locate(3, 7, 0, 0, 0, ROW_COLUMN);
    // A good row and column given beside a bad argument are not applied either.
    Text_Locate(9, 9, c.cursor, c.start, c.stop, ROW_COLUMN | c.present);
    const std::string label = "cursor " + std::to_string(c.cursor) + " start " + std::to_string(c.start) + " stop " +
                              std::to_string(c.stop) + " present " + std::to_string(c.present);
    if (c.accepted) {
      EXPECT_FALSE(Error_IsPending()) << label;
      // A marked argument must arrive in the record, and an unmarked one must leave the preset
      // value. With {0, 0, 31, LOCATE_STOP}, stop becomes 31 and start stays 4 although 0 was
      // passed for it.
      EXPECT_EQ(image->cursorVisible, (c.present & LOCATE_CURSOR) != 0 ? c.cursor : 0) << label;
      EXPECT_EQ(image->cursorStart, (c.present & LOCATE_START) != 0 ? c.start : 4) << label;
      EXPECT_EQ(image->cursorStop, (c.present & LOCATE_STOP) != 0 ? c.stop : 4) << label;
      ExpectNextCharAt(9, 9, label);
    } else {
      EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL)) << label;
      Error_Reset();
      // Row, column, visibility and shape are applied together or not at all, so the presets and
      // the parked cell 3,7 must both survive.
      EXPECT_EQ(image->cursorVisible, 0) << label;
      EXPECT_EQ(image->cursorStart, 4) << label;
      EXPECT_EQ(image->cursorStop, 4) << label;
      ExpectNextCharAt(3, 7, label);
    }
  }
}

TEST_F(CursorTest, NothingHappensWhileAnErrorIsPending) {
  Text_Locate(3, 7, 0, 0, 0, ROW_COLUMN);
  // Error 6 is used because a bad argument would raise 5, so an overwritten error would be
  // noticed. The arguments of the two calls below are good, which leaves the pending error as the
  // only reason for them to do nothing.
  Error.PendingError.store(6);
  Text_Locate(9, 9, 1, 0, 0, ROW_COLUMN | LOCATE_CURSOR);
  Text_ViewPrint(5, 10, 1);
  EXPECT_EQ(Error.PendingError.load(), 6u);
  Error_Reset();
  EXPECT_EQ(Image.WriteImage.record->cursorVisible, 0);
  // 1 to 24 is the window SCREEN 9 starts with; the ignored VIEW PRINT would have made it 5 to 10.
  EXPECT_EQ(Image.WriteImage.record->textTop, 1);
  EXPECT_EQ(Image.WriteImage.record->textBottom, 24);
  ExpectNextCharAt(3, 7, "pending error");
}

TEST_F(CursorTest, VisibilityAloneChangesNothingElse) {
  Text_Locate(4, 6, 0, 0, 0, ROW_COLUMN);
  // Row 0 and column 0 would be errors if they were marked as given.
  Text_Locate(0, 0, 1, 0, 0, LOCATE_CURSOR);
  EXPECT_FALSE(Error_IsPending());
  EXPECT_EQ(Image.WriteImage.record->cursorVisible, 1);
  // Making the cursor visible puts no pixels on the page.
  EXPECT_EQ(CountNot(0, 0, 639, 349, 0), 0);
  ExpectNextCharAt(4, 6, "LOCATE ,,1");
}

TEST_F(CursorTest, LocateWithoutArgumentsOnlyMarksAnOwedLineAdvance) {
  Text_Locate(2, 1, 0, 0, 0, ROW_COLUMN);
  // Filling column 80 does not move to the next line yet: the cursor stays on 2,80 and the advance
  // is only noted as owed, to be carried out before the next character.
  Print(std::string(80, 'a'), 0);
  ASSERT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_PENDING);
  Text_Locate(0, 0, 0, 0, 0, 0);
  // The bare LOCATE changes the kind of advance owed but neither performs nor cancels it, so the
  // cursor fields still say 2,80 and the next character goes to 3,1.
  EXPECT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_PENDING_LOCATED);
  EXPECT_EQ(Image.WriteImage.record->cursorRow, 2);
  EXPECT_EQ(Image.WriteImage.record->cursorColumn, 80);
  ExpectNextCharAt(3, 1, "owed advance after bare LOCATE");
  // With nothing owed a bare LOCATE changes nothing.
  Text_Locate(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_NONE);
  ExpectNextCharAt(3, 2, "bare LOCATE, nothing owed");
}

TEST_F(CursorTest, LocateDropsTheOwedLineAdvance) {
  Text_Locate(1, 1, 0, 0, 0, ROW_COLUMN);
  Print(std::string(80, 'a'), 0);
  ASSERT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_PENDING);
  Text_Locate(1, 5, 0, 0, 0, ROW_COLUMN);
  EXPECT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_NONE);
  ExpectNextCharAt(1, 5, "LOCATE 1,5 after a full row");
  // Row 2 is still blank, so the owed advance was dropped and not carried out before the move.
  EXPECT_EQ(CellMismatches(2, 1, ' ', 7, 0), 0);
  // A column alone drops it too.
  Text_Locate(1, 1, 0, 0, 0, ROW_COLUMN);
  Print(std::string(80, 'b'), 0);
  // The row is not marked, so the cursor's own row 1 is kept. Had the advance still counted, the
  // character would land on row 2.
  Text_Locate(0, 9, 0, 0, 0, LOCATE_COLUMN);
  ExpectNextCharAt(1, 9, "LOCATE ,9 after a full row");
}

TEST_F(CursorTest, ViewPrintRulesAndEffects) {
  struct Case {
    int32_t top;
    int32_t bottom;
    bool accepted;
  };
  // The rule is 1 <= top <= bottom <= 25. A window of one row is allowed, and so is one that
  // includes the last row.
  const Case cases[] = {{5, 10, true},  {1, 25, true},  {25, 25, true},  {3, 3, true},  {0, 10, false},
                        {5, 26, false}, {10, 5, false}, {26, 26, false}, {-1, 5, false}};
  for (const Case& c : cases) {
    const std::string label = "VIEW PRINT " + std::to_string(c.top) + " TO " + std::to_string(c.bottom);
    // Undoes the window of the case before. Without it LOCATE 2,7 would fail after an accepted
    // case such as 3 TO 3. It also sets the window to 1 to 25, which is why a rejected case
    // expects a bottom of 25 and not 24.
    Text_ViewPrint(0, 0, 0);
    Text_Locate(2, 7, 0, 0, 0, ROW_COLUMN);
    FillPage(0);
    Text_ViewPrint(c.top, c.bottom, 1);
    ImageRecord* image = Image.WriteImage.record;
    if (c.accepted) {
      EXPECT_FALSE(Error_IsPending()) << label;
      EXPECT_EQ(image->textTop, c.top) << label;
      EXPECT_EQ(image->textBottom, c.bottom) << label;
      // An accepted VIEW PRINT also moves the cursor to column 1 of the window's top row.
      ExpectNextCharAt(c.top, 1, label);
    } else {
      EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL)) << label;
      Error_Reset();
      EXPECT_EQ(image->textTop, 1) << label;
      EXPECT_EQ(image->textBottom, 25) << label;
      ExpectNextCharAt(2, 7, label);
    }
  }
}

TEST_F(CursorTest, ViewPrintWithoutRowsTakesTheWholePageIncludingTheLastRow) {
  Text_ViewPrint(5, 10, 1);
  Text_Locate(7, 3, 0, 0, 0, ROW_COLUMN);
  Print("ab", 0);
  Text_ViewPrint(0, 0, 0);
  EXPECT_EQ(Image.WriteImage.record->textTop, 1);
  EXPECT_EQ(Image.WriteImage.record->textBottom, 25);
  EXPECT_EQ(Image.WriteImage.record->cursorRow, 1);
  EXPECT_EQ(Image.WriteImage.record->cursorColumn, 1);
  // A line end on row 25 now scrolls the whole page: row 25's text moves up to row 24.
  Text_Locate(25, 1, 0, 0, 0, ROW_COLUMN);
  EXPECT_FALSE(Error_IsPending());
  Print("Z", 1);
  EXPECT_EQ(CellMismatches(24, 1, 'Z', 7, 0), 0);
  // Row 25 covers pixel rows 24 * 14 = 336 to 349, and the scroll must leave it blank.
  EXPECT_EQ(CountNot(0, 336, 639, 349, 0), 0);
  // The text printed on row 7 has moved up by the same one row, which shows that rows above the
  // old window's bottom took part in the scroll.
  EXPECT_EQ(CellMismatches(6, 3, 'a', 7, 0), 0);
  EXPECT_EQ(Image.WriteImage.record->cursorRow, 25);
}

TEST_F(CursorTest, CursorRowAndColumnCountTheOwedLineAdvance) {
  struct Case {
    int32_t row;      // row of the 80-character text, or of LOCATE alone
    int32_t length;   // characters printed from column 1 without a line end (0: none)
    bool bareLocate;  // a LOCATE without arguments afterwards
    int32_t csrlin;
    int32_t pos;
  };
  // An owed advance is counted as if already made: 80 characters on row 3 give 4,1. From row 24,
  // the bottom of the window, the advance scrolls, so the row stays 24; from row 25, below the
  // window, it leads back to row 24. After 79 characters nothing is owed and the position is 1,80.
  const Case cases[] = {
      {3, 0, false, 3, 1},    {3, 6, false, 3, 7},    {3, 80, false, 4, 1},  {3, 80, true, 4, 1},
      {24, 80, false, 24, 1}, {25, 80, false, 24, 1}, {1, 79, false, 1, 80},
  };
  for (const Case& c : cases) {
    const std::string label = "row " + std::to_string(c.row) + " length " + std::to_string(c.length);
    FillPage(0);
    Text_Locate(c.row, 1, 0, 0, 0, ROW_COLUMN);
    Print(std::string(static_cast<size_t>(c.length), 'a'), 0);
    if (c.bareLocate) Text_Locate(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Text_CursorRow(), c.csrlin) << label;
    EXPECT_EQ(Text_CursorColumn(), c.pos) << label;
    // The next character lands where CSRLIN and POS said.
    ExpectNextCharAt(c.csrlin, c.pos, label);
  }
}

TEST_F(CursorTest, CursorShapeAndVisibilityAreSharedByEveryPage) {
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  ASSERT_EQ(Image.PageTableSize, 8);
  Text_Locate(0, 0, 1, 2, 0, LOCATE_CURSOR | LOCATE_START);
  EXPECT_FALSE(Error_IsPending());
  for (int32_t page = 0; page < Image.PageTableSize; ++page) {
    // PageTable turns a page number into an index into ImageTable, so the loop reaches the record
    // of each page and not just the one being written.
    const ImageRecord& record = Image.ImageTable[Image.PageTable[page]];
    EXPECT_EQ(record.cursorVisible, 1) << page;
    EXPECT_EQ(record.cursorStart, 2) << page;
    EXPECT_EQ(record.cursorStop, 4) << page;
  }
  // Only the stop line is marked, so the zeros for visibility and start must not undo the 1 and 2
  // set above on any page.
  Text_Locate(0, 0, 0, 0, 7, LOCATE_STOP);
  for (int32_t page = 0; page < Image.PageTableSize; ++page) {
    const ImageRecord& record = Image.ImageTable[Image.PageTable[page]];
    EXPECT_EQ(record.cursorVisible, 1) << page;
    EXPECT_EQ(record.cursorStart, 2) << page;
    EXPECT_EQ(record.cursorStop, 7) << page;
  }
}

// Starts from the untouched text screen, whose one chance to grow from 25 to 50 rows is held in
// Screen.TextAutoResizeAllowed.
class AutoResizeTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    StartUpScreen();
  }
};

TEST_F(AutoResizeTest, LocateBelowTheStartUpScreenGrowsItToFiftyRowsKeepingTheText) {
  ImageRecord* image = Image.WriteImage.record;
  image->foreColor = 14;
  image->backColor = 1;
  TextStamp_Bump();
  Text_Locate(1, 1, 0, 0, 0, ROW_COLUMN);
  Print("top", 0);
  // The three characters end exactly in column 80 of the last row, the far corner of what the
  // resize has to keep.
  Text_Locate(25, 78, 0, 0, 0, ROW_COLUMN);
  Print("end", 0);
  ASSERT_FALSE(Error_IsPending());

  Text_Locate(40, 1, 0, 0, 0, ROW_COLUMN);
  ASSERT_FALSE(Error_IsPending());
  EXPECT_EQ(Screen.TextAutoResizeAllowed, 0);
  // The record is fetched again because the resize sets up a new screen, so the pointer taken
  // before it is not relied on.
  image = Image.WriteImage.record;
  ASSERT_EQ(image->isText, 1);
  EXPECT_EQ(image->width, 80);
  EXPECT_EQ(image->height, 50);
  EXPECT_EQ(image->font, 8u);
  EXPECT_EQ(image->foreColor, 14u);
  EXPECT_EQ(image->backColor, 1u);
  const std::string top = "top";
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(CellChar(1, 1 + i), top[static_cast<size_t>(i)]);
    // Background 1 in the high four bits and foreground 14 in the low four: 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(CellAttribute(1, 1 + i), 0x1E);
  }
  EXPECT_EQ(CellChar(25, 78), 'e');
  EXPECT_EQ(CellChar(25, 80), 'd');
  EXPECT_EQ(CellChar(26, 1), 32);
  // The added rows are blank in attribute 7, not in the colours in force; those apply again to the
  // W printed below.
  EXPECT_EQ(CellAttribute(26, 1), 7);
  Print("W", 0);
  EXPECT_EQ(CellChar(40, 1), 'W');
  EXPECT_EQ(CellAttribute(40, 1), 0x1E);

  // The screen grows only once: row 60 is now simply out of range.
  Text_Locate(60, 1, 0, 0, 0, ROW_COLUMN);
  EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
  Error_Reset();
  EXPECT_EQ(Image.WriteImage.record->height, 50);
  // Row 50 is the last row and is accepted below the window 1 to 49.
  EXPECT_EQ(Image.WriteImage.record->textBottom, 49);
  Text_Locate(50, 1, 0, 0, 0, ROW_COLUMN);
  EXPECT_FALSE(Error_IsPending());
}

TEST_F(AutoResizeTest, BadRowOrColumnClearsTheChanceAndKeepsTheScreen) {
  struct Case {
    int32_t row;
    int32_t column;
    int32_t present;
  };
  // Row 51 is too low even for 50 rows. The other two have a row that would fit after growing but
  // a column outside 1 to 80, and that must stop the resize as well.
  const Case cases[] = {{51, 1, ROW_COLUMN}, {40, 81, ROW_COLUMN}, {40, 0, ROW_COLUMN}};
  for (const Case& c : cases) {
    // Given back by hand, since the round before has used it up.
    Screen.TextAutoResizeAllowed = 1;
    Text_Locate(c.row, c.column, 0, 0, 0, c.present);
    EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL))
        << c.row << "," << c.column;
    Error_Reset();
    EXPECT_EQ(Screen.TextAutoResizeAllowed, 0) << c.row << "," << c.column;
    EXPECT_EQ(Image.WriteImage.record->height, 25);
    // Without the chance, row 40 is an error even with a good column.
    Text_Locate(40, 1, 0, 0, 0, ROW_COLUMN);
    EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
    Error_Reset();
    EXPECT_EQ(Image.WriteImage.record->height, 25);
  }
}

TEST_F(AutoResizeTest, RowAloneGrowsTheScreenToTheLastRow) {
  // The column is not marked, so the cursor keeps column 1 through the resize, and the q is
  // expected at 50,1.
  Text_Locate(50, 0, 0, 0, 0, LOCATE_ROW);
  ASSERT_FALSE(Error_IsPending());
  EXPECT_EQ(Image.WriteImage.record->height, 50);
  Print("q", 0);
  EXPECT_EQ(CellChar(50, 1), 'q');
}

}  // namespace
