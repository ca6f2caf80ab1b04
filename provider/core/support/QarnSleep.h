// The one sleep of the provider: every wait and retry goes through it so tests can replace it.
#pragma once

using QarnSleepHook = void (*)(unsigned milliseconds);

void QarnSleepMillisec(unsigned milliseconds);
// Replaces the sleep for tests; nullptr restores the real one.
void QarnSetSleepHook(QarnSleepHook hook);
