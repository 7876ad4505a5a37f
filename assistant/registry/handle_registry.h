// The handle registry: the sender's line moved to the top, with a backup.
#pragma once

void update_handle_registry();
