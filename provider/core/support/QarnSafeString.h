// Bounded text copies; results 0, 22 (invalid argument) and 34 (result too large).
#pragma once

int strcat_s(char* target, unsigned size, const char* text);
// count 0xFFFFFFFF copies as much as fits.
int strncpy_s(char* target, unsigned size, const char* source, unsigned count);
