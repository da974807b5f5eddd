#pragma once
// One wait for a Wayland compositor's events, as the window's waits share it: the stop
// signals end it as well.
struct wl_display;
struct wl_event_queue;

namespace platform::window {

enum class WaylandRead {
  Read,     // events came: read into their queues, or already queued and dispatched
  Idle,     // the time passed
  Stopped,  // a stop signal came (or the sleep was cut short)
  Lost,     // the connection is in error
};

// Dispatches the events already queued on `queue` (null: the default queue) and, when there
// were none, sends the requests made so far, then sleeps until the compositor sends more, a
// stop signal comes, or `ms` milliseconds pass (negative: no limit), and reads what came into
// the queues without dispatching it.
WaylandRead readWaylandEvents(wl_display* display, wl_event_queue* queue, int ms);

}  // namespace platform::window
