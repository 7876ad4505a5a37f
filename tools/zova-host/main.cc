// zova-host: a small stand-in editor that starts an add-in, serves its
// requests over the add-in channel, and at the end writes out the text, the
// cursor, the labels and what the add-in showed, for tests and for trying
// the add-in out.
//
//   zova-host [options] ADDIN [WORDS...]
//
// The result: one "line" per line of the text, then "cursor LINE COLUMN ROW",
// "mi N", a "label Fn V TEXT" for each label, "edit BEGINS ENDS", then the
// events in the order they happened ("macro", "message", "wait", "menu",
// "key", "paste", "note") and "end" with how the add-in ended.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/dos/addin_host_side.h"
#include "platform/term/charset.h"
#include "platform/term/sjis.h"
#include "tools/zova-host/editor.h"
#include "zorvik_version.h"

namespace {

const char USAGE[] =
    "usage: zova-host [options] ADDIN [WORDS...]\n"
    "       zova-host -h | --help | -V | --version\n"
    "  --text FILE       the text to edit (Shift-JIS, LF or CR LF lines)\n"
    "  --paste FILE      the paste buffer (Shift-JIS)\n"
    "  --cursor L,C[,R]  cursor line and column, and its row in the window\n"
    "  --window ROWS     rows of the window (default 20)\n"
    "  --keys SCRIPT     F1..F12 S-F1..S-F12 key:HHHH menu:N quit quit:N\n"
    "  --label N,V,TEXT  label V (0 or 1) of function key N\n"
    "  --mi N            the editor's one-byte value MI (default 0)\n"
    "  --query N         what the editor answers for the item IZ (default 3)\n"
    "  --version M.m     the version the editor reports (default 1.0); alone,\n"
    "                    the version of zova-host\n"
    "  --out FILE        write the result there in Shift-JIS (default: standard\n"
    "                    output, in the terminal's encoding)\n"
    "  --timeout SEC     longest wait for one request (default 10)\n"
    "  --trace           show every request on standard error\n"
    "A paste taking the cursor past line 32,767 is refused, with a message.\n";

// Requests served after the editor told the add-in to end, before it is stopped.
constexpr int RUNAWAY_LIMIT = 1000;

// Where the editor's values live for the add-in: one segment, one word each.
constexpr uint16_t VALUE_SEGMENT = 0x2000;
constexpr uint16_t VALUE_BASE = 0x0100;
constexpr int MI_AT = 0;  // byte offsets from VALUE_BASE
constexpr int CT_AT = 2;
constexpr int CL_AT = 4;
constexpr int CE_AT = 6;
constexpr int VALUE_BYTES = 8;

struct Options {
  std::string text_file, paste_file, keys, out_file;
  int line = 1, column = 1, row = 0;
  int window_rows = 20;
  int mi = 0;
  int query = 3;
  int major = 1, minor = 0;
  int timeout_seconds = 10;
  bool trace = false;
  std::vector<std::string> labels;  // "N,V,TEXT"
  std::vector<char*> addin_words;
};

struct Session {
  Editor editor;
  std::vector<ScriptEvent> script;
  size_t next_event = 0;
  int query = 3;
  int major = 1, minor = 0;
  bool ending = false;  // the editor has told the add-in to end
  int after_end = 0;
  int edit_begins = 0, edit_ends = 0;
  unsigned char values[VALUE_BYTES] = {};
  std::vector<std::string> events;
  bool trace = false;
};

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "zova-host: %s\n", what.c_str());
  exit(2);
}

bool read_bytes(const std::string& path, std::string* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  fclose(f);
  return true;
}

int to_int(const char* s, const char* option) {
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (*s == '\0' || *end != '\0') fail(std::string("not a number for ") + option + ": " + s);
  return static_cast<int>(v);
}

Options parse_options(int argc, char** argv) {
  Options o;
  int i = 1;
  // Alone, -h is --help and -V or --version the program's version.
  if (argc == 2 && strcmp(argv[1], "-h") == 0) {
    fputs(USAGE, stdout);
    exit(0);
  }
  if (argc == 2 && (strcmp(argv[1], "-V") == 0 || strcmp(argv[1], "--version") == 0)) {
    fputs("zova-host " ZORVIK_VERSION "\n", stdout);
    exit(0);
  }
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    std::string name = argv[i];
    if (name == "--") {
      ++i;
      break;
    }
    if (name == "--trace") {
      o.trace = true;
      continue;
    }
    if (name == "--help") {
      fputs(USAGE, stdout);
      exit(0);
    }
    if (i + 1 >= argc) fail("missing value for " + name);
    const char* value = argv[++i];
    if (name == "--text") o.text_file = value;
    else if (name == "--paste") o.paste_file = value;
    else if (name == "--keys") o.keys = value;
    else if (name == "--out") o.out_file = value;
    else if (name == "--label") o.labels.push_back(value);
    else if (name == "--window") o.window_rows = to_int(value, "--window");
    else if (name == "--mi") o.mi = to_int(value, "--mi");
    else if (name == "--query") o.query = to_int(value, "--query");
    else if (name == "--timeout") o.timeout_seconds = to_int(value, "--timeout");
    else if (name == "--cursor") {
      if (sscanf(value, "%d,%d,%d", &o.line, &o.column, &o.row) < 2) fail("--cursor wants L,C or L,C,R");
    } else if (name == "--version") {
      if (sscanf(value, "%d.%d", &o.major, &o.minor) != 2) fail("--version wants M.m");
    } else {
      fail("unknown option " + name + "\n" + USAGE);
    }
  }
  if (i >= argc) fail(std::string("no add-in named\n") + USAGE);
  for (; i < argc; ++i) o.addin_words.push_back(argv[i]);
  o.addin_words.push_back(nullptr);
  if (o.window_rows < 1) fail("--window wants at least 1 row");
  return o;
}

// ---- Texts of the record -------------------------------------------------

std::string hex4(unsigned v) {
  char buf[8];
  snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// The NUL-terminated text at the start of `data` (size bytes), never beyond them.
std::string text_of(const unsigned char* data, size_t size) {
  size_t n = 0;
  while (n < size && data[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(data), n);
}

void note(Session* s, const std::string& event) { s->events.push_back(event); }

// ---- The editor's values by address -------------------------------------

void store_word(Session* s, int at, int value) {
  s->values[at] = static_cast<unsigned char>(value & 0xFF);
  s->values[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// The values as the editor holds them now.
void refresh_values(Session* s) {
  s->values[MI_AT] = s->editor.mi;
  store_word(s, CT_AT, s->editor.row);
  store_word(s, CL_AT, s->editor.line);
  store_word(s, CE_AT, s->editor.column);
}

// The byte index in `values` of segment:offset, or -1 outside them.
int value_index(uint16_t segment, unsigned offset) {
  if (segment != VALUE_SEGMENT || offset < VALUE_BASE || offset >= VALUE_BASE + VALUE_BYTES) return -1;
  return static_cast<int>(offset - VALUE_BASE);
}

void read_memory(Session* s, const AddinRegisters& r, unsigned char* out, size_t n) {
  refresh_values(s);
  for (size_t i = 0; i < n; ++i) {
    int at = value_index(r.es, r.bx + static_cast<unsigned>(i));
    out[i] = at < 0 ? 0 : s->values[at];
  }
}

void write_memory(Session* s, const AddinRegisters& r, const unsigned char* data, size_t n) {
  refresh_values(s);
  for (size_t i = 0; i < n; ++i) {
    int at = value_index(r.es, r.bx + static_cast<unsigned>(i));
    if (at < 0) note(s, "note write outside the editor's values at " + hex4(r.es) + ":" + hex4(r.bx + i));
    else s->values[at] = data[i];
  }
  // Only MI is the add-in's to change; the cursor's words are the editor's own.
  s->editor.mi = s->values[MI_AT];
}

// Where the value named in DX lives (1/0 bytes, 1/2 words); -1 for an unknown name.
int value_of_name(uint16_t name, bool word) {
  if (!word) return name == ADDIN_NAME_MI ? MI_AT : -1;
  if (name == ADDIN_NAME_CT) return CT_AT;
  if (name == ADDIN_NAME_CL) return CL_AT;
  if (name == ADDIN_NAME_CE) return CE_AT;
  return -1;
}

// ---- The key script ------------------------------------------------------

// The next event, or nullptr at the end of the script.
const ScriptEvent* next_event(Session* s) {
  if (s->next_event >= s->script.size()) return nullptr;
  return &s->script[s->next_event++];
}

// A key that is not the add-in's: the editor handles it itself.
void editor_key(Session* s, uint16_t code) { note(s, "key " + hex4(code)); }

// ---- Requests ------------------------------------------------------------

// Answers 4/12h: the index in the key list of the next scripted key it holds.
int wait_keys(Session* s, const char* list) {
  note(s, std::string("wait ") + list);
  std::vector<uint16_t> codes = parse_key_list(list);
  for (;;) {
    const ScriptEvent* ev = next_event(s);
    if (ev == nullptr) {
      s->ending = true;
      return 0;
    }
    if (ev->kind == SCRIPT_QUIT) {
      s->ending = true;
      return ev->value;
    }
    if (ev->kind == SCRIPT_MENU) {
      note(s, "note " + ev->token + " with no menu open");
      continue;
    }
    for (size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == ev->code) return static_cast<int>(i + 1);
    editor_key(s, ev->code);
  }
}

// Answers 4/15h: records the menu and gives the scripted choice (0 leaves the menu).
int open_menu(Session* s, int first, const unsigned char* block, size_t size) {
  std::string shown;
  if (size >= 2) {
    int width = block[0];
    int items = block[1];
    shown = "menu " + std::to_string(width) + " " + std::to_string(items) + " " + std::to_string(first) + " ";
    size_t at = 2;
    for (int i = 0; i <= items && at < size; ++i) {
      std::string part = text_of(block + at, size - at);
      if (i > 0) shown += "|";
      shown += part;
      at += part.size() + 1;
    }
  } else {
    shown = "menu ?";
  }
  note(s, shown);
  if (s->next_event < s->script.size() && s->script[s->next_event].kind == SCRIPT_MENU)
    return s->script[s->next_event++].value;
  return 0;
}

// Answers 4/16h: the next scripted key; at the end, no key, and the editor ends the add-in.
uint16_t get_key(Session* s) {
  for (;;) {
    const ScriptEvent* ev = next_event(s);
    if (ev == nullptr || ev->kind == SCRIPT_QUIT) {
      s->ending = true;
      return 0;
    }
    if (ev->kind == SCRIPT_KEY) return ev->code;
    note(s, "note " + ev->token + " with no menu open");
  }
}

// Serves one interrupt; `reply` gets what the editor writes into the add-in's buffer.
void serve_interrupt(Session* s, const AddinFrame& f, AddinRegisters* r, std::string* reply) {
  Editor* e = &s->editor;
  if (f.number == ADDIN_PASS_KEY_INTERRUPT) {
    // The key hand-back: the key goes in DX to 4/17h, which follows.
    return;
  }
  if (f.number != ADDIN_SERVICE_INTERRUPT || r->ax != ADDIN_SERVICE_AX) return;
  std::string text = text_of(f.data, f.size);
  int key = r->cx & 0xFF;
  int variant = r->cx >> 8;
  bool key_ok = key >= 1 && key <= HOST_FUNCTION_KEYS && (variant == 0 || variant == 1);
  switch (r->bx) {
    case ADDIN_REQUEST_PRESENCE:
      if (r->cx == ADDIN_SIGNATURE) {
        r->ax = ADDIN_SIGNATURE;
        r->bx = static_cast<uint16_t>((s->major & 0xFF) | ((s->minor & 0xFF) << 8));
      }
      return;
    case ADDIN_REQUEST_BYTE_VALUE:
    case ADDIN_REQUEST_WORD_VALUE: {
      bool word = r->bx == ADDIN_REQUEST_WORD_VALUE;
      int at = value_of_name(r->dx, word);
      refresh_values(s);
      r->es = at < 0 ? 0 : VALUE_SEGMENT;
      r->bx = static_cast<uint16_t>(at < 0 ? 0 : VALUE_BASE + at);
      if (word) r->cx = at < 0 ? 0 : static_cast<uint16_t>(s->values[at] | (s->values[at + 1] << 8));
      return;
    }
    case ADDIN_REQUEST_QUERY:
      if (r->dx == ADDIN_NAME_IZ) r->dx = static_cast<uint16_t>(s->query);
      return;
    case ADDIN_REQUEST_COMMAND:
      if (r->dx == ADDIN_PASTE) {
        note(s, "paste mi " + std::to_string(e->mi) + " edit " + std::to_string(e->edit_depth));
        // Lines past the last one the add-in counts: refused before anything changes.
        if (paste_goes_past(e, ADDIN_LINE_MAX)) {
          note(s, "message the paste of " + std::to_string(paste_line_count(e)) +
                      " lines is refused: the add-in counts lines to " + std::to_string(ADDIN_LINE_MAX));
          return;
        }
      }
      if (!run_command(e, r->dx, r->cx)) note(s, "note unknown command " + hex4(r->dx));
      return;
    case ADDIN_REQUEST_EDIT_BEGIN:
      ++e->edit_depth;
      ++s->edit_begins;
      return;
    case ADDIN_REQUEST_EDIT_END:
      --e->edit_depth;
      ++s->edit_ends;
      return;
    case ADDIN_REQUEST_CHANGED:  // a value was written: the editor has taken it already
      return;
    case ADDIN_REQUEST_INSERT:
      insert_at_cursor(e, text);
      return;
    case ADDIN_REQUEST_MACRO:
      note(s, "macro " + text);
      return;
    case ADDIN_REQUEST_GET_LABEL: {
      const char* label = key_ok ? e->labels[key - 1][variant] : "";
      size_t n = f.size < HOST_EDITOR_LABEL_SIZE ? f.size : HOST_EDITOR_LABEL_SIZE;
      reply->assign(n, '\0');
      if (n > 0) memcpy(&(*reply)[0], label, sjis_fit(label, strlen(label), n - 1));
      return;
    }
    case ADDIN_REQUEST_SET_LABEL:
      if (key_ok) sjis_copy(e->labels[key - 1][variant], HOST_EDITOR_LABEL_SIZE, text.c_str());
      else note(s, "note label of key " + std::to_string(key) + " variant " + std::to_string(variant));
      return;
    case ADDIN_REQUEST_MESSAGE:
      note(s, "message " + text);
      return;
    case ADDIN_REQUEST_WAIT_KEYS:
      r->bx = static_cast<uint16_t>(wait_keys(s, text.c_str()));
      return;
    case ADDIN_REQUEST_MENU:
      r->bx = static_cast<uint16_t>(open_menu(s, r->cx & 0xFF, f.data, f.size));
      return;
    case ADDIN_REQUEST_GET_KEY:
      r->dx = get_key(s);
      return;
    case ADDIN_REQUEST_PASS_KEY:
      if (s->ending) {
        r->bx = ADDIN_PASS_KEY_END;
      } else {
        editor_key(s, r->dx);
        r->bx = ADDIN_PASS_KEY_GO_ON;
      }
      return;
    default:
      note(s, "note unknown request " + hex4(r->bx));
      return;
  }
}

void trace_frame(const AddinFrame& f, const AddinRegisters& answer) {
  fprintf(stderr, "%c %02X AX=%04X BX=%04X CX=%04X DX=%04X ES=%04X [%zu]", f.kind, f.number,
          f.regs.ax, f.regs.bx, f.regs.cx, f.regs.dx, f.regs.es, f.size);
  for (size_t i = 0; i < f.size && i < 40; ++i) fprintf(stderr, " %02X", f.data[i]);
  fprintf(stderr, " -> AX=%04X BX=%04X CX=%04X DX=%04X ES=%04X\n", answer.ax, answer.bx,
          answer.cx, answer.dx, answer.es);
}

// Serves requests until the add-in ends; returns how it ended.
// The frames the add-in sent ahead are served as a run: the answers go
// out together, when no frame is left in hand.
std::string serve(Session* s, int fd, int timeout_ms) {
  static AddinFrame frame;
  static AddinHostChannel channel;
  channel.fd = fd;
  for (;;) {
    int got = addin_host_next(&channel, &frame, timeout_ms);
    if (got == 0) return "closed";
    if (got < 0) return "no-answer";
    AddinRegisters r = frame.regs;
    std::string reply;
    if (frame.kind == ADDIN_FRAME_READ) {
      reply.assign(r.cx, '\0');
      read_memory(s, r, reinterpret_cast<unsigned char*>(&reply[0]), r.cx);
    } else if (frame.kind == ADDIN_FRAME_WRITE) {
      write_memory(s, r, frame.data, frame.size);
    } else {
      serve_interrupt(s, frame, &r, &reply);
    }
    if (s->trace) trace_frame(frame, r);
    if (addin_host_reply(&channel, &r, reply.data(), reply.size()) < 0) return "closed";
    if (s->ending && ++s->after_end > RUNAWAY_LIMIT) {
      addin_host_flush(&channel);
      return "runaway";
    }
  }
}

// ---- The result ----------------------------------------------------------

std::string result_text(const Session& s, const std::string& how) {
  const Editor& e = s.editor;
  std::string out;
  for (const std::string& line : e.lines) out += "line " + line + "\n";
  out += "cursor " + std::to_string(e.line) + " " + std::to_string(e.column) + " " + std::to_string(e.row) + "\n";
  out += "mi " + std::to_string(e.mi) + "\n";
  for (int k = 0; k < HOST_FUNCTION_KEYS; ++k)
    for (int v = 0; v < 2; ++v)
      out += "label F" + std::to_string(k + 1) + " " + std::to_string(v) + " " + e.labels[k][v] + "\n";
  out += "edit " + std::to_string(s.edit_begins) + " " + std::to_string(s.edit_ends) + "\n";
  for (const std::string& ev : s.events) out += ev + "\n";
  out += "end " + how + "\n";
  return out;
}

// Writes the result to standard output in the terminal's encoding, line by line.
void print_result(const std::string& sjis) {
  size_t start = 0;
  while (start < sjis.size()) {
    size_t lf = sjis.find('\n', start);
    if (lf == std::string::npos) lf = sjis.size();
    std::string line = sjis.substr(start, lf - start);
    std::vector<char> shown(line.size() * 4 + 1);
    if (enc_to_system(line.c_str(), shown.data(), shown.size())) fputs(shown.data(), stdout);
    else fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    start = lf + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  Session s;
  s.trace = o.trace;
  s.query = o.query;
  s.major = o.major;
  s.minor = o.minor;
  Editor* e = &s.editor;
  e->window_rows = o.window_rows;
  e->mi = static_cast<unsigned char>(o.mi);
  std::string bytes;
  if (!o.text_file.empty() && !read_bytes(o.text_file, &bytes)) fail("cannot read " + o.text_file);
  set_text(e, bytes);
  if (!o.paste_file.empty() && !read_bytes(o.paste_file, &e->paste_buffer))
    fail("cannot read " + o.paste_file);
  place_cursor(e, o.line, o.column, o.row);
  for (int k = 1; k <= HOST_FUNCTION_KEYS; ++k) {
    snprintf(e->labels[k - 1][0], HOST_EDITOR_LABEL_SIZE, "F%d", k);
    snprintf(e->labels[k - 1][1], HOST_EDITOR_LABEL_SIZE, "S-F%d", k);
  }
  for (const std::string& label_arg : o.labels) {
    int key = 0, variant = 0, used = 0;
    if (sscanf(label_arg.c_str(), "%d,%d,%n", &key, &variant, &used) < 2 || used == 0 || key < 1 ||
        key > HOST_FUNCTION_KEYS || variant < 0 || variant > 1)
      fail("--label wants N,V,TEXT with N 1 to 12 and V 0 or 1");
    char label[HOST_EDITOR_LABEL_SIZE * 4];
    if (!enc_from_system(label_arg.c_str() + used, label, sizeof label)) fail("--label text: " + label_arg);
    sjis_copy(e->labels[key - 1][variant], HOST_EDITOR_LABEL_SIZE, label);
  }
  std::string bad;
  if (!parse_script(o.keys, &s.script, &bad)) fail("not a key event: " + bad);

  int fd = -1;
  int pid = addin_host_start(o.addin_words[0], o.addin_words.data(), &fd);
  if (pid < 0) fail(std::string("cannot start ") + o.addin_words[0] + ": " + strerror(errno));
  std::string how = serve(&s, fd, o.timeout_seconds * 1000);
  int status = addin_host_finish(fd, pid, o.timeout_seconds * 1000);
  if (how == "closed") how = status < 0 ? "killed" : "exit " + std::to_string(status);
  std::string result = result_text(s, how);

  if (o.out_file.empty()) {
    print_result(result);
  } else {
    FILE* f = fopen(o.out_file.c_str(), "wb");
    if (f == nullptr || fwrite(result.data(), 1, result.size(), f) != result.size() || fclose(f) != 0)
      fail("cannot write " + o.out_file);
  }
  return 0;
}
