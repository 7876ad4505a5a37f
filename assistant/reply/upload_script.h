// The upload script: header lines for the reply mode and the template sections.
#pragma once

// Writes the script named by upload_file_name with UploadNumber.
void write_upload_script(const char* title);
