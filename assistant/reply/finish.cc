// Stand-in until this module is written.
#include "assistant/reply/finish.h"
void start_editor(int, char**) {}
void tidy_upload_files() {}
