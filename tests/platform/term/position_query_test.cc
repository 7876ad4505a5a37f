// The position-query module: the answer's form, which query an answer
// belongs to, the probe's width, and the answers from the record when the
// terminal gives none.
#include <gtest/gtest.h>

#include <string>

#include "platform/term/position_query.h"

namespace {

std::string text(const unsigned char* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

TEST(PositionQuery, AnswerShapes) {
  struct Case {
    const char* bytes;
    PositionShape shape;
    int row, column;
  } cases[] = {
      {"\x1b[5;10R", POSITION_COMPLETE, 5, 10},
      {"\x1b[123;200R", POSITION_COMPLETE, 123, 200},
      {"\x1b[5;10", POSITION_PARTIAL, 0, 0},
      {"\x1b[", POSITION_PARTIAL, 0, 0},
      {"\x1b[1234;1R", POSITION_NOT, 0, 0},  // more digits than any screen
      {"\x1b[;1R", POSITION_NOT, 0, 0},
      {"\x1b[5R", POSITION_NOT, 0, 0},
      {"\x1b[2~", POSITION_NOT, 0, 0},
      {"\x1bOP", POSITION_NOT, 0, 0},
  };
  for (const Case& c : cases) {
    int row = 0, column = 0;
    std::string b = c.bytes;
    EXPECT_EQ(position_answer_shape(reinterpret_cast<const unsigned char*>(b.data()),
                                    static_cast<int>(b.size()), &row, &column),
              c.shape)
        << b.substr(1);
    if (c.shape == POSITION_COMPLETE) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(column, c.column);
    }
  }
}

// Answers are taken in the order of the queries: the probe's are kept here,
// the program's go to it in two-digit form and are noted for the record.
TEST(PositionQuery, AnswersGoToTheirQueries) {
  PositionQueries q;
  position_reset(&q);
  char probe[POSITION_PROBE_SIZE];
  int n = position_probe(&q, true, probe);
  std::string bytes(probe, static_cast<size_t>(n));
  EXPECT_NE(bytes.find("\x1b[6n"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("\x1b[H")) << "the probe leaves the cursor home";
  position_expect(&q, QUERY_PROGRAM, 4, 4);
  unsigned char out[POSITION_REPLY_SIZE];
  EXPECT_FALSE(q.width_known);
  EXPECT_EQ(position_take_answer(&q, 2, 3, out), 0);  // ① took two columns
  EXPECT_TRUE(q.width_known);
  EXPECT_FALSE(q.ambiguous_narrow);
  ASSERT_EQ(position_take_answer(&q, 5, 120, out), POSITION_REPLY_SIZE);
  EXPECT_EQ(text(out, POSITION_REPLY_SIZE), "\x1b[05;99R");
  EXPECT_TRUE(q.answer_taken);
  EXPECT_EQ(q.answer_row, 5);
  EXPECT_EQ(q.answer_column, 120);
  EXPECT_EQ(q.pending_count, 0);

  // A terminal that is not UTF-8 is not probed.
  position_reset(&q);
  EXPECT_EQ(position_probe(&q, false, probe), 0);
  EXPECT_TRUE(q.width_known);
  EXPECT_EQ(q.pending_count, 0);
}

// No answer comes: the program's queries are answered from the record as it
// was when each went out, the probe's dropped, the width taken as wide.
TEST(PositionQuery, GivingUpAnswersFromTheRecord) {
  PositionQueries q;
  position_reset(&q);
  char probe[POSITION_PROBE_SIZE];
  position_probe(&q, true, probe);
  position_expect(&q, QUERY_PROGRAM, 3, 14);
  position_expect(&q, QUERY_PROGRAM, 25, 1);
  EXPECT_EQ(position_program_waiting(&q), 2);
  unsigned char out[POSITION_REPLY_SIZE * POSITION_QUERY_MAX];
  int n = position_give_up(&q, out);
  EXPECT_EQ(text(out, n), "\x1b[03;14R\x1b[25;01R");
  EXPECT_EQ(q.pending_count, 0);
  EXPECT_TRUE(q.width_known);
  EXPECT_FALSE(q.ambiguous_narrow);

  // More queries than room: the oldest is forgotten.
  position_reset(&q);
  for (int i = 1; i <= POSITION_QUERY_MAX + 1; i++) position_expect(&q, QUERY_PROGRAM, i, 1);
  n = position_give_up(&q, out);
  EXPECT_EQ(n, POSITION_REPLY_SIZE * POSITION_QUERY_MAX);
  EXPECT_EQ(text(out, POSITION_REPLY_SIZE), "\x1b[02;01R");
}

}  // namespace
