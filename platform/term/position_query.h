// Everything about the cursor-position query ESC [ 6 n between the console
// and the terminal: the queries that wait for the terminal's answer, the
// answer's form, the start-up probe, and the answers the console gives from
// its own record of the cursor. No I/O here; the console sends what this
// module builds and feeds in what the terminal sends.
//
// Where an answer comes from: the console's record of the cursor follows
// every byte it writes, so once it is anchored (a clear or an absolute move
// since the start or since a child program had the screen) it knows where
// the cursor is, and the program's query is answered from it at once. Only
// a query while the record is not anchored goes to the terminal, and its
// answer anchors the record again. Over a slow link that is the difference
// between one round trip and one for every prompt.
//
// The start-up probe asks where an East Asian ambiguous character (① in
// UTF-8) leaves the cursor when drawn at the start of row 2, which tells
// whether the terminal draws such characters one column wide or two, and
// leaves the cursor home. Nothing waits for the answer unless such a
// character is to be drawn before it came.
#pragma once

// Most queries that can wait for their answers at once.
constexpr int POSITION_QUERY_MAX = 8;
// The answer as the program reads it: ESC [ RR ; CC R.
constexpr int POSITION_REPLY_SIZE = 8;
// Room for the start-up probe's bytes.
constexpr int POSITION_PROBE_SIZE = 48;

enum PositionQueryKind {
  QUERY_PROGRAM,      // the program asked; the answer goes into its keyboard input
  QUERY_PROBE_WIDTH,  // the probe: where the ambiguous character left it
};

struct PendingQuery {
  PositionQueryKind kind;
  int row, column;  // the console's record when the query went out
};

enum PositionShape { POSITION_NOT, POSITION_PARTIAL, POSITION_COMPLETE };

struct PositionQueries {
  PendingQuery pending[POSITION_QUERY_MAX];
  int pending_count;
  bool width_known;     // the probe's width answer came, or will not come
  bool ambiguous_narrow;  // the terminal draws ambiguous characters one column wide
  // The terminal's last answer to a program's query, for the record.
  bool answer_taken;
  int answer_row, answer_column;
};

// Nothing waiting; the width not known.
void position_reset(PositionQueries* q);

// The start-up probe into out (POSITION_PROBE_SIZE bytes), its query noted
// as waiting. Returns the byte count. A terminal that is not UTF-8
// needs none (no padding is done there): 0 bytes, the width known.
int position_probe(PositionQueries* q, bool utf8, char* out);

// A query of the program goes to the terminal; row and column are the
// record's, for an answer from it should the terminal not answer.
void position_expect(PositionQueries* q, PositionQueryKind kind, int row, int column);

// The form of terminal bytes that begin with ESC: ESC [ digits ; digits R.
// With POSITION_COMPLETE the numbers are set.
PositionShape position_answer_shape(const unsigned char* p, int n, int* row, int* column);

// The terminal answered the oldest waiting query. An answer to the program
// is put into out (POSITION_REPLY_SIZE bytes) and noted for the record;
// the probe's are kept here. Returns the count of bytes for the program.
int position_take_answer(PositionQueries* q, int row, int column, unsigned char* out);

// Queries of the program still waiting (not the probe's).
int position_program_waiting(const PositionQueries* q);

// The terminal does not answer: every waiting query of the program is
// answered from the record into out (POSITION_REPLY_SIZE bytes each,
// POSITION_QUERY_MAX at most), the probe's are dropped and the width taken
// as two columns. Returns the byte count.
int position_give_up(PositionQueries* q, unsigned char* out);

// ESC [ RR ; CC R into out (POSITION_REPLY_SIZE bytes), each number held to 1..99.
void position_reply(int row, int column, unsigned char* out);
