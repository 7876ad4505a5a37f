// The one record of the analysed message.
#include "assistant/log/message_info.h"

MessageRecord MessageInfo;
