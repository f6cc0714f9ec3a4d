#pragma once
// The video player library and the two hundred libraries under it (decoders,
// sound, subtitles) are opened on first use rather than with the program:
// linked, they cost a sixth of a second before the first frame and about
// 35 MB for as long as the app runs, though many sessions never play.
//
// The app calls the library's functions as declared in its headers; this
// layer defines them and forwards each to the library once it is open.
namespace PlayerLibrary {

// Opens the library (once; later calls wait for or return that answer).
// Safe on any thread. False when it is missing or lacks a function the app uses.
bool load();

// Whether load() has finished, either way.
bool attempted();

} // namespace PlayerLibrary
