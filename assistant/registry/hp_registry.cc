// Stand-in until this module is written.
#include "assistant/registry/hp_registry.h"
HpRecord HpEntry;
short UploadNumber;
void resolve_hp() {}
int hp_lookup() { return 0; }
void hp_register(const char*) {}
void take_base_name(HpRecord*, const char*) {}
void upload_file_name(char* b, int) { b[0] = 0; }
