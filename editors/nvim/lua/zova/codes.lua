-- Every code of the add-in channel, named as in platform/dos/addin_channel.h
-- (without its ADDIN_ prefix) and in the table of platform/dos/addin_host.md;
-- a test compares the lists. No I/O here.
return {
  FRAME_HEADER_SIZE = 14,
  FRAME_DATA_MAX = 4096,
  FRAME_INTERRUPT = 0x49, -- 'I'
  FRAME_READ = 0x52, -- 'R'
  FRAME_WRITE = 0x57, -- 'W'
  FRAME_ANSWER = 0x41, -- 'A'

  SERVICE_INTERRUPT = 0x21,
  PASS_KEY_INTERRUPT = 0x2F,
  SERVICE_AX = 0x20CA,
  PASS_KEY_AX = 0xCACA,
  SIGNATURE = 0x454C,

  -- Requests as BX carries them: the group in the low byte, the function in the high.
  REQUEST_PRESENCE = 0x0000,
  REQUEST_BYTE_VALUE = 0x0001,
  REQUEST_WORD_VALUE = 0x0201,
  REQUEST_QUERY = 0x0301,
  REQUEST_COMMAND = 0x0002,
  REQUEST_EDIT_BEGIN = 0x0203,
  REQUEST_EDIT_END = 0x0303,
  REQUEST_CHANGED = 0x0104,
  REQUEST_INSERT = 0x0204,
  REQUEST_MACRO = 0x0804,
  REQUEST_GET_LABEL = 0x0E04,
  REQUEST_SET_LABEL = 0x0F04,
  REQUEST_MESSAGE = 0x1004,
  REQUEST_WAIT_KEYS = 0x1204,
  REQUEST_MENU = 0x1504,
  REQUEST_GET_KEY = 0x1604,
  REQUEST_PASS_KEY = 0x1704,

  NAME_MI = 0x4D49,
  NAME_CT = 0x4354,
  NAME_CL = 0x434C,
  NAME_CE = 0x4345,
  NAME_IZ = 0x495A,

  LINE_UP = 0x0143,
  LINE_DOWN = 0x0443,
  COLUMN_LEFT = 0x0243,
  COLUMN_RIGHT = 0x0343,
  START_OF_LINE = 0x0743,
  PASTE = 0x0542,

  -- The last line the add-in's 16-bit line values count.
  LINE_MAX = 32767,

  KEY_PLAIN = 0xFF,
  KEY_SHIFTED = 0x40,

  PASS_KEY_END = 0xFFFF,
  PASS_KEY_GO_ON = 0x0000,
}
