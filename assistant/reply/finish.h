// The editor batch and the tidying of the upload scripts afterwards.
#pragma once

// Starts the editor batch on the log, the line and the upload scripts.
void start_editor(int argc, char** argv);

// Deletes emptied upload scripts and renumbers the rest without gaps.
void tidy_upload_files();
