#include "assistant/log/message_info.h"

MessageRecord MessageInfo;
