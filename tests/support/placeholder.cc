// Replaced by the terminal harness.
