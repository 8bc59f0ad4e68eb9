#pragma once

// The step wait_ms sleeps: 1000, 100, 10 or 1 ms by what divides the time.
int wait_step(int ms);
// Waits while the user interface keeps handling its events (UI thread only).
void wait_ms(int ms);
