// The position queries between the console and the terminal: what waits,
// the answer's form, the start-up probe and the answers from the record.
#include "platform/term/position_query.h"

#include <cstring>

namespace {

constexpr unsigned char ESC = 0x1B;
// Most digits of a number in an answer.
constexpr int ANSWER_DIGITS_MAX = 3;

// ① drawn at the start of row 2 and where it left the cursor; the two cells
// blanked and the cursor home. (Not saved and restored with ESC 7 and ESC 8:
// that would take the place of the cursor that the alternate screen keeps
// for the user's screen.)
const char WIDTH_PROBE[] = "\x1b[2;1H" "\xe2\x91\xa0" "\x1b[6n\x1b[2;1H  \x1b[H";
static_assert(sizeof WIDTH_PROBE <= POSITION_PROBE_SIZE);

void drop_oldest(PositionQueries* q) {
  memmove(q->pending, q->pending + 1, sizeof q->pending[0] * static_cast<size_t>(q->pending_count - 1));
  q->pending_count--;
}

}  // namespace

void position_reset(PositionQueries* q) { memset(q, 0, sizeof *q); }

int position_probe(PositionQueries* q, bool utf8, char* out) {
  if (!utf8) {
    q->width_known = true;
    return 0;
  }
  position_expect(q, QUERY_PROBE_WIDTH, 0, 0);
  memcpy(out, WIDTH_PROBE, sizeof WIDTH_PROBE - 1);
  return static_cast<int>(sizeof WIDTH_PROBE - 1);
}

void position_expect(PositionQueries* q, PositionQueryKind kind, int row, int column) {
  if (q->pending_count == POSITION_QUERY_MAX) drop_oldest(q);  // never answered: forgotten
  q->pending[q->pending_count++] = PendingQuery{kind, row, column};
}

PositionShape position_answer_shape(const unsigned char* p, int n, int* row, int* column) {
  int numbers[2] = {0, 0};
  int field = 0;
  int digits = 0;
  for (int i = 0; i < n; i++) {
    unsigned char b = p[i];
    if (i == 0) {
      if (b != ESC) return POSITION_NOT;
    } else if (i == 1) {
      if (b != '[') return POSITION_NOT;
    } else if (b >= '0' && b <= '9') {
      if (++digits > ANSWER_DIGITS_MAX) return POSITION_NOT;
      numbers[field] = numbers[field] * 10 + (b - '0');
    } else if (b == ';' && field == 0 && digits > 0) {
      field = 1;
      digits = 0;
    } else if (b == 'R' && field == 1 && digits > 0 && i == n - 1) {
      *row = numbers[0];
      *column = numbers[1];
      return POSITION_COMPLETE;
    } else {
      return POSITION_NOT;
    }
  }
  return POSITION_PARTIAL;
}

int position_take_answer(PositionQueries* q, int row, int column, unsigned char* out) {
  if (q->pending_count == 0) return 0;
  PositionQueryKind kind = q->pending[0].kind;
  drop_oldest(q);
  switch (kind) {
    case QUERY_PROGRAM:
      q->answer_taken = true;
      q->answer_row = row;
      q->answer_column = column;
      position_reply(row, column, out);
      return POSITION_REPLY_SIZE;
    case QUERY_PROBE_WIDTH:
      // ① drawn from column 1 leaves the cursor at column 2 when it is narrow.
      q->width_known = true;
      q->ambiguous_narrow = column == 2;
      return 0;
  }
  return 0;
}

int position_program_waiting(const PositionQueries* q) {
  int n = 0;
  for (int i = 0; i < q->pending_count; i++)
    if (q->pending[i].kind == QUERY_PROGRAM) n++;
  return n;
}

int position_give_up(PositionQueries* q, unsigned char* out) {
  int total = 0;
  for (int i = 0; i < q->pending_count; i++) {
    if (q->pending[i].kind != QUERY_PROGRAM) continue;
    position_reply(q->pending[i].row, q->pending[i].column, out + total);
    total += POSITION_REPLY_SIZE;
  }
  q->pending_count = 0;
  q->width_known = true;
  return total;
}

void position_reply(int row, int column, unsigned char* out) {
  auto clamp = [](int v) { return v < 1 ? 1 : (v > 99 ? 99 : v); };
  row = clamp(row);
  column = clamp(column);
  out[0] = ESC;
  out[1] = '[';
  out[2] = static_cast<unsigned char>('0' + row / 10);
  out[3] = static_cast<unsigned char>('0' + row % 10);
  out[4] = ';';
  out[5] = static_cast<unsigned char>('0' + column / 10);
  out[6] = static_cast<unsigned char>('0' + column % 10);
  out[7] = 'R';
}
