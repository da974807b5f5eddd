/*
 * Makes one bounded wait for compositor events: what is already queued is dispatched and reported
 * at once, otherwise requests are flushed and the thread sleeps on the display and the stop
 * signals together.
 */
#include "platform/window/wayland_read.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>

#include "kit/stop_signals.h"

namespace platform::window {

WaylandRead readWaylandEvents(wl_display* display, wl_event_queue* queue, int ms) {
  const auto prepare = [display, queue] {
    return queue ? wl_display_prepare_read_queue(display, queue) : wl_display_prepare_read(display);
  };
  bool dispatched = false;
  // libwayland refuses to prepare while the queue holds events, so they are dispatched until it
  // agrees; from then on each return has to read or cancel first.
  while (prepare() != 0) {
    const int n = queue ? wl_display_dispatch_queue_pending(display, queue)
                        : wl_display_dispatch_pending(display);
    if (n < 0) return WaylandRead::Lost;
    dispatched = dispatched || n > 0;
  }
  // What was queued may be what the caller waits for: it looks before sleeping.
  if (dispatched) {
    wl_display_cancel_read(display);
    return WaylandRead::Read;
  }
  // A full socket (EAGAIN) is no failure: the unsent requests stay buffered.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return WaylandRead::Lost;
  }
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}};
  const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, ms);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    return wl_display_read_events(display) < 0 ? WaylandRead::Lost : WaylandRead::Read;
  }
  wl_display_cancel_read(display);
  return ready == 0 ? WaylandRead::Idle : WaylandRead::Stopped;
}

}  // namespace platform::window
