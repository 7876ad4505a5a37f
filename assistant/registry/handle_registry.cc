// Stand-in until this module is written.
#include "assistant/registry/handle_registry.h"
void update_handle_registry() {}
