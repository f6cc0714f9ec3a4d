#pragma once
// The sound and video libraries under the player write their own diagnostics
// straight to the terminal: ALSA and PipeWire on a machine without a sound
// device, FFmpeg once the player that first set its log hook is gone. The
// app's own log lines say what matters; this keeps the rest out of the way.
// Call on the UI thread before the player library opens (the environment is
// set then), and again once it is open (ALSA's hook can only be set then).
void quietPlayerLibraries();
