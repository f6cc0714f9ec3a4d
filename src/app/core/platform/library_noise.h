#pragma once
// The sound and video libraries under the player write their own diagnostics
// straight to the terminal: ALSA and PipeWire on a machine without a sound
// device, FFmpeg once the player that first set its log hook is gone. The
// app's own log lines say what matters; this keeps the rest out of the way.
// Call before the first player is made; calling again does nothing.
void quietPlayerLibraries();
