vim9script
# Every code of the add-in channel, named as in platform/dos/addin_channel.h
# (without its ADDIN_ prefix), in the table of platform/dos/addin_host.md and
# in editors/nvim/lua/zova/codes.lua; a test compares the lists.

export const FRAME_HEADER_SIZE = 14
export const FRAME_DATA_MAX = 4096
export const FRAME_INTERRUPT = 0x49  # 'I'
export const FRAME_READ = 0x52  # 'R'
export const FRAME_WRITE = 0x57  # 'W'
export const FRAME_ANSWER = 0x41  # 'A'

export const SERVICE_INTERRUPT = 0x21
export const PASS_KEY_INTERRUPT = 0x2F
export const SERVICE_AX = 0x20CA
export const PASS_KEY_AX = 0xCACA
export const SIGNATURE = 0x454C

# Requests as BX carries them: the group in the low byte, the function in the high.
export const REQUEST_PRESENCE = 0x0000
export const REQUEST_BYTE_VALUE = 0x0001
export const REQUEST_WORD_VALUE = 0x0201
export const REQUEST_QUERY = 0x0301
export const REQUEST_COMMAND = 0x0002
export const REQUEST_EDIT_BEGIN = 0x0203
export const REQUEST_EDIT_END = 0x0303
export const REQUEST_CHANGED = 0x0104
export const REQUEST_INSERT = 0x0204
export const REQUEST_MACRO = 0x0804
export const REQUEST_GET_LABEL = 0x0E04
export const REQUEST_SET_LABEL = 0x0F04
export const REQUEST_MESSAGE = 0x1004
export const REQUEST_WAIT_KEYS = 0x1204
export const REQUEST_MENU = 0x1504
export const REQUEST_GET_KEY = 0x1604
export const REQUEST_PASS_KEY = 0x1704

export const NAME_MI = 0x4D49
export const NAME_CT = 0x4354
export const NAME_CL = 0x434C
export const NAME_CE = 0x4345
export const NAME_IZ = 0x495A

export const LINE_UP = 0x0143
export const LINE_DOWN = 0x0443
export const COLUMN_LEFT = 0x0243
export const COLUMN_RIGHT = 0x0343
export const START_OF_LINE = 0x0743
export const PASTE = 0x0542

# The last line the add-in's 16-bit line values count.
export const LINE_MAX = 32767

export const KEY_PLAIN = 0xFF
export const KEY_SHIFTED = 0x40

export const PASS_KEY_END = 0xFFFF
export const PASS_KEY_GO_ON = 0x0000
