// Stand-in until this module is written.
#include "assistant/reply/upload_script.h"
void write_upload_script(const char*) {}
