// The record of the analysed message and the codes of its fields.
#pragma once

// Field widths, the NUL included.
constexpr int MSG_NUMBER_SIZE = 10;
constexpr int BOARD_NAME_SIZE = 82;
constexpr int MES_NUMBER_SIZE = 3;
constexpr int ATTACH_NAME_SIZE = 66;
constexpr int TITLE_PART_SIZE = 81;
constexpr int COUNTERPART_ID_SIZE = 9;
constexpr int COUNTERPART_NAME_SIZE = 31;
constexpr int COUNTERPART_MAX = 200;

// LogKind: the kind of the message, later the chosen reply mode. Codes below
// KIND_EDIT write an upload script.
enum LogKind : short {
  KIND_NONE = 0,
  KIND_VAN_MAIL = 1,
  KIND_VAN_BMAIL = 2,
  KIND_GATEWAY_MAIL = 3,
  KIND_VAN_RES = 4,
  KIND_VAN_MES = 5,
  KIND_NIF_MAIL = 11,
  KIND_NIF_RES = 13,
  KIND_NIF_MES = 14,
  KIND_EDIT = 80,
  KIND_HP_DECLINED = 81,
  KIND_CANCEL = 98,
};

enum { SERVICE_VAN = 1, SERVICE_NIF = 2 };
enum { FORM_MAIL = 1, FORM_BOARD = 2, FORM_NUMBERED = 3 };

// One party of the message.
struct Counterpart {
  char id[COUNTERPART_ID_SIZE];
  unsigned char name_sep;  // 0x20 when a name followed the ID, else 0
  char name[COUNTERPART_NAME_SIZE];
};

struct MessageRecord {
  short kind;  // a LogKind
  short service;
  short header_form;
  char msg_number[MSG_NUMBER_SIZE];
  char board_name[BOARD_NAME_SIZE];
  char mes_number[MES_NUMBER_SIZE];
  char attach_name[ATTACH_NAME_SIZE];
  Counterpart counterparts[COUNTERPART_MAX];
  short counterpart_count;
  char title_line[TITLE_PART_SIZE];
  char title_prefix[TITLE_PART_SIZE];
  char title_body[TITLE_PART_SIZE];
  char title_tail[TITLE_PART_SIZE];
  long cr_line_number;  // 0 until counted (cursor_cr_line_number)
};

// The analysed message; zero at program start.
extern MessageRecord MessageInfo;
