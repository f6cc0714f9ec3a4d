#pragma once
class QObject;

// Nothing plays until the user asks, and many sessions only browse. On the
// user's first key, click, wheel or mouse move anywhere in the app, the
// player library opens and the video surface's kind is found, on threads of
// their own: long before a play can be chosen, and never for an idle window.
// Lives as long as `owner`.
void warmPlaybackOnFirstInput(QObject* owner);
