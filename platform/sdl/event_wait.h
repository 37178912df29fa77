// Waiting for the window's events without waking between them: on X, the screen thread sleeps
// in poll() on the X connection's descriptor and a wake-up descriptor of its own, so it runs only
// for an event, a picture or a request. Elsewhere (Wayland, the console) SDL's own wait is used.
#pragma once

struct SDL_Window;

// The wake-up descriptor, made once; false when the system has none to give.
bool EventWaitInit();
// Looks up the X connection behind the window; false (SDL's wait then) when it has none.
bool EventWaitAttach(SDL_Window* window);
void EventWaitDetach();
// A window that someone else made reports its exposures and size changes only to a client that
// asks for them: asked for on SDL's connection, so that SDL turns them into window events.
bool EventWaitSelectGivenWindow(SDL_Window* window);
// Whether waits go through poll().
bool EventWaitPolls();
// Sleeps until the X connection has something to read or EventWaitWake was called, at most
// timeout_ms (negative: no limit); a wake-up given before the call ends it at once. True when
// the X connection may have something to read (or the wait failed).
bool EventWaitBlock(int timeout_ms);
// Ends the current or the next EventWaitBlock; safe from any thread and from signal handlers.
void EventWaitWake();
